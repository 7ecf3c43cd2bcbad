#pragma once
// Base of the UI elements that draw (images, texts) and that pointers hit.
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/ui/rect_transform.hpp"

namespace engine {

class Canvas;
class Painter;

struct UiDrawContext {
    Painter& painter;
    Canvas& canvas;
    float alpha;  // from the canvas groups above
};

class Graphic : public Component {
public:
    Color color = Color::White();
    // Whether pointers stop at this element (they pass through when false).
    bool raycastTarget = true;
    // Set by the widget that owns this graphic (its pressed or disabled look).
    Color stateTint = Color::White();

    void Awake() override;
    RectTransform& rect();

    virtual void Draw(const UiDrawContext& context) = 0;
    // Whether a canvas point inside this element's clip takes the pointer.
    virtual bool HitTest(Vec2 canvasPoint);

protected:
    Color DrawColor(float alpha) const;

private:
    RectTransform* rect_ = nullptr;
};

}  // namespace engine
