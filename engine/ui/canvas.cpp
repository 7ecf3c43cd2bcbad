/*
 * Lays a UI canvas over the screen: works out its scale, converts between canvas and screen
 * coordinates, and walks the object tree to draw it. ScaleFactor underlies Size and the
 * conversions. Walk hands alpha, input flags and clipping down from parent to child, and
 * DrawOverlay uses it to draw graphics between matching clip pushes and pops.
 */
#include "engine/ui/canvas.hpp"

#include <cmath>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/render/screen.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"

namespace engine {

RectTransform& RectOf(Object& object) {
    if (auto* r = object.GetComponent<RectTransform>()) return *r;
    return object.AddComponent<RectTransform>();
}

Canvas& Canvas::Create(World& world, std::string name) {
    Object* o = world.CreateObject(std::move(name));
    RectTransform& rect = RectOf(*o);
    Canvas& canvas = o->AddComponent<Canvas>();
    // Linked now, not at Awake: builders lay children out against it at once.
    canvas.rect_ = &rect;
    rect.canvas_ = &canvas;
    return canvas;
}

void Canvas::Awake() {
    rect_ = &RectOf(object());
    rect_->canvas_ = this;
    // Pointers reach the elements of any canvas.
    object().world().Get<EventSystem>();
}

bool Canvas::IsRoot() const {
    for (Transform* t = transform().Parent(); t; t = t->Parent())
        if (t->object().GetComponent<Canvas>()) return false;
    return true;
}

Vec2 Canvas::ScreenSize() const {
    return Screen::Of(object().world()).Size();
}

float Canvas::ScaleFactor() const {
    Vec2 screen = ScreenSize();
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    // Blending the logarithms weighs doubling and halving alike: with a screen twice the reference
    // width and of equal height, match 0 gives 2, match 1 gives 1 and 0.5 gives about 1.41.
    float logWidth = std::log2(screen.x / referenceResolution.x);
    float logHeight = std::log2(screen.y / referenceResolution.y);
    float match = mathf::Clamp01(matchWidthOrHeight);
    return std::exp2(logWidth + (logHeight - logWidth) * match);
}

Vec2 Canvas::Size() const {
    return ScreenSize() / ScaleFactor();
}

// Canvas points count from the pivot with y up, screen points from the top-left with y down. For
// an 800 x 600 canvas with a centred pivot at scale 2, (-400, 300) maps to (0, 0). ScreenToCanvas
// is the inverse, so the two must change together.
Vec2 Canvas::CanvasToScreen(Vec2 p) const {
    float s = ScaleFactor();
    Vec2 size = Size();
    Vec2 pivot = rect_ ? rect_->Pivot() : Vec2{0.5f, 0.5f};
    return {(p.x + pivot.x * size.x) * s, (size.y - (p.y + pivot.y * size.y)) * s};
}

Vec2 Canvas::ScreenToCanvas(Vec2 p) const {
    float s = ScaleFactor();
    Vec2 size = Size();
    Vec2 pivot = rect_ ? rect_->Pivot() : Vec2{0.5f, 0.5f};
    return {p.x / s - pivot.x * size.x, size.y - p.y / s - pivot.y * size.y};
}

ScreenRect Canvas::ToScreen(const UiRect& r) const {
    Vec2 topLeft = CanvasToScreen({r.x, r.yMax()});
    float s = ScaleFactor();
    return {topLeft.x, topLeft.y, r.width * s, r.height * s};
}

void Canvas::Walk(const std::function<void(Object&, const UiWalkState&)>& visit,
                  const std::function<void(const UiRect&)>& clipPush,
                  const std::function<void()>& clipPop) {
    WalkObject(object(), {}, visit, clipPush, clipPop);
}

// The state is passed by value, so what a group or mask changes reaches its descendants but not
// its siblings.
void Canvas::WalkObject(Object& object, UiWalkState state,
                        const std::function<void(Object&, const UiWalkState&)>& visit,
                        const std::function<void(const UiRect&)>& clipPush,
                        const std::function<void()>& clipPop) {
    if (!object.ActiveInHierarchy() || object.DestroyPending()) return;
    if (auto* group = object.GetComponent<CanvasGroup>(); group && group->Enabled()) {
        // Nested groups multiply: 0.5 inside 0.5 gives 0.25. A flag turned off here can't be
        // turned on again further down.
        state.alpha *= mathf::Clamp01(group->alpha);
        state.interactable = state.interactable && group->interactable;
        state.blocksRaycasts = state.blocksRaycasts && group->blocksRaycasts;
    }
    visit(object, state);
    // Handled after the visit, so a mask clips its children but not its own graphic. state.clip
    // holds the intersection with outer masks, while clipPush gets this mask's rect alone.
    auto* mask = object.GetComponent<RectMask>();
    bool clips = mask && mask->Enabled();
    if (clips) {
        UiRect r = RectOf(object).CanvasRect();
        state.clip = state.clip ? state.clip->Intersection(r) : r;
        if (clipPush) clipPush(r);
    }
    Transform& t = object.transform();
    for (int i = 0; i < t.ChildCount(); ++i)
        WalkObject(t.GetChild(i)->object(), state, visit, clipPush, clipPop);
    if (clips && clipPop) clipPop();
}

void Canvas::DrawOverlay(Painter& painter) {
    // A nested canvas is reached by its root's walk; drawing it here too would paint it twice.
    if (!IsRoot()) return;
    Walk(
        [&](Object& o, const UiWalkState& state) {
            if (state.alpha <= 0) return;
            for (auto& c : o.Components())
                if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->IsActiveAndEnabled())
                    g->Draw({painter, *this, state.alpha});
        },
        [&](const UiRect& r) { painter.PushClip(ToScreen(r)); }, [&] { painter.PopClip(); });
}

}  // namespace engine
