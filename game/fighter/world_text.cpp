#include "game/fighter/world_text.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/painter.hpp"

namespace game {
namespace {

constexpr int kSmallestPixels = 4;  // below this a text is unreadable; it is left out
constexpr float kEdgeMargin = 4;    // pixels kept between a text and a side of the screen

// A line that would run past a side of the screen slides in, whole: a fighter at
// the edge of the view still shows all of its name.
float InsideScreen(float left, float width, float screenWidth) {
    if (width + 2 * kEdgeMargin >= screenWidth) return (screenWidth - width) / 2;
    return std::clamp(left, kEdgeMargin, screenWidth - width - kEdgeMargin);
}

}  // namespace

void WorldText::DrawOverlay(engine::Painter& painter) {
    if (text.empty()) return;
    engine::Camera* camera = engine::Camera::Main(object().world());
    if (!camera) return;
    engine::Vec2 screen{static_cast<float>(painter.Width()), static_cast<float>(painter.Height())};
    engine::Vec3 at = transform().Position();
    std::optional<engine::Vec2> centre = camera->WorldToScreenPoint(at, screen);
    if (!centre) return;
    float distance = at.z - camera->transform().Position().z;
    float height = lineHeight * std::fabs(transform().LossyScale().y);
    int pixels = static_cast<int>(height * camera->PixelsPerUnit(distance, screen));
    if (pixels < kSmallestPixels) return;

    std::string_view rest = text;
    int lines = 1;
    for (char c : rest)
        lines += c == '\n';
    float y = centre->y - static_cast<float>(lines * pixels) / 2;
    while (true) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty()) {
            engine::Vec2 size = painter.TextLineSize(line, pixels);
            float left = InsideScreen(centre->x - size.x / 2, size.x, screen.x);
            painter.DrawTextLine(line, pixels, {left, y}, color, outline, outlineColor);
        }
        y += static_cast<float>(pixels);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
}

}  // namespace game
