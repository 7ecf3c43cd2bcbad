#pragma once
// Draws the level-up and rank-up popup from what `Up` decides: a level-up
// announcement that grows in, stays a moment and fades, then hands back to `Up`
// (OnLevelUpEnd); and a rank card with the rank's icon and an accept button.
// It lives on the popup's canvas beside `Up`, so closing the popup removes both.
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

namespace engine {
class Button;
class CanvasGroup;
class Image;
class Object;
class Text;
class World;
}  // namespace engine

namespace game {

class IconRanks;
class Up;

class UpView : public engine::Component {
public:
    // Names of the popup's parts, as Create makes them and Awake finds them.
    static constexpr const char* kDimName = "Up BG";
    static constexpr const char* kLevelGroupName = "Level Up";
    static constexpr const char* kLevelLabelName = "Level Label";
    static constexpr const char* kLevelNumberName = "Level Number";
    static constexpr const char* kRankCardName = "Rank Up";
    static constexpr const char* kTitleName = "Title";
    static constexpr const char* kIconName = "Rank Icon";
    static constexpr const char* kRankLabelName = "Rank Label";
    static constexpr const char* kAcceptName = "Bt Accept";

    // The level-up routine, in unscaled time: the menu may hold the time scale at 0.
    float growSeconds = 0.35f;
    float holdSeconds = 1.2f;
    float fadeSeconds = 0.3f;
    float cardGrowSeconds = 0.25f;

    // Builds the popup (a canvas over the menu carrying `Up` and this view) and
    // returns its `Up`; closing it activates `ratingPrompt` when one is given.
    static Up& Create(engine::World& world, engine::Object* ratingPrompt = nullptr);

    void Awake() override;
    // Follows `Up`'s state: its Start and its answers decide what shows.
    void Update() override;

private:
    void ShowLevelUp();
    void ShowRankCard();
    engine::Routine LevelUpRoutine();
    engine::Routine Grow(engine::CanvasGroup& group, float seconds);

    engine::Ref<Up> up_;
    engine::Ref<engine::Image> dim_;
    engine::Ref<engine::CanvasGroup> levelGroup_, rankCard_;
    engine::Ref<engine::Text> levelLabel_, levelNumber_, title_, rankLabel_, acceptLabel_;
    engine::Ref<IconRanks> icon_;
    engine::Ref<engine::Button> accept_;
    std::string shown_;  // the state drawn last
    engine::RoutineHandle routine_;
};

}  // namespace game
