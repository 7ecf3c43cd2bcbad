/*
 * Turns fingers on screen controls into held virtual keys, and fades the controls in and out.
 * Pointer events record the finger in the TouchControl base and end in Refresh, which works out
 * the keys wanted now and passes them to Hold. Hold acts on changes alone and reports them to a
 * per-world count, which sets the key in Input. Refresh also runs on every Update, so a changed
 * binding takes effect without a new touch. The panel works apart from this, through its
 * CanvasGroup.
 */
#include "engine/ui/touch_controls.hpp"

#include <unordered_map>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/input/touch_input.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/widget_style.hpp"

namespace engine {
namespace {
// How many touch controls hold each key: the key is let go when the last one does.
class TouchKeys : public Service {
public:
    explicit TouchKeys(World& world) : input_(world.Get<Input>()) {}
    // Two controls on one key take the count 1, 2, then 1 with the key still down after the first
    // release, then 0 and up.
    void Hold(KeyCode key, bool down) {
        int& count = counts_[static_cast<int>(key)];
        count += down ? 1 : -1;
        // Without the floor, a stray release would leave -1, and the next press would reach just 0
        // and not show.
        if (count < 0) count = 0;
        input_.SetKey(InputSource::Touch, key, count > 0);
    }

private:
    Input& input_;
    std::unordered_map<int, int> counts_;
};
}  // namespace

// --- TouchControlsPanel

TouchControlsMode ParseTouchControlsMode(std::string_view text) {
    if (text == "on") return TouchControlsMode::On;
    if (text == "off") return TouchControlsMode::Off;
    return TouchControlsMode::Auto;
}

void TouchControlsPanel::Awake() {
    // Apply gives up without a CanvasGroup, so one is put in place before the first call.
    if (!object().GetComponent<CanvasGroup>()) object().AddComponent<CanvasGroup>();
    Apply();
}

bool TouchControlsPanel::Wanted() const {
    switch (mode) {
        case TouchControlsMode::On:
            return true;
        case TouchControlsMode::Off:
            return false;
        case TouchControlsMode::Auto:
            break;
    }
    // Asked afresh on each call, so in Auto the panel appears as soon as TouchInput reports a
    // touch screen.
    return object().world().Get<TouchInput>().TouchScreen();
}

bool TouchControlsPanel::Shown() const {
    return object().ActiveInHierarchy() && Wanted();
}

void TouchControlsPanel::Apply() {
    auto* group = object().GetComponent<CanvasGroup>();
    if (!group) return;
    bool wanted = Wanted();
    group->alpha = wanted ? shownAlpha : 0.f;
    group->blocksRaycasts = wanted;
    group->interactable = wanted;
}

// --- TouchControl

void TouchControl::Awake() {
    if (!object().GetComponent<CanvasGroup>()) object().AddComponent<CanvasGroup>();
}

void TouchControl::LateUpdate() {
    // The || binds before the ?:, so either condition gives full alpha.
    if (auto* group = object().GetComponent<CanvasGroup>())
        group->alpha = stayVisible || IsTouched() ? 1.f : 0.f;
}

void TouchControl::OnDisable() {
    // The fingers must be forgotten first: ReleaseAll works through Refresh, which decides by
    // IsTouched. LateUpdate is then called by hand so that the alpha drops at once.
    pointers_.clear();
    ReleaseAll();
    LateUpdate();
}

// Called every frame, so it compares with the slot first; otherwise a finger at rest would raise
// the shared count again and again. If the key itself was changed during a hold, the old one is
// let go before the new one is pressed.
void TouchControl::Hold(KeyCode key, bool down, KeyCode& held) {
    KeyCode wanted = down ? key : KeyCode::None;
    if (wanted == held) return;
    TouchKeys& keys = object().world().Get<TouchKeys>();
    if (held != KeyCode::None) keys.Hold(held, false);
    if (wanted != KeyCode::None) keys.Hold(wanted, true);
    held = wanted;
}

// --- TouchButton

void TouchButton::Awake() {
    TouchControl::Awake();
    if (binding.key == KeyCode::None)
        binding.key = object().world().Get<Input>().ButtonKey(object().name);
    if (!image) image = object().GetComponent<Image>();
}

void TouchButton::SetBindingEnabled(bool enabled) {
    binding.enabled = enabled;
    Refresh();
}

void TouchButton::OnPointerDown(PointerEventData& event) {
    Touch(event.pointer);
    Refresh();
}

void TouchButton::OnPointerUp(PointerEventData& event) {
    Untouch(event.pointer);
    Refresh();
}

void TouchButton::Refresh() {
    Hold(binding.key, IsTouched() && binding.enabled && IsActiveAndEnabled(), held_);
    // The pressed look follows the finger and not the key, so a button whose binding is off still
    // looks pressed.
    if (Image* i = image.Get(); i && !pressedSprite.empty())
        i->overrideSprite = IsTouched() ? pressedSprite : std::string();
}

void TouchButton::ReleaseAll() {
    Refresh();
}

// --- TouchStick

KeyBinding& TouchStick::Binding(Direction d) {
    switch (d) {
        case Direction::Left:
            return left;
        case Direction::Right:
            return right;
        case Direction::Up:
            return up;
        default:
            return down;
    }
}

void TouchStick::SetDirectionEnabled(Direction d, bool enabled) {
    Binding(d).enabled = enabled;
    Refresh();
}

void TouchStick::OnPointerDown(PointerEventData& event) {
    if (IsTouched()) return;  // one finger steers the stick
    Touch(event.pointer);
    Follow(event.position);
}

void TouchStick::OnDrag(PointerEventData& event) {
    if (Touches(event.pointer)) Follow(event.position);
}

void TouchStick::OnPointerUp(PointerEventData& event) {
    // A second finger lifted from the stick must not centre it under the first.
    if (!Touches(event.pointer)) return;
    Untouch(event.pointer);
    value_ = {};
    if (RectTransform* k = knob.Get()) k->SetAnchoredPosition({0, 0});
    Refresh();
}

// With a reach of 60, a touch 45 right of the centre gives x = 0.75; one 200 to the right is cut
// back to 60 and gives 1.
void TouchStick::Follow(Vec2 canvasPoint) {
    RectTransform& r = RectOf(object());
    UiRect local = r.Rect();
    float reach = radius > 0 ? radius : local.width / 2;
    // A stick without width has no scale to divide by, so the touch leaves the value as it was.
    if (reach <= 0) return;
    Vec2 offset = r.CanvasToLocal(canvasPoint) - local.Center();
    if (offset.Length() > reach) offset = offset.Normalized() * reach;
    value_ = offset / reach;
    if (RectTransform* k = knob.Get()) k->SetAnchoredPosition(offset);
    Refresh();
}

void TouchStick::Refresh() {
    bool live = IsTouched() && IsActiveAndEnabled();
    // The order must match Direction, since i picks the wish, the binding and the held_ slot
    // alike. Each axis is tested by itself, so a diagonal push such as (0.7, 0.7) wants Right and
    // Up together.
    bool wants[4] = {value_.x<-deadZone, value_.x> deadZone, value_.y > deadZone,
                     value_.y < -deadZone};
    for (int i = 0; i < 4; ++i) {
        const KeyBinding& b = Binding(static_cast<Direction>(i));
        Hold(b.key, live && wants[i] && b.enabled, held_[i]);
    }
}

void TouchStick::ReleaseAll() {
    value_ = {};
    Refresh();
}

// The name does more than label the object: Awake looks up the key by it when the binding has
// none.
TouchButton& CreateTouchButton(RectTransform& parent, std::string name, std::string picture,
                               Vec2 position, Vec2 size) {
    Image& image = ui::CreateImage(parent, std::move(name), std::move(picture), position, size);
    image.preserveAspect = true;
    return image.object().AddComponent<TouchButton>();
}

TouchStick& CreateTouchStick(RectTransform& parent, std::string name, Vec2 position, Vec2 size) {
    const WidgetStyleValues& style = WidgetStyle::Of(parent.object().world());
    Image& ring = ui::CreateImage(parent, std::move(name), "UI/Ring", position, size);
    ring.color = {1, 1, 1, 0.6f};
    Image& knob = ui::CreateImage(ring.rect(), "Knob", style.knob, {0, 0}, size * 0.45f);
    knob.color = {1, 1, 1, 0.85f};
    // Touches on the knob have to land on the ring, which carries the stick.
    knob.raycastTarget = false;
    TouchStick& stick = ring.object().AddComponent<TouchStick>();
    stick.knob = &knob.rect();
    return stick;
}

}  // namespace engine
