/*
 * Turns the frame's queued pointer, wheel and text events into calls on the components of UI
 * objects. OnPhase replays them in arrival order. A press raycasts the canvases, climbs to the
 * nearest handlers and stores them under its pointer id, and later moves and the release are
 * delivered to those stored objects. The objects are held through Ref and their handlers looked up
 * again before each call, since an earlier callback may have destroyed or disabled them. Handler
 * callbacks run inside World::Guard.
 */
#include "engine/ui/event_system.hpp"

#include <algorithm>

#include "engine/core/object.hpp"
#include "engine/input/input.hpp"
#include "engine/input/touch_input.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"

namespace engine {
namespace {
template <typename Handler>
Handler* HandlerOn(Object* o) {
    // Null is accepted, so a failed search or an expired Ref can be passed straight in. An object
    // waiting to be destroyed counts as having no handler.
    if (!o || !o->Alive() || o->DestroyPending()) return nullptr;
    for (auto& c : o->Components())
        if (auto* h = dynamic_cast<Handler*>(c.get()); h && c->IsActiveAndEnabled()) return h;
    return nullptr;
}

template <typename Handler>
Object* HandlerAbove(Object* o) {
    // The climb starts at the object itself. A disabled handler does not end it, so the event can
    // still reach one further up.
    for (Transform* t = o ? &o->transform() : nullptr; t; t = t->Parent())
        if (HandlerOn<Handler>(&t->object())) return &t->object();
    return nullptr;
}

std::vector<Canvas*> RootCanvases(World& world) {
    std::vector<Canvas*> out;
    for (Canvas* c : world.FindObjectsOfType<Canvas>())
        if (c->IsActiveAndEnabled() && c->IsRoot()) out.push_back(c);
    // Ascending, so the last entry is the top-most canvas. The sort is stable: canvases with equal
    // orders keep the sequence in which they were found.
    std::stable_sort(out.begin(), out.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
}
}  // namespace

EventSystem::EventSystem(World& world) : world_(world) {
    // Created first, the key and pointer services run before this one in the input step.
    world.Get<Input>();
    world.Get<TouchInput>();
}

std::vector<UiHit> EventSystem::RaycastAll(Vec2 screenPoint) {
    std::vector<UiHit> hits;
    for (Canvas* canvas : RootCanvases(world_)) {
        // Each canvas has its own scale, so the point is converted anew for each one. Clips and
        // hit tests below work in that canvas's units.
        Vec2 p = canvas->ScreenToCanvas(screenPoint);
        canvas->Walk([&](Object& o, const UiWalkState& state) {
            if (!state.blocksRaycasts || (state.clip && !state.clip->Contains(p))) return;
            for (auto& c : o.Components())
                if (auto* g = dynamic_cast<Graphic*>(c.get());
                    g && g->raycastTarget && g->IsActiveAndEnabled() && g->HitTest(p))
                    hits.push_back({g, canvas, p});
        });
    }
    // Hits were gathered in drawing order, so A, B, C becomes C, B, A with the last drawn in
    // front.
    std::reverse(hits.begin(), hits.end());
    return hits;
}

std::optional<UiHit> EventSystem::Raycast(Vec2 screenPoint) {
    auto hits = RaycastAll(screenPoint);
    if (hits.empty()) return std::nullopt;
    return hits.front();
}

void EventSystem::SetSelected(Object* object) {
    // Pressing the element that already has the focus must not end its edit and start it again.
    if (selected_.Get() == object) return;
    if (auto* old = HandlerOn<SelectHandler>(selected_.Get()))
        World::Guard("OnDeselect", [&] { old->OnDeselect(); });
    // Stored before OnSelect runs, so a handler that asks for Selected() sees the new object.
    selected_ = object;
    if (auto* now = HandlerOn<SelectHandler>(object))
        World::Guard("OnSelect", [&] { now->OnSelect(); });
}

// The given canvas wins, then the one that was hit, then the top-most root. With no canvas at all
// the position stays in screen pixels.
PointerEventData EventSystem::EventFor(Vec2 screen, std::optional<UiHit>& hit, Canvas* canvas) {
    PointerEventData data;
    data.screenPosition = screen;
    data.canvas = canvas ? canvas : (hit ? hit->canvas : nullptr);
    if (!data.canvas) {
        auto roots = RootCanvases(world_);
        data.canvas = roots.empty() ? nullptr : roots.back();
    }
    data.position = data.canvas ? data.canvas->ScreenToCanvas(screen) : screen;
    data.hit = hit ? &hit->graphic->object() : nullptr;
    return data;
}

void EventSystem::Down(const PointerEvent& e) {
    auto hit = Raycast(e.position);
    PointerEventData data = EventFor(e.position, hit, nullptr);
    data.pointer = e.pointer;
    data.pressPosition = data.position;

    // A press with nothing selectable above it passes null here, which takes the focus away from
    // the old element.
    SetSelected(HandlerAbove<SelectHandler>(data.hit));
    PointerState state;
    Object* press = HandlerAbove<PointerDownHandler>(data.hit);
    // An object that only takes clicks is still recorded as pressed, so BeginDrag can see that
    // another object took the gesture and cancel its click.
    state.press = press ? press : HandlerAbove<PointerClickHandler>(data.hit);
    state.click = HandlerAbove<PointerClickHandler>(data.hit);
    state.drag = HandlerAbove<DragHandler>(data.hit);
    state.pressPosition = state.lastPosition = data.position;
    state.pressScreen = e.position;
    state.canvas = data.canvas;
    PointerState& s = pointers_[e.pointer] = state;

    if (auto* h = HandlerOn<PointerDownHandler>(s.press.Get()))
        World::Guard("OnPointerDown", [&] { h->OnPointerDown(data); });
    // Handlers that refuse the threshold start dragging with the press itself, before any
    // movement.
    if (auto* d = HandlerOn<DragHandler>(s.drag.Get()); d && !d->UsesDragThreshold())
        BeginDrag(s, data);
}

void EventSystem::BeginDrag(PointerState& s, PointerEventData& data) {
    auto* d = HandlerOn<DragHandler>(s.drag.Get());
    if (!d) return;
    s.dragging = true;
    World::Guard("OnBeginDrag", [&] { d->OnBeginDrag(data); });
    // When one object has both the press and the drag, it keeps the press and its click stays
    // eligible.
    if (s.press.Get() != s.drag.Get()) {
        // Another object took the gesture: the pressed one lets go and gets no click.
        if (auto* up = HandlerOn<PointerUpHandler>(s.press.Get()))
            World::Guard("OnPointerUp", [&] { up->OnPointerUp(data); });
        s.press.Reset();
        s.eligibleForClick = false;
    }
}

void EventSystem::Move(const PointerEvent& e) {
    auto it = pointers_.find(e.pointer);
    if (it == pointers_.end()) return;  // a hovering mouse
    PointerState& s = it->second;
    std::optional<UiHit> none;
    PointerEventData data = EventFor(e.position, none, s.canvas.Get());
    data.pointer = e.pointer;
    data.pressPosition = s.pressPosition;
    // Only the step since this pointer's last event. Travel made before the threshold was passed
    // is found from position and pressPosition instead.
    data.delta = data.position - s.lastPosition;
    s.lastPosition = data.position;
    // Measured in screen pixels, so the canvas scale does not change it: from (100, 100) to (106,
    // 108) is exactly 10 and starts a drag at the default threshold. The same event then also
    // sends OnDrag.
    if (!s.dragging && s.drag && Vec2::Distance(e.position, s.pressScreen) >= dragThreshold)
        BeginDrag(s, data);
    if (s.dragging)
        if (auto* d = HandlerOn<DragHandler>(s.drag.Get()))
            World::Guard("OnDrag", [&] { d->OnDrag(data); });
}

void EventSystem::Up(const PointerEvent& e) {
    auto it = pointers_.find(e.pointer);
    if (it == pointers_.end()) return;
    // Copied and erased before any callback runs, so handlers see the pointer as already released
    // and the copy outlives the map entry.
    PointerState s = it->second;
    pointers_.erase(it);
    auto hit = Raycast(e.position);
    PointerEventData data = EventFor(e.position, hit, s.canvas.Get());
    data.pointer = e.pointer;
    data.pressPosition = s.pressPosition;
    data.delta = data.position - s.lastPosition;

    if (auto* up = HandlerOn<PointerUpHandler>(s.press.Get()))
        World::Guard("OnPointerUp", [&] { up->OnPointerUp(data); });
    // Searched after OnPointerUp has run, so a handler disabled by the release gets no click.
    Object* clickedNow = HandlerAbove<PointerClickHandler>(data.hit);
    if (s.eligibleForClick && s.click && clickedNow == s.click.Get())
        if (auto* c = HandlerOn<PointerClickHandler>(clickedNow))
            World::Guard("OnPointerClick", [&] { c->OnPointerClick(data); });
    if (s.dragging)
        if (auto* d = HandlerOn<DragHandler>(s.drag.Get()))
            World::Guard("OnEndDrag", [&] { d->OnEndDrag(data); });
}

void EventSystem::Wheel(const WheelEvent& e) {
    auto hit = Raycast(e.position);
    PointerEventData data = EventFor(e.position, hit, nullptr);
    data.scrollNotches = e.notches;
    if (auto* h = HandlerOn<ScrollHandler>(HandlerAbove<ScrollHandler>(data.hit)))
        World::Guard("OnScroll", [&] { h->OnScroll(data); });
}

void EventSystem::Text(const TextEvent& event) {
    // Looked up for each event, so text that follows a press in the same frame goes to the newly
    // focused element.
    auto* focus = HandlerOn<SelectHandler>(selected_.Get());
    if (focus && focus->WantsText()) World::Guard("OnText", [&] { focus->OnText(event); });
}

void EventSystem::OnPhase(Phase phase) {
    if (phase != Phase::Input) return;
    TouchInput& touch = TouchInput::Of(world_);
    // The three kinds of events, merged back into the order they arrived in.
    const auto& pointers = touch.PointerEvents();
    const auto& wheels = touch.WheelEvents();
    const auto& texts = touch.TextEvents();
    size_t p = 0, w = 0, t = 0;
    constexpr uint64_t kNone = UINT64_MAX;
    while (true) {
        // An exhausted list yields kNone, and the loop ends once all three do. Pointers 4 and 7
        // with a text 5 are handled as 4, 5, 7.
        uint64_t ps = p < pointers.size() ? pointers[p].sequence : kNone;
        uint64_t ws = w < wheels.size() ? wheels[w].sequence : kNone;
        uint64_t ts = t < texts.size() ? texts[t].sequence : kNone;
        uint64_t next = std::min({ps, ws, ts});
        if (next == kNone) break;
        if (next == ps) {
            const PointerEvent& e = pointers[p++];
            // Any phase other than Down and Move is handled as a release.
            if (e.phase == PointerPhase::Down)
                Down(e);
            else if (e.phase == PointerPhase::Move)
                Move(e);
            else
                Up(e);
        } else if (next == ws) {
            Wheel(wheels[w++]);
        } else {
            Text(texts[t++]);
        }
    }
    // Done after all events, so the text entry request follows the focus the frame ended with.
    auto* focus = HandlerOn<SelectHandler>(selected_.Get());
    if (!focus) selected_.Reset();
    touch.SetTextEntryWanted(focus && focus->WantsText());
}

}  // namespace engine
