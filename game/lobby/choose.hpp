#pragma once
// The first character choice of a new player: Sword Master or Shadow. The chosen
// one plays its idle and shows in full colour with a blue outline on its name,
// the other stands grey; confirming asks the game server for the character,
// which becomes the player's only item, and the tutorial room follows. A choice
// the server refuses (or does not answer) tells the player and shows the
// chooser again.
//
// Lives in the start-up scene; Create builds it from ui/choose.json, hidden
// until the sign-in shows it.
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"

namespace engine {
class Button;
class Image;
class Object;
class Text;
class World;
}  // namespace engine

namespace game {

class RoomManager;
struct RequestFailure;

// A character's idle on the chooser: two frames taking turns while enabled.
class ChooseIdle : public engine::Component {
public:
    engine::Ref<engine::Image> image;
    std::string character;  // its sprite sheet
    float frameSeconds = 0.45f;

    void Update() override;
    void OnDisable() override;

private:
    float clock_ = 0;
};

class Choose : public engine::Component {
public:
    static constexpr const char* kPanelName = "Choose";

    static inline thread_local engine::Ref<Choose> instance;

    engine::Ref<engine::Image> ISwordMaster, IShadow;
    engine::Ref<engine::Text> TSwordMaster, TShadow;
    engine::Ref<ChooseIdle> ASwordMaster, AShadow;
    engine::Ref<engine::Button> btChoose;
    engine::Ref<engine::Object> Loading;
    engine::Ref<RoomManager> roomManager;

    bool SwordMasterOrShadow = true;
    engine::Color Gray, Blue;

    // The panel (named "Choose", inactive) on a canvas of its own, with the room
    // manager that makes the tutorial room.
    static Choose& Create(engine::World& world);

    void OnSwordMaster();
    void OnShadow();
    void OnChoose();

    void Awake() override;
    void OnDestroy() override;

private:
    void Select(bool swordMaster);
    void CallbackChooseCharacter(const std::string& data);
    void ChoiceFailed(const std::string& why, const std::string& playerText);
};

}  // namespace game
