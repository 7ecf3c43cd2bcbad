/*
 * Builds and drives one fighter's health and mana display, in which a bar empties by sliding its
 * fill out of a mask. Create lays it out from JSON, SetupBar ties it to a player, and
 * AnimationPlusHPAndMN starts the fill, whose end sets isStartRound. From then on Update compares
 * the numbers shown with those of the managers and starts slides for what differs, while a
 * trailing bar follows the health bar after a delay. LateUpdate moves the whole bar by the shake.
 * A fill's place is its full position plus an offset times the empty part.
 */
#include "game/fighter/bar.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/fighter/setting_controller.hpp"
#include "game/server/library.hpp"
#include "game/ui/layout_json.hpp"

namespace game {

using layout::ReadColor;
using layout::ReadFloat;
using layout::ReadVec2;
using layout::Section;

using engine::Color;
using engine::RectTransform;
using engine::Vec2;
using nlohmann::json;

namespace {

constexpr const char* kLayoutFile = "ui/hud/bars.json";
constexpr int kYellowIndex = 186;  // below it the colour runs green to yellow, above it to red
// Red starts here at full health and grows by one per colour step. It reaches 70 + 185 = 255 at
// the last step below kYellowIndex, where the other branch takes over with a fixed 255.
constexpr int kRedBase = 70;
constexpr double kTickSlack = 1e-6;   // a tick due at the frame's time counts as due
constexpr float kFrameSlack = 1e-3f;  // 20.0004 frames still slide in 20

// A missing rect reads as 0 and SetX ignores it, so a bar with parts left out still runs through
// the same steps.
float X(const engine::Ref<RectTransform>& rect) {
    return rect ? rect->AnchoredPosition().x : 0;
}

void SetX(const engine::Ref<RectTransform>& rect, float x) {
    if (!rect) return;
    Vec2 p = rect->AnchoredPosition();
    rect->SetAnchoredPosition({x, p.y});
}

// The part of `total` that `current` is, within 0..1 (0 without a total).
float Fraction(int current, int total) {
    if (total <= 0) return 0;
    return engine::mathf::Clamp01(static_cast<float>(current) / static_cast<float>(total));
}

Color Rgb8(int red, int green) {
    return {static_cast<float>(red) / 255.f, static_cast<float>(green) / 255.f, 0, 1};
}

}  // namespace

// --- set-up

void Bar::Awake() {
    if (!ImgHealthBar && HealthBar)
        ImgHealthBar = HealthBar->object().GetComponent<engine::Image>();
    if (!anim) anim = object().GetComponent<engine::Animator>();
    if (auto* rect = object().GetComponent<RectTransform>())
        restPosition_ = rect->AnchoredPosition();
    // Where the fills stand now counts as full. The Min fields come in as the empty positions and
    // become offsets from full: full at 0 and empty at -200 gives -200, and half health is then
    // drawn at -100.
    MaxHealthBar = X(HealthBar);
    MaxanaBar = X(ManaBar);
    MinHealthBar -= MaxHealthBar;
    MinManaBar -= MaxanaBar;
    ZeroBar();
}

void Bar::SetupBar(Controller& player, const std::string& Character) {
    hm = player.object().GetComponent<HealthManager>();
    mm = player.object().GetComponent<ManaManager>();
    if (Avatar) SettingController::LoadAvatarOfCharacters(*Avatar, Character);
    // No real health is expected to match -1, so the next draw refreshes both bars, and isSetup
    // makes it jump instead of slide.
    CurrentHealth = CurrentMana = -1;
    // This ends a running fill as well, and with it the step that sets isStartRound, so the fill
    // has to be started after this call. isChangingTake is reset below because a stopped
    // FollowHealth can no longer do it.
    StopAllCoroutines();
    RestShake();
    isChangingTake = false;
    isSetup = true;
}

// The empty position is full + offset. Nothing slides or shakes on, and the
// bars stop drawing until the next fill.
void Bar::ZeroBar() {
    StopCoroutine(ChangeHealthBar);
    StopCoroutine(ChangeManaBar);
    StopCoroutine(ChangeTake);
    isChangingTake = false;
    RestShake();
    SetX(HealthBar, MaxHealthBar + MinHealthBar);
    SetX(ManaBar, MaxanaBar + MinManaBar);
    // The trailing bar goes along, so no strip of it stays visible beside the empty health bar.
    SetX(Take, X(HealthBar));
    isStartRound = false;
}

void Bar::SetWinOrLose(bool isWin) {
    if (CountRounds >= 0 && CountRounds < static_cast<int>(Wins.size()))
        if (engine::Image* marker = Wins[static_cast<size_t>(CountRounds)].Get())
            marker->color = isWin ? winColor : lossColor;
    // Counts on even without a free marker: with 3 markers a fourth result shows nothing but is
    // still counted.
    ++CountRounds;
}

// --- drawing

void Bar::Update() {
    if (!isStartRound || !hm) return;
    if (CurrentHealth != hm->CurrentHealth) SetHealthBar();
    if (mm && CurrentMana != mm->CurrentMana) SetManaBar();
    // Cleared after both bars have had their turn, since each of them reads it to choose between
    // jumping and sliding.
    isSetup = false;
}

void Bar::SetHealthBar() {
    // The raw value is stored and just the drawn one is raised to 0. Storing the raised value
    // would make Update see a difference, and restart the slide, in each frame with health below
    // 0.
    CurrentHealth = hm->CurrentHealth;
    int current = std::max(CurrentHealth, 0);
    int total = hm->TotalHealth;
    if (textHealth) textHealth->text = fmt::format("{}/{}", current, total);
    // With a full position of 0, an offset of -200 and 30 of 120 health, the empty part is 0.75
    // and the target -150.
    float target = MaxHealthBar + MinHealthBar * (1 - Fraction(current, total));
    if (isSetup) {
        SetX(HealthBar, target);
        SetX(Take, target);
        if (ImgHealthBar) ImgHealthBar->color = HealthColor(current, total);
        return;
    }
    // The new slide starts from where the bar stands now, so a hit during a slide causes no jump
    // back.
    StopCoroutine(ChangeHealthBar);
    ChangeHealthBar = StartCoroutine(SlideHealth(target));
    // A follow that is still waiting is restarted, so the delay counts from the latest hit. One
    // that is already moving is left alone, as its loop picks up the new place by itself.
    if (!isChangingTake) {
        StopCoroutine(ChangeTake);
        ChangeTake = StartCoroutine(FollowHealth());
    }
}

void Bar::SetManaBar() {
    CurrentMana = mm->CurrentMana;
    float target = MaxanaBar + MinManaBar * (1 - Fraction(std::max(CurrentMana, 0), mm->TotalMana));
    if (isSetup) {
        SetX(ManaBar, target);
        return;
    }
    StopCoroutine(ChangeManaBar);
    ChangeManaBar = StartCoroutine(SlideMana(target));
}

engine::Routine Bar::SlideHealth(float target) {
    int current = std::max(CurrentHealth, 0);
    int total = hm ? hm->TotalHealth : 0;
    // The captured health is the new one, so the colour is that of the target from the first step
    // on, while the bar is still moving.
    co_await Slide(HealthBar, target, SpeedMinusHealth, [this, current, total] {
        if (ImgHealthBar) ImgHealthBar->color = HealthColor(current, total);
    });
}

engine::Routine Bar::SlideMana(float target) {
    co_await Slide(ManaBar, target, SpeedMinusMana, {});
}

// The trailing bar shakes the HUD, waits, then follows the health bar to where
// it was when following began. When the health bar has moved on meanwhile (a
// second hit, or a slide longer than the wait), it follows on rather than
// staying behind until the next hit.
engine::Routine Bar::FollowHealth() {
    // RestShake holds the animator at speed 0; this lets the shake run.
    if (anim) anim->SetSpeed(1);
    co_await engine::Wait(kTakeDelay);
    isChangingTake = true;
    for (float target = X(HealthBar);; target = X(HealthBar)) {
        co_await Slide(Take, target, SpeedMinusHealth, {});
        // Exact comparison is right here: target was read from this same position, so a difference
        // means that the health bar has moved since.
        if (X(HealthBar) == target) break;
        // Slide takes its first step at once. Without this wait the last step of one slide and the
        // first of the next would fall into the same frame.
        co_await engine::NextFrame();
    }
    RestShake();
    isChangingTake = false;
}

// The shake shown at its end, which is the bar's own place, and held there.
void Bar::RestShake() {
    if (!anim) return;
    anim->Play(kShakeState, 0, 1);
    anim->SetSpeed(0);
}

// Moves `rect` to `target` in equal steps over `frames` frames, the first one
// now; `afterStep` runs after each step.
engine::Routine Bar::Slide(engine::Ref<RectTransform> rect, float target, float frames,
                           std::function<void()> afterStep) {
    float start = X(rect);
    // At least one step, so a frame count of 0 or less moves the bar to its target immediately.
    // The slack goes off before rounding up: 20.0004 becomes 19.9994 and then 20, not 21.
    int steps = std::max(1, static_cast<int>(std::ceil(frames - kFrameSlack)));
    for (int k = 1;; ++k) {
        float t = static_cast<float>(k) / static_cast<float>(steps);
        // The last step sets the target itself rather than an interpolated value, so rounding
        // cannot leave the bar just beside it.
        SetX(rect, k >= steps ? target : engine::mathf::Lerp(start, target, t));
        if (afterStep) afterStep();
        // Returns without another wait: 20 steps need 19 frame changes.
        if (k >= steps) co_return;
        co_await engine::NextFrame();
    }
}

// d counts colour steps from 0 at full health to TotalColorIndex at none. Below kYellowIndex green
// is whatever CurrentGIndex holds, which a finished fill leaves at 255 for a total above 0; from
// there on green falls with d and reaches 0 at no health.
Color Bar::HealthColor(int current, int total) {
    int d = std::min(
        static_cast<int>(static_cast<float>(TotalColorIndex) * (1 - Fraction(current, total))),
        TotalColorIndex);
    int red = 0, green = 0;
    if (d < kYellowIndex) {
        red = d + kRedBase;
        green = CurrentGIndex;
    } else {
        red = 255;
        green = TotalColorIndex - d;
        CurrentGIndex = green;
    }
    green = std::min(green, 255);
    CurrentRIndex = red;
    return Rgb8(red, green);
}

// Uses the same steps as HealthColor, but green is a fixed 255 below kYellowIndex. As the bar
// fills, d shrinks and the colour runs from red through yellow to green.
Color Bar::FillColor(int shown, int total) {
    int d = std::min(
        static_cast<int>(static_cast<float>(TotalColorIndex) * (1 - Fraction(shown, total))),
        TotalColorIndex);
    if (d < kYellowIndex) {
        CurrentRIndex = d + kRedBase;
        CurrentGIndex = 255;
    } else {
        CurrentRIndex = 255;
        CurrentGIndex = std::min(TotalColorIndex - d, 255);
    }
    return Rgb8(CurrentRIndex, CurrentGIndex);
}

// --- the fill at round start

void Bar::AnimationPlusHPAndMN() {
    StopCoroutine(ChangeHealthBar);
    StopCoroutine(ChangeManaBar);
    StopCoroutine(ChangeTake);
    // A second call during a fill begins again from empty instead of having two fills move the
    // same bars.
    StopCoroutine(fill_);
    isChangingTake = false;
    RestShake();
    // Keeps Update from drawing real values over the fill; FillUp sets it again at its end.
    isStartRound = false;
    fill_ = StartCoroutine(FillUp());
}

// Steps every 0.01 s of game time, several in one frame when the frame is
// longer, so the fill takes the same time at any frame rate.
engine::Routine Bar::FillUp() {
    // p and q are the empty parts of the health and mana bars, both starting at 1. The health part
    // alone decides when the fill ends.
    float p = 1, q = 1;
    double next = engine::Time::Now();
    for (;;) {
        while (engine::Time::Now() + kTickSlack >= next) {
            // Advances by whole ticks from the planned time, not from now, so the rest of a frame
            // carries over. With 0.01 s ticks, frames at 0, 0.0167 and 0.0333 s run 1, 1 and 2
            // ticks.
            next += kFillTick;
            p = std::max(p - kFillHealthStep, 0.f);
            // Mana stops at its own end value, which need not be the fighter's real mana; the jump
            // after the fill corrects it.
            q = std::max(q - kFillManaStep, kFillManaEnd);
            SetX(HealthBar, MinHealthBar * p + MaxHealthBar);
            SetX(Take, X(HealthBar));
            SetX(ManaBar, MinManaBar * q + MaxanaBar);
            int total = hm ? hm->TotalHealth : 0;
            int shown = static_cast<int>((1 - p) * static_cast<float>(total));
            // Both numbers count up together, so the text reads as a full bar at each moment of
            // the fill.
            if (textHealth) textHealth->text = fmt::format("{}/{}", shown, shown);
            Color c = FillColor(shown, total);
            if (ImgHealthBar) ImgHealthBar->color = c;
            if (p <= 0) {
                ReloadMana();
                // The first draw after the fill jumps to the exact values, with no shake.
                CurrentHealth = CurrentMana = -1;
                isSetup = true;
                isStartRound = true;
                co_return;
            }
        }
        co_await engine::NextFrame();
    }
}

// The owned fighter's special buttons are shown or hidden for the mana it
// starts the round with.
void Bar::ReloadMana() {
    // hm leads to the controller that knows the owner. Without it, or for a fighter owned
    // elsewhere, the buttons stay as they are.
    if (!mm || !hm || !hm->ctl || !hm->ctl->IsMine()) return;
    SettingController::HandleHideKeys(mm->CurrentMana);
}

// --- after the frame: the shake pose and the trailing bar's watch

void Bar::LateUpdate() {
    ApplyShake();
    if (!isChangingTake) {
        // A start value that a real position is unlikely to equal, so the first frame of a follow
        // does not already count as standing still.
        DefPosition = {1, 1, 1};
        return;
    }
    engine::Vec3 position = transform().Position();
    // The bar has not moved since the last frame, so the shake is over. Clearing the flag lets the
    // next hit start a new follow, with its delay and shake, even if this one is still sliding.
    if (position == DefPosition)
        isChangingTake = false;
    else
        DefPosition = position;
}

void Bar::ApplyShake() {
    auto* rect = object().GetComponent<RectTransform>();
    if (!rect || !shakePose) return;
    // Computed from the resting place and not from the current one, so offsets do not add up over
    // the frames.
    rect->SetAnchoredPosition(restPosition_ + shakePose->offset);
}

// --- layout

namespace {

// Places a child by its top-left corner, measured from the top-left corner of
// the bar (y down); mirrored, from the top-right corner.
void Place(RectTransform& rect, Vec2 topLeft, Vec2 size, bool mirrored) {
    // The corner serves as anchor and pivot alike, so the part keeps its distance to that corner.
    // Position {10, 8} becomes (10, -8), or mirrored (-10, -8) from the right edge.
    Vec2 corner = mirrored ? Vec2{1, 1} : Vec2{0, 1};
    rect.SetAnchors(corner, corner);
    rect.SetPivot(corner);
    rect.SetSize(size);
    rect.SetAnchoredPosition({mirrored ? -topLeft.x : topLeft.x, -topLeft.y});
}

RectTransform& Placed(RectTransform& parent, std::string name, const json& part, bool mirrored) {
    Vec2 size = ReadVec2(part, "size", {100, 20});
    RectTransform& rect = engine::ui::CreateElement(parent, std::move(name), {0, 0}, size);
    Place(rect, ReadVec2(part, "position", {}), size, mirrored);
    return rect;
}

// A framed strip whose fills slide out of a mask.
struct Strip {
    // References to elements in the parent's tree; the struct does not own them.
    RectTransform& frame;
    RectTransform& mask;
};

Strip CreateStrip(RectTransform& parent, const std::string& name, const json& part, bool mirrored,
                  const std::string& picture) {
    RectTransform& box = Placed(parent, name, part, mirrored);
    engine::Image& back = box.object().AddComponent<engine::Image>();
    back.sprite = picture;
    back.type = engine::Image::Type::Sliced;
    back.raycastTarget = false;
    RectTransform& mask = engine::ui::CreateElement(box, name + " Mask", {0, 0}, {0, 0});
    // The mask is created without a size and gets it here from the frame less the inset, so this
    // has to come before Fill asks for the size.
    engine::ui::Stretch(mask, ReadFloat(part, "inset", 3));
    mask.object().AddComponent<engine::RectMask>();
    return {box, mask};
}

engine::Image& Fill(RectTransform& mask, std::string name, Color color) {
    // Takes the mask's size as it is at this moment. A fill as wide as its mask is hidden
    // completely once it has moved by that width.
    Vec2 size = mask.Size();
    engine::Image& fill = engine::ui::CreateImage(mask, std::move(name), "", {0, 0}, size);
    fill.color = color;
    fill.raycastTarget = false;
    return fill;
}

}  // namespace

Bar& Bar::Create(RectTransform& parent, const std::string& name, bool mirrored) {
    std::optional<json> loaded = engine::Resources::ReadJson(kLayoutFile);
    // A missing file, or one that is not an object, becomes an empty object, and the defaults at
    // the reads below build the bar. The result is a temporary that this reference keeps alive to
    // the end of the function.
    const json& doc = loaded && loaded->is_object() ? *loaded : json::object();
    engine::World& world = parent.object().world();
    // The fields that Awake reads, such as HealthBar, the Min positions and anim, are filled in
    // between here and EndBatch.
    world.BeginBatch();

    Vec2 margin = ReadVec2(doc, "margin", {10, 8});
    RectTransform& root =
        engine::ui::CreateElement(parent, name, {0, 0}, ReadVec2(doc, "size", {360, 76}));
    Place(root, margin, root.Size(), mirrored);
    Bar& bar = root.object().AddComponent<Bar>();
    const json& colors = Section(doc, "colors");
    float side = mirrored ? 1.f : -1.f;  // the direction the bars empty towards

    const json& avatar = Section(doc, "avatar");
    RectTransform& frame = Placed(root, "Avatar Frame", avatar, mirrored);
    engine::Image& frameImage = frame.object().AddComponent<engine::Image>();
    frameImage.sprite = "HUD/AvatarFrame";
    frameImage.type = engine::Image::Type::Sliced;
    frameImage.raycastTarget = false;
    RectTransform& portrait = engine::ui::CreateElement(frame, "Portrait", {0, 0}, {0, 0});
    engine::ui::Stretch(portrait, ReadFloat(avatar, "inset", 4));
    portrait.object().AddComponent<engine::RectMask>();
    bar.Avatar = &engine::ui::CreateImage(portrait, "Avatar", "", {0, 0}, {120, 120});
    bar.Avatar->raycastTarget = false;

    const json& health = Section(doc, "health");
    Strip healthStrip = CreateStrip(root, "Health Frame", health, mirrored, "HUD/BarFrame");
    bar.Take =
        &Fill(healthStrip.mask, "Take", ReadColor(colors, "take", {1, 0.95f, 0.8f, 1})).rect();
    engine::Image& healthFill = Fill(healthStrip.mask, "Health", Rgb8(kRedBase, 255));
    bar.HealthBar = &healthFill.rect();
    bar.ImgHealthBar = &healthFill;
    // The fill sits at x 0 when full, so the empty position is one mask width to the side: -240
    // for a mask 240 wide, or +240 when mirrored.
    bar.MinHealthBar = side * healthStrip.mask.Size().x;
    engine::Text& text =
        engine::ui::CreateText(healthStrip.frame, "Health Text", "", {0, 0}, {0, 0},
                               static_cast<int>(ReadFloat(health, "fontSize", 14)));
    engine::ui::Stretch(text.rect());
    text.alignment = engine::TextAnchor::MiddleCenter;
    text.color = ReadColor(colors, "text", Color::White());
    text.outline = true;
    text.raycastTarget = false;
    bar.textHealth = &text;

    const json& mana = Section(doc, "mana");
    Strip manaStrip = CreateStrip(root, "Mana Frame", mana, mirrored, "HUD/BarFrame");
    bar.ManaBar =
        &Fill(manaStrip.mask, "Mana", ReadColor(colors, "mana", {0.25f, 0.55f, 1, 1})).rect();
    bar.MinManaBar = side * manaStrip.mask.Size().x;

    const json& wins = Section(doc, "wins");
    int markers = static_cast<int>(ReadFloat(wins, "count", 3));
    Vec2 first = ReadVec2(wins, "position", {290, 36});
    float spacing = ReadFloat(wins, "spacing", 20);
    float markerSize = ReadFloat(wins, "size", 16);
    for (int i = 0; i < markers; ++i) {
        // Wrapped as a layout part so that Placed handles markers and mirroring like the other
        // elements. With the defaults the markers stand at x 290, 310 and 330, counted from the
        // right edge when mirrored.
        json part = {{"position", {first.x + spacing * static_cast<float>(i), first.y}},
                     {"size", {markerSize, markerSize}}};
        RectTransform& slot = Placed(root, fmt::format("Win {}", i + 1), part, mirrored);
        engine::Image& marker = slot.object().AddComponent<engine::Image>();
        marker.sprite = "HUD/Marker";
        marker.color = ReadColor(colors, "marker", {0.45f, 0.47f, 0.52f, 1});
        marker.raycastTarget = false;
        bar.Wins.emplace_back(&marker);
    }
    // The field's present value is passed as the default, so a layout without the key leaves it
    // unchanged.
    bar.winColor = ReadColor(colors, "win", bar.winColor);
    bar.lossColor = ReadColor(colors, "loss", bar.lossColor);
    // Despite the name this is a number of frames, handed to Slide as such: a larger value makes a
    // slower bar.
    bar.SpeedMinusHealth = ReadFloat(doc, "SpeedMinusHealth", bar.SpeedMinusHealth);
    bar.SpeedMinusMana = ReadFloat(doc, "SpeedMinusMana", bar.SpeedMinusMana);

    auto& pose = root.object().AddComponent<engine::SpriteRenderer>();
    // Disabled because it is not there to be drawn: it holds the offset that ApplyShake reads and
    // applies to the whole bar.
    pose.SetEnabled(false);
    bar.shakePose = &pose;
    auto& animator = root.object().AddComponent<engine::Animator>();
    animator.SetSpriteRenderer(&pose);
    // Without a "shake" string the animator is left with no controller loaded here.
    if (auto it = doc.find("shake"); it != doc.end() && it->is_string())
        animator.LoadController(it->get<std::string>());
    bar.anim = &animator;

    world.EndBatch();
    return bar;
}

}  // namespace game
