#pragma once
// A world with one canvas on a screen of the reference size (one pixel per
// canvas unit), and pointer helpers that work in canvas units.
#include "engine/core/world.hpp"
#include "engine/input/touch_input.hpp"
#include "engine/render/screen.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/ui_factory.hpp"

namespace engine::test {

class UiWorld {
public:
    UiWorld() { Screen::Of(world).SetSize(812, 457); }

    World world;
    Canvas& canvas = Canvas::Create(world, "Canvas");
    RectTransform& root = canvas.rect();

    TouchInput& Touch() { return TouchInput::Of(world); }
    Vec2 Screen(Vec2 canvasPoint) const { return canvas.CanvasToScreen(canvasPoint); }
    void Frame() { world.Frame(1.f / 60); }
    void Down(Vec2 at, int pointer = kMousePointer) { Touch().PointerDown(pointer, Screen(at)); }
    void Move(Vec2 at, int pointer = kMousePointer) { Touch().PointerMove(pointer, Screen(at)); }
    void Up(Vec2 at, int pointer = kMousePointer) { Touch().PointerUp(pointer, Screen(at)); }
    // Press and release at one point, a frame each.
    void Click(Vec2 at) {
        Down(at);
        Frame();
        Up(at);
        Frame();
    }
    // Press at `from`, move to `to` in `steps` frames, release there.
    void Drag(Vec2 from, Vec2 to, int steps = 4) {
        Down(from);
        Frame();
        for (int i = 1; i <= steps; ++i) {
            Move(from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
            Frame();
        }
        Up(to);
        Frame();
    }
};

}  // namespace engine::test
