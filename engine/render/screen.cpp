/*
 * Keeps the drawing size, first taken from the world's settings and later replaced through
 * SetSize.
 */
#include "engine/render/screen.hpp"

#include <algorithm>

namespace engine {

Screen::Screen(World& world) {
    const nlohmann::json& s = world.Settings();
    auto member = [&](const char* name, int fallback) {
        if (!s.is_object()) return fallback;
        auto it = s.find(name);
        // A missing value, a string or a fraction such as 1280.5 gives the fallback.
        return it != s.end() && it->is_number_integer() ? it->get<int>() : fallback;
    };
    SetSize(member("WindowWidth", 1280), member("WindowHeight", 720));
}

void Screen::SetSize(int width, int height) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
}

}  // namespace engine
