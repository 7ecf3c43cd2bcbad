#pragma once
// The scene "Widget Gallery": one of each UI widget, a Vietnamese text line and
// placeholder sprites on a small stage, to look at the engine's drawing.
namespace engine {

class World;

// Registers the scene (static registration alone may be dropped by the linker
// when nothing else uses this file).
void RegisterWidgetGallery();
void BuildWidgetGallery(World& world);

}  // namespace engine
