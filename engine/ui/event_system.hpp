#pragma once
// Routes the pointers of each frame (TouchInput) to the UI: every pointer goes
// to the top-most element under it that takes pointers (a visible graphic with
// raycastTarget, not under a canvas group that blocks raycasts, inside the
// masks above it), then up to the nearest handler. Each pointer is tracked on
// its own, so several fingers press several controls at once. Runs in the
// input step, after the virtual keys' edges were fixed for this frame.
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/core/ref.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/pointer_handlers.hpp"

namespace engine {

class Canvas;
class Graphic;

struct UiHit {
    Graphic* graphic = nullptr;
    Canvas* canvas = nullptr;
    Vec2 canvasPoint;
};

class EventSystem : public Service {
public:
    explicit EventSystem(World& world);
    static EventSystem& Of(World& world) { return world.Get<EventSystem>(); }

    // Screen pixels a press must travel before it becomes a drag.
    float dragThreshold = 10;

    // The element under a screen point, top-most first.
    std::vector<UiHit> RaycastAll(Vec2 screenPoint);
    std::optional<UiHit> Raycast(Vec2 screenPoint);
    bool IsPointerOverUi(Vec2 screenPoint) { return Raycast(screenPoint).has_value(); }

    Object* Selected() const { return selected_.Get(); }
    void SetSelected(Object* object);

    void OnPhase(Phase phase) override;

private:
    struct PointerState {
        Ref<Object> press;  // received the press (and gets the release)
        Ref<Object> click;  // would take a click
        Ref<Object> drag;   // takes a drag once it starts
        Vec2 pressPosition;
        Vec2 lastPosition;   // canvas units
        Ref<Canvas> canvas;  // the press's; a screen may close while it is held
        bool dragging = false;
        bool eligibleForClick = true;
        Vec2 pressScreen;
    };
    void Down(const PointerEvent& e);
    void Move(const PointerEvent& e);
    void Up(const PointerEvent& e);
    void Wheel(const WheelEvent& e);
    void Text(const TextEvent& e);
    PointerEventData EventFor(Vec2 screen, std::optional<UiHit>& hit, Canvas* fallback);
    void BeginDrag(PointerState& state, PointerEventData& data);

    World& world_;
    std::unordered_map<int, PointerState> pointers_;
    Ref<Object> selected_;
};

}  // namespace engine
