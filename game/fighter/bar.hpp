#pragma once
// A fight HUD bar: "Left Bar" shows the player's own fighter, "Right Bar" the
// opponent. It carries the character's avatar, a health bar with a trailing
// damage-taken bar and a health text, a mana bar and the round markers. The
// bars slide rather than jump: each sits in a mask and moves sideways between
// its full position and its empty one. The health bar runs from green through
// yellow to red, the trailing bar shakes the HUD for a moment and then catches
// up, and at each round start both bars fill up with an animation.
#include <functional>
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/text.hpp"

namespace game {

class Controller;
class HealthManager;
class ManaManager;

class Bar : public engine::Component {
public:
    static constexpr const char* kShakeState = "Bar";
    static constexpr float kTakeDelay = 0.3f;  // seconds before the trailing bar follows
    static constexpr float kFillTick = 0.01f;  // seconds between two steps of the fill
    static constexpr float kFillHealthStep = 0.009f;
    static constexpr float kFillManaStep = 0.0045f;
    static constexpr float kFillManaEnd = 0.5f;  // rounds start with half the mana

    // The fighter shown, from SetupBar on; the bar's own parts are optional (a
    // test's stage makes bare bars). Uses check them all.
    engine::Ref<HealthManager> hm;
    engine::Ref<ManaManager> mm;
    engine::Ref<engine::Text> textHealth;
    engine::Ref<engine::Image> Avatar;
    engine::Ref<engine::Image> ImgHealthBar;
    engine::Ref<engine::Animator> anim;
    engine::RoutineHandle ChangeManaBar, ChangeHealthBar, ChangeTake;
    std::vector<engine::Ref<engine::Image>> Wins;
    engine::Ref<engine::RectTransform> Take;
    engine::Ref<engine::RectTransform> HealthBar, ManaBar;
    // Set in the scene as the empty positions; offsets (empty - full) once created.
    float MinHealthBar = 0, MinManaBar = 0;
    float MaxHealthBar = 0, MaxanaBar = 0;
    float SpeedMinusHealth = 20, SpeedMinusMana = 20;  // frames a slide takes
    int CurrentHealth = -1, CurrentMana = -1;          // last values drawn; -1 redraws
    int CountRounds = 0;
    int CurrentRIndex = 255, CurrentGIndex = 0;
    int TotalColorIndex = 440;
    bool isChangingTake = false;
    bool isSetup = false;
    bool isStartRound = false;
    engine::Vec3 DefPosition{1, 1, 1};

    // Round marker colours.
    engine::Color winColor{0.25f, 0.85f, 0.3f, 1};
    engine::Color lossColor{0.9f, 0.2f, 0.2f, 1};
    // Where the shake animation's offsets are read from: the animator poses this
    // renderer, which never draws (the bar lives in the UI, not on the stage).
    engine::Ref<engine::SpriteRenderer> shakePose;

    void Awake() override;
    void Update() override;
    void LateUpdate() override;

    void SetupBar(Controller& player, const std::string& Character);
    void ZeroBar();
    void SetWinOrLose(bool isWin);
    void AnimationPlusHPAndMN();

    // The health colour for `current` of `total` (8-bit channels); it updates
    // CurrentRIndex and, below the yellow point, CurrentGIndex.
    engine::Color HealthColor(int current, int total);
    // The colour of a shown value while the bar fills up; sets both indexes.
    engine::Color FillColor(int shown, int total);

    // A bar in the layout of assets/ui/hud/bars.json under `parent`; the right
    // bar is the mirror image of the left one.
    static Bar& Create(engine::RectTransform& parent, const std::string& name, bool mirrored);

private:
    void SetHealthBar();
    void SetManaBar();
    void ReloadMana();
    void ApplyShake();
    void RestShake();
    engine::Routine SlideHealth(float target);
    engine::Routine SlideMana(float target);
    engine::Routine FollowHealth();
    engine::Routine Slide(engine::Ref<engine::RectTransform> rect, float target, float frames,
                          std::function<void()> afterStep);
    engine::Routine FillUp();

    engine::RoutineHandle fill_;
    engine::Vec2 restPosition_;
};

}  // namespace game
