#pragma once
// The character information panel the bag opens: the character's name, the
// player's level and rank, the character's upgrade level and health, and its
// picture drawn by the main menu. Its look belongs to the screen that holds it.
#include <functional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "game/server/game_types.hpp"

namespace engine {
class Image;
class Object;
class Text;
}  // namespace engine

namespace game {

class IconRanks;

class InfoCharacter : public engine::Component {
public:
    static inline thread_local InfoCharacter* instance = nullptr;
    // Draws a character's picture into an image; the main menu, which owns the
    // pictures, installs it (arguments: the image, character name and level).
    static inline thread_local std::function<void(engine::Image&, const std::string&, int)>
        drawCharacter;

    engine::Ref<engine::Text> TextName, TextRank, TextLevel, TextCharLevel, TextHP, TextInformation;
    engine::Ref<engine::Image> Icon;
    engine::Ref<IconRanks> rank;
    engine::Ref<engine::Object> infoStone;

    Characters character = Characters::SwordMaster;
    int Level = 0;
    int CharLevel = 0;
    int HP = 0;

    void OnSetup(Characters Char, int Level, int CharLevel, int HP);
    // Draws the stored values again (after a language switch).
    void OnReload();

    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    // The first child: the panel that shows the character.
    engine::Object* Panel() const;
    engine::Routine ShowRankNextFrame();
};

}  // namespace game
