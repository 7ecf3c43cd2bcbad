#pragma once
// Draws one picture at its object's transform. The picture is named
// "Sheet/Frame" (a frame of a sprite sheet in assets/) and is usually set by
// the animation clips. A missing picture draws a readable placeholder instead,
// so nothing on the stage is ever invisible.
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"

namespace engine {

enum class PlaceholderShape { Box, Circle, Fighter /* box with a facing mark */ };

// How a picture meets what is under it: alpha blending, or added light (fire,
// sparks, glows brighten what they cover and never darken it).
enum class SpriteBlend { Alpha, Additive };

class SpriteRenderer : public Component {
public:
    std::string sprite;            // "Sheet/Frame"; empty draws the placeholder
    Color color = Color::White();  // tint and alpha
    bool flipX = false;
    bool flipY = false;
    std::string sortingLayer = "Default";  // drawn by layer, then by order, low first
    int sortingOrder = 0;
    Vec2 size{1, 1};         // world units at scale 1
    Vec2 pivot{0.5f, 0.5f};  // 0..1 within the picture, (0.5, 0) is bottom centre
    PlaceholderShape placeholder = PlaceholderShape::Box;
    Vec2 offset{0, 0};  // drawn displaced by this (world units): clip shakes
    SpriteBlend blend = SpriteBlend::Alpha;
    // Drawn from the sheet's alternate palette ("Sheet/Frame" from "SheetAlt/Frame")
    // when it has one: the second of two fighters of the same character.
    bool alternatePalette = false;
};

}  // namespace engine
