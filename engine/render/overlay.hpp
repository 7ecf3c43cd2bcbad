#pragma once
// Something drawn over the stage in screen space after every camera (the UI
// canvases). Overlays draw in rising OverlayOrder(), then in creation order.
#include "engine/core/component.hpp"

namespace engine {

class Painter;

class Overlay : public Component {
public:
    virtual int OverlayOrder() const { return 0; }
    virtual void DrawOverlay(Painter& painter) = 0;
};

}  // namespace engine
