#pragma once
// On-screen fight controls that drive the virtual keys (Input, source Touch):
//   TouchButton  holds its key while a finger is on it; by default the key the
//                input map gives its object's name ("Button J" → J).
//   TouchStick   the movement stick (its object's name contains "Joystick"):
//                pushed left or right past the dead zone it holds A or D (up and
//                down can hold keys too); its knob follows the finger.
// Every finger is tracked on its own, so the stick and a button work at once.
// Each binding can be switched off and on (a tutorial opens them one by one);
// switching one off while held lets its key go. A control either stays visible
// or shows only while touched; it takes touches either way.
// Key edges come from Input: a press in one frame shows as went down in the
// next frame's input step, then held, then went up once released.
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/core/ref.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/pointer_handlers.hpp"
#include "engine/ui/rect_transform.hpp"

namespace engine {

struct KeyBinding {
    KeyCode key = KeyCode::None;
    bool enabled = true;
};

class TouchControl : public Component {
public:
    bool stayVisible = true;  // false: drawn only while a finger is on it

    bool IsTouched() const { return !pointers_.empty(); }

    void Awake() override;
    void LateUpdate() override;
    void OnDisable() override;

protected:
    void Touch(int pointer) { pointers_.insert(pointer); }
    void Untouch(int pointer) { pointers_.erase(pointer); }
    bool Touches(int pointer) const { return pointers_.count(pointer) != 0; }
    // Holds `key` for this control, or lets go of it (the key stays down while
    // any control holds it); `held` is the key this slot holds now.
    void Hold(KeyCode key, bool down, KeyCode& held);
    virtual void ReleaseAll() = 0;
    virtual void Refresh() {}

private:
    std::unordered_set<int> pointers_;
};

class TouchButton : public TouchControl, public PointerDownHandler, public PointerUpHandler {
public:
    KeyBinding binding;         // key None: taken from the object's name
    Ref<Image> image;           // shows the pressed look; empty: the object's image
    std::string pressedSprite;  // while held; empty: no change

    bool IsHeld() const { return held_ != KeyCode::None; }
    void SetBindingEnabled(bool enabled);

    void Awake() override;
    void Update() override { Refresh(); }
    void OnPointerDown(PointerEventData& event) override;
    void OnPointerUp(PointerEventData& event) override;

protected:
    void ReleaseAll() override;
    void Refresh() override;

private:
    KeyCode held_ = KeyCode::None;
};

class TouchStick : public TouchControl,
                   public PointerDownHandler,
                   public PointerUpHandler,
                   public DragHandler {
public:
    enum class Direction { Left, Right, Up, Down };

    KeyBinding left{KeyCode::A};
    KeyBinding right{KeyCode::D};
    KeyBinding up{KeyCode::None};
    KeyBinding down{KeyCode::None};
    float deadZone = 0.3f;  // part of the radius the knob moves before a direction counts
    float radius = 0;       // canvas units; 0: half the stick's width
    Ref<RectTransform> knob;

    // Where the knob is, -1..1 on each axis (y up).
    Vec2 Value() const { return value_; }
    bool Holds(Direction d) const { return held_[static_cast<int>(d)] != KeyCode::None; }
    KeyBinding& Binding(Direction d);
    void SetDirectionEnabled(Direction d, bool enabled);

    void Update() override { Refresh(); }
    void OnPointerDown(PointerEventData& event) override;
    void OnPointerUp(PointerEventData& event) override;
    void OnDrag(PointerEventData& event) override;
    bool UsesDragThreshold() const override { return false; }

protected:
    void ReleaseAll() override;
    void Refresh() override;

private:
    void Follow(Vec2 canvasPoint);

    Vec2 value_;
    KeyCode held_[4] = {KeyCode::None, KeyCode::None, KeyCode::None, KeyCode::None};
};

// When a set of touch controls is drawn. "on": always; "off": never (the keys
// still work); "auto": on a touch screen, and elsewhere from the first touch of
// a finger on, so a desktop player sees the fight unhidden.
enum class TouchControlsMode { Auto, On, Off };
// "auto", "on" or "off"; anything else reads as Auto.
TouchControlsMode ParseTouchControlsMode(std::string_view text);

// On the root of a set of touch controls: shows them translucent, or hides them
// (they then take no touches either), as the mode says.
class TouchControlsPanel : public Component {
public:
    static constexpr const char* kSetting = "TouchControls";

    TouchControlsMode mode = TouchControlsMode::Auto;
    float shownAlpha = 0.55f;  // drawn see-through, so the fighters show beneath

    // Drawn now: the panel is active and its mode lets it show.
    bool Shown() const;

    void Awake() override;
    void Update() override { Apply(); }

private:
    bool Wanted() const;
    void Apply();
};

// Builders in the default look, as children of a UI element (canvas units).
TouchButton& CreateTouchButton(RectTransform& parent, std::string name, std::string picture,
                               Vec2 position, Vec2 size);
// A ring with a knob; its name should contain "Joystick" for the fight to find it.
TouchStick& CreateTouchStick(RectTransform& parent, std::string name, Vec2 position, Vec2 size);

}  // namespace engine
