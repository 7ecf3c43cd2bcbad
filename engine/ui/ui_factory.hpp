#pragma once
// Builds ready-made widgets in the default look (assets/ui/widgets.json) as
// children of a UI element: positions are anchored positions, sizes the
// rectangles' sizes, both in canvas units; anchors and pivots start centred.
// Every part is a named child, so screens can find and restyle them:
//   Button:      "Text"
//   Toggle:      "Background/Checkmark", "Label"
//   Slider:      "Background", "Fill", "Handle"
//   InputField:  "Placeholder", "Text"
//   scroll list: "Viewport/Content"
#include <string>

#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/slider.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/toggle.hpp"

namespace engine::ui {

RectTransform& CreateElement(RectTransform& parent, std::string name, Vec2 position, Vec2 size);
Image& CreateImage(RectTransform& parent, std::string name, std::string sprite, Vec2 position,
                   Vec2 size);
Text& CreateText(RectTransform& parent, std::string name, std::string text, Vec2 position,
                 Vec2 size, int fontSize = 0 /* 0: the style's */);
Button& CreateButton(RectTransform& parent, std::string name, std::string label, Vec2 position,
                     Vec2 size);
Toggle& CreateToggle(RectTransform& parent, std::string name, std::string label, Vec2 position,
                     Vec2 size, ToggleGroup* group = nullptr);
Slider& CreateSlider(RectTransform& parent, std::string name, Vec2 position, Vec2 size);
InputField& CreateInputField(RectTransform& parent, std::string name, std::string placeholder,
                             Vec2 position, Vec2 size);
ScrollRect& CreateScrollList(RectTransform& parent, std::string name, Vec2 position, Vec2 size);

// Makes an element fill its parent, less `inset` on every side.
void Stretch(RectTransform& rect, float inset = 0);

}  // namespace engine::ui
