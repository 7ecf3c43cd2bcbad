#pragma once
// A screen-space canvas: the root of a tree of UI elements, drawn over the stage.
// It lays its elements out in canvas units against a reference resolution
// (812 × 457 unless set otherwise) and scales them to the screen, blending
// between fitting the width and the height by `matchWidthOrHeight` (0 width,
// 1 height). Canvas space has its origin at the screen's centre and y up.
// Elements draw in hierarchy order (a parent before its children, children in
// order), so the last drawn is the top-most and takes the pointer first.
#include <functional>
#include <optional>
#include <string>

#include "engine/core/math.hpp"
#include "engine/render/overlay.hpp"
#include "engine/render/painter.hpp"
#include "engine/ui/rect_transform.hpp"

namespace engine {

class Graphic;

// Fades, and switches off touches for, everything below it.
class CanvasGroup : public Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};

// Clips the drawing of its children (and the touches they take) to its rectangle.
class RectMask : public Component {};

// What the tree above an element says about it while the canvas is walked.
struct UiWalkState {
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    std::optional<UiRect> clip;  // canvas space
};

class Canvas : public Overlay {
public:
    Vec2 referenceResolution{812, 457};
    float matchWidthOrHeight = 0.5f;
    int sortingOrder = 0;

    // A new object with a canvas (and its rectangle), ready for children.
    static Canvas& Create(World& world, std::string name);

    void Awake() override;
    int OverlayOrder() const override { return sortingOrder; }
    void DrawOverlay(Painter& painter) override;

    // Screen pixels per canvas unit.
    float ScaleFactor() const;
    // The canvas's size in canvas units (the screen divided by the scale).
    Vec2 Size() const;
    Vec2 ScreenSize() const;
    Vec2 CanvasToScreen(Vec2 canvasPoint) const;
    Vec2 ScreenToCanvas(Vec2 screenPoint) const;
    ScreenRect ToScreen(const UiRect& rect) const;
    // A canvas inside another canvas is drawn as part of the outer one.
    bool IsRoot() const;
    RectTransform& rect() const { return *rect_; }

    // Calls `visit` for every active element in drawing order with the state the
    // tree above gives it; `clipPush` / `clipPop` bracket the children of masks.
    void Walk(const std::function<void(Object&, const UiWalkState&)>& visit,
              const std::function<void(const UiRect&)>& clipPush = {},
              const std::function<void()>& clipPop = {});

private:
    void WalkObject(Object& object, UiWalkState state,
                    const std::function<void(Object&, const UiWalkState&)>& visit,
                    const std::function<void(const UiRect&)>& clipPush,
                    const std::function<void()>& clipPop);

    RectTransform* rect_ = nullptr;
};

// The rectangle component of a UI object, added when missing.
RectTransform& RectOf(Object& object);

}  // namespace engine
