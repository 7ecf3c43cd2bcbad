#pragma once
// Two fighters of the same character would look alike: the later of them (the
// higher view id, the same fighter on every client) wears its sheet's alternate
// palette on the stage and in its HUD portrait.
namespace engine {
class World;
}

namespace game {

// Looks at every fighter of the world; run again whenever a fighter appears.
void ApplyMirrorPalettes(engine::World& world);

}  // namespace game
