#pragma once
// The size of the picture a frame is drawn into, in pixels. A presenter keeps it
// current (window resizes, full screen); without one it holds the configured
// window size, so layout and pointer maths work the same in tests.
#include "engine/core/math.hpp"
#include "engine/core/world.hpp"

namespace engine {

class Screen : public Service {
public:
    explicit Screen(World& world);

    static Screen& Of(World& world) { return world.Get<Screen>(); }

    int Width() const { return width_; }
    int Height() const { return height_; }
    Vec2 Size() const { return {static_cast<float>(width_), static_cast<float>(height_)}; }
    // Sizes below one pixel are raised to one, so nothing divides by zero.
    void SetSize(int width, int height);

private:
    int width_ = 1280;
    int height_ = 720;
};

}  // namespace engine
