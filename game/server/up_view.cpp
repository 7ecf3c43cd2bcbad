/*
 * Builds the popup's canvas in code and draws whichever state `Up` is in. Create puts `Up` and the
 * view on one object above a hidden level group and rank card, and Awake finds those parts again
 * by name. Update then compares `Up`'s playing text with the one drawn last and starts the
 * matching animation. Control returns to `Up` at the end of the level-up fade or through the
 * accept button, and a later Update picks up the state that results.
 */
#include "game/server/up_view.hpp"

#include <algorithm>
#include <string>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/server/icon_ranks.hpp"
#include "game/server/level.hpp"
#include "game/server/localised_text.hpp"
#include "game/server/up.hpp"

namespace game {
namespace {
using engine::Color;
using engine::Vec2;

// Over the menu, under the message box.
constexpr int kSortingOrder = 900;
const Color kDim{0.02f, 0.03f, 0.06f, 0.6f};
const Color kGold{1.0f, 0.8f, 0.25f, 1};
const Color kInk{0.13f, 0.14f, 0.17f, 1};
const Color kOutline{0.2f, 0.1f, 0.02f, 1};

// A little past full size and back, so the announcement lands with a bounce.
float EaseOutBack(float t) {
    // The curve starts at 0 (t = 0: 1 - 2.7 + 1.7) and ends at exactly 1, with a peak of about 1.1
    // near t = 0.58. Past t = 1 it would keep growing, so callers clamp t.
    constexpr float kOvershoot = 1.7f;
    float u = t - 1;
    return 1 + (kOvershoot + 1) * u * u * u + kOvershoot * u * u;
}

void Apply(engine::CanvasGroup& group, float scale, float alpha) {
    group.transform().SetLocalScale({scale, scale, 1});
    group.alpha = alpha;
    // A fully transparent group must not swallow presses meant for what lies beneath it.
    group.blocksRaycasts = alpha > 0;
}

engine::Text& MakeText(engine::RectTransform& parent, const char* name, Vec2 position, Vec2 size,
                       int fontSize, Color color) {
    engine::Text& text = engine::ui::CreateText(parent, name, "", position, size, fontSize);
    text.alignment = engine::TextAnchor::MiddleCenter;
    text.color = color;
    // Labels are only looked at; as raycast targets they could take presses from the controls
    // around them.
    text.raycastTarget = false;
    return text;
}

// Scale and alpha are zeroed as well as the object switched off, so activating it later shows
// nothing until its animation takes a step.
engine::CanvasGroup& Hidden(engine::Object& o) {
    auto& group = o.AddComponent<engine::CanvasGroup>();
    Apply(group, 0, 0);
    o.SetActive(false);
    return group;
}

void BuildLevelGroup(engine::RectTransform& root) {
    using namespace engine;
    RectTransform& group = ui::CreateElement(root, UpView::kLevelGroupName, {0, 10}, {300, 260});
    Image& disc = ui::CreateImage(group, "Disc", "UI/Disc", {0, -10}, {150, 150});
    disc.color = kGold;
    disc.raycastTarget = false;
    Text& label = MakeText(group, UpView::kLevelLabelName, {0, 95}, {300, 50}, 34, Color::White());
    label.outline = true;
    label.outlineColor = kOutline;
    label.outlineWidth = 2;
    Text& number = MakeText(group, UpView::kLevelNumberName, {0, -10}, {150, 150}, 64, kInk);
    number.outline = true;
    number.outlineColor = Color::White();
    Hidden(group.object());
}

void BuildRankCard(engine::RectTransform& root) {
    using namespace engine;
    Image& card = ui::CreateImage(root, UpView::kRankCardName, "UI/Panel", {0, 0}, {340, 290});
    card.type = Image::Type::Sliced;
    card.color = {0.95f, 0.96f, 0.98f, 1};
    RectTransform& body = card.rect();
    MakeText(body, UpView::kTitleName, {0, 112}, {300, 40}, 26, kInk);
    Image& icon = ui::CreateImage(body, UpView::kIconName, "", {0, 30}, {104, 104});
    icon.preserveAspect = true;
    icon.raycastTarget = false;
    auto& ranks = icon.object().AddComponent<IconRanks>();
    ranks.Ranks = IconRanks::SheetIcons();
    MakeText(body, UpView::kRankLabelName, {0, -44}, {300, 34}, 22, kInk);
    Button& accept = ui::CreateButton(body, UpView::kAcceptName, "", {0, -102}, {160, 46});
    accept.targetGraphic->color = {0.35f, 0.63f, 0.9f, 1};
    Hidden(body.object());
}

template <typename T>
T* PartOf(engine::Transform& root, const std::string& path) {
    // Gives null when either the path or the component is absent, which is why the drawing code
    // tests each part before using it.
    engine::Transform* part = root.Find(path);
    return part ? part->object().GetComponent<T>() : nullptr;
}
}  // namespace

Up& UpView::Create(engine::World& world, engine::Object* ratingPrompt) {
    using namespace engine;
    world.BeginBatch();  // the view finds its parts once they all exist
    Canvas& canvas = Canvas::Create(world, "Up Canvas");
    canvas.sortingOrder = kSortingOrder;
    RectTransform& root = canvas.rect();
    Image& dim = ui::CreateImage(root, kDimName, "", {0, 0}, {0, 0});
    ui::Stretch(dim.rect());
    dim.color = kDim;
    // Stays off until Update has a state to draw, so a visit with nothing to announce leaves the
    // menu undimmed.
    dim.SetEnabled(false);
    BuildLevelGroup(root);
    BuildRankCard(root);
    Up& up = canvas.object().AddComponent<Up>();
    up.ratingPrompt = ratingPrompt;
    canvas.object().AddComponent<UpView>();
    world.EndBatch();
    return up;
}

void UpView::Awake() {
    using namespace engine;
    up_ = object().GetComponent<Up>();
    Transform& root = transform();
    dim_ = PartOf<Image>(root, kDimName);
    levelGroup_ = PartOf<CanvasGroup>(root, kLevelGroupName);
    levelLabel_ = PartOf<Text>(root, std::string(kLevelGroupName) + "/" + kLevelLabelName);
    levelNumber_ = PartOf<Text>(root, std::string(kLevelGroupName) + "/" + kLevelNumberName);
    std::string card = std::string(kRankCardName) + "/";
    rankCard_ = PartOf<CanvasGroup>(root, kRankCardName);
    title_ = PartOf<Text>(root, card + kTitleName);
    icon_ = PartOf<IconRanks>(root, card + kIconName);
    rankLabel_ = PartOf<Text>(root, card + kRankLabelName);
    accept_ = PartOf<Button>(root, card + kAcceptName);
    // "Text" is the label child that CreateButton makes under the button.
    acceptLabel_ = PartOf<Text>(root, card + kAcceptName + "/Text");
    if (accept_)
        accept_->onClick.AddListener([this] {
            if (up_) up_->OnAccept();
        });
}

void UpView::Update() {
    // Both texts start empty, so nothing is drawn until `Up` chooses a state, and each change is
    // drawn once rather than on every frame.
    if (!up_ || up_->playing == shown_) return;
    // Recorded before drawing, because ShowLevelUp may call OnLevelUpEnd at once and change the
    // state again; the next Update must still see that as new.
    shown_ = up_->playing;
    if (dim_) dim_->SetEnabled(!shown_.empty());
    if (shown_ == Up::kLevelUp)
        ShowLevelUp();
    else if (shown_ == Up::kRankUp)
        ShowRankCard();
}

// `Up` waits for OnLevelUpEnd before it moves on, so each way through here has to reach that call,
// either directly or at the end of the routine.
void UpView::ShowLevelUp() {
    if (!levelGroup_) return up_->OnLevelUpEnd();  // nothing to animate: hand back at once
    if (levelLabel_) levelLabel_->text = LocalisedText::Get("UI", "Level");
    if (levelNumber_) levelNumber_->text = std::to_string(Up::CurrentLevel);
    levelGroup_->object().SetActive(true);
    // The level announcement and the card share one routine handle, so stopping it first keeps two
    // animations from driving the popup together.
    StopCoroutine(routine_);
    routine_ = StartCoroutine(LevelUpRoutine());
}

void UpView::ShowRankCard() {
    // False after a level-up, which removes the faded announcement. For a rank change alone the
    // flag is still true, but the group then keeps the zero scale and alpha it was built with.
    if (levelGroup_) levelGroup_->object().SetActive(up_->levelUpTextShown);
    if (!rankCard_) return;
    if (title_) title_->text = up_->title;
    if (rankLabel_) rankLabel_->text = up_->rankLabel;
    if (acceptLabel_) acceptLabel_->text = up_->acceptLabel;
    rankCard_->object().SetActive(true);
    if (icon_) icon_->SetRank();  // the rank just reached, also when already started
    StopCoroutine(routine_);
    routine_ = StartCoroutine(Grow(*rankCard_, cardGrowSeconds));
}

// With the default times this takes about 0.35 + 1.2 + 0.3 = 1.85 seconds, after which the popup
// either closes or moves on to the rank card.
engine::Routine UpView::LevelUpRoutine() {
    engine::CanvasGroup& group = *levelGroup_;
    co_await Grow(group, growSeconds);
    co_await engine::WaitRealtime(holdSeconds);
    for (float t = 0; t < 1;) {
        co_await engine::NextFrame();
        // A fade time of zero finishes in one frame instead of dividing by zero. At 60 frames a
        // second, 0.3 seconds takes about 18 steps.
        t = fadeSeconds > 0 ? t + object().world().UnscaledDeltaTime() / fadeSeconds : 1;
        // t may overshoot 1 on the last step; the clamp makes the final alpha exactly 0.
        Apply(group, 1, 1 - std::min(t, 1.f));
    }
    // Last: it may close the popup, or put the rank card up in place of this.
    up_->OnLevelUpEnd();
}

engine::Routine UpView::Grow(engine::CanvasGroup& group, float seconds) {
    // Resets the group first, so a repeated showing grows from nothing again.
    Apply(group, 0, 0);
    for (float t = 0; t < 1;) {
        co_await engine::NextFrame();
        // Clamped so that the last step lands on t = 1, where the scale is exactly 1 and the alpha
        // full.
        t = seconds > 0 ? std::min(1.f, t + object().world().UnscaledDeltaTime() / seconds) : 1;
        Apply(group, EaseOutBack(t), t);
    }
}

}  // namespace game
