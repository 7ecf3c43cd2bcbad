#pragma once
// The match scenes: "Gameplay" (online), "Bot" (against the computer).
namespace engine {
class World;
}

namespace game {

struct MatchSceneSettings {
    bool isBot = false;
    bool isTutorial = false;
    bool TestScene = false;
    bool UseLockScene = true;
};

// The scene's arena, camera, HUD, touch controls, result screen and director.
void BuildMatchScene(engine::World& world, const MatchSceneSettings& settings);

}  // namespace game
