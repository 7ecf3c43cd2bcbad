#pragma once
// The guided first match of the "Tutorial" scene. The director creates the
// player's fighter and a passive opponent; this component then shows 17 tips
// one by one. Each tip's step opens one on-screen control, points the cursor
// at it and waits until the player has done what the tip asks; a curtain
// (LockScene) separates the chapters and moves the fighters unseen. The game
// clock stops at the top of the jump kick and after the dash strike, until the
// player acts. After the last attack the tutorial is marked completed, and the
// player leaves the room for the main menu.
//
// The opponent cannot be beaten: the director keeps its health above 0 and
// decides no round before the last tip, so a player who lands every press
// cannot end the match early or skip tips.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "engine/input/input.hpp"
#include "engine/net/room_callbacks.hpp"

namespace engine {
class Text;
class TouchButton;
class TouchStick;
class RectTransform;
class World;
}  // namespace engine

namespace game {

class Controller;
class LockScene;
class NetworkGP;

class Tutorial : public engine::Component, public engine::net::RoomCallbacks {
public:
    static inline thread_local Tutorial* instance = nullptr;
    static constexpr int kTipCount = 17;
    static constexpr const char* kMenuScene = "New UI";

    // Positions in `Buttons`.
    enum ButtonIndex { kButtonK = 0, kButtonJump, kButtonO, kButtonDefense, kButtonJ, kButtonL };

    engine::Ref<engine::TouchStick> Joystick;
    std::vector<engine::Ref<engine::TouchButton>> Buttons;  // by ButtonIndex
    engine::Ref<engine::Text> tip;
    std::vector<std::string> tips;
    engine::Ref<engine::Object> TipUI, Panel, Cursor;
    engine::Ref<engine::Object> lockScene;
    engine::Ref<engine::Object> Lock, LoadMatch;
    engine::Ref<Controller> Player, Enemy;
    int Index = 0;
    bool HasTime = false;
    // The tuning of assets/ui/tutorial.json (counts, times, cursor offsets).
    nlohmann::json tuning = nlohmann::json::object();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void Update() override;

    void OnShowTip();
    void SetAction();
    void LockSceneEvent();
    void OnExitRoom();
    // The last tip has been shown: rounds may be decided from now on.
    bool AtLastTip() const { return Index >= kTipCount; }

    void OnLeftRoom() override;

private:
    enum class Pose { Right, Left };
    using Key = engine::KeyCode;

    void LockAllControls();
    void EnableButton(int index, bool enabled);
    void EnableDirection(bool right, bool enabled);
    void PointAt(engine::RectTransform* control, engine::Vec2 along, const char* offsetName,
                 Pose pose);
    void PointAtButton(int index, const char* offsetName, Pose pose = Pose::Left);
    void PointAtStick(bool right, const char* offsetName, Pose pose);
    void HideCursor();
    void HideTip();
    // Ends a check: the cursor goes and the next tip comes.
    void CheckDone();
    void ShowOverlay(bool showTipAfter);
    bool BothIdle() const;
    void FillMana();
    void PlaceFighters(float playerX, float enemyX);
    void LeaveWhenAnswered();
    void OnBack();

    void StartCheck(engine::Routine check);
    void StopChecks();
    engine::Routine HoldCheck(Key key);
    engine::Routine PressCheck(Key key, int presses);
    engine::Routine JumpCheck();
    engine::Routine DefenseCheck();
    engine::Routine JumpKick();
    engine::Routine DashStrikeCheck();
    engine::Routine FinalStep();
    engine::Routine LeaveForMenu();

    float Tune(const char* key, float fallback) const;
    int TuneInt(const char* key, int fallback) const;

    std::vector<engine::RoutineHandle> checks_;
    bool leaving_ = false;
    // The game clock stays stopped until the final attack.
    bool holdTimeStill_ = false;
    bool cursorMirrored_ = false;
    bool left_ = false;
    bool registered_ = false;
};

// Builds the tutorial's screen (tip window and backdrop, cursor, chapter
// curtain, blocker and leaving cover, from assets/ui/tutorial.json) over the
// match scene, and the Tutorial that drives it.
Tutorial& BuildTutorial(engine::World& world, NetworkGP& director);

}  // namespace game
