#pragma once
// A text that stands on the stage (a fighter's nickname, its damage numbers):
// drawn over the stage at its object's place, centred, one line per "\n", with a
// height in world units so it grows and shrinks with the camera and its scale.
#include <string>

#include "engine/core/math.hpp"
#include "engine/render/overlay.hpp"

namespace game {

class WorldText : public engine::Overlay {
public:
    std::string text;
    float lineHeight = 0.3f;  // world units at scale 1
    engine::Color color = engine::Color::White();
    int outline = 1;  // pixels
    engine::Color outlineColor = engine::Color::Black();

    // Above the stage's own overlays, below the screens' canvases.
    int OverlayOrder() const override { return -100; }
    void DrawOverlay(engine::Painter& painter) override;
};

}  // namespace game
