#pragma once
// The match scenes: "Gameplay" (online), "Bot" (against the computer) and
// "Tutorial" (the guided first match).
namespace engine {
class World;
}

namespace game {

class NetworkGP;

struct MatchSceneSettings {
    bool isBot = false;
    bool isTutorial = false;
    bool TestScene = false;
    bool UseLockScene = true;
};

// The scene's arena, camera, HUD, touch controls, result screen and director.
NetworkGP& BuildMatchScene(engine::World& world, const MatchSceneSettings& settings);

}  // namespace game
