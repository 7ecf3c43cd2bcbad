#pragma once
// The start-up scene "Start": the start-up sequence (ConnectToServers) with its
// look from assets/ui/start.json, the loading indicator and the sign-in panel.
//
// Other parts of the start-up (the sign-ins, the nickname and first-character
// panels) add themselves to every build of the scene:
//
//   bool added = game::ExtendStartScene("Login", [](game::StartScene& scene) {
//       auto& fb = scene.cts.object().AddComponent<FBManager>();
//       scene.cts.fBManager = &fb;
//   });
#include <functional>
#include <string>

namespace engine {
class RectTransform;
class World;
}  // namespace engine

namespace game {

class ConnectToServers;

struct StartScene {
    engine::World& world;
    ConnectToServers& cts;          // on the object "ConnectToServers"
    engine::RectTransform& canvas;  // the screen's canvas "Start", for more panels
};

using StartSceneExtension = std::function<void(StartScene&)>;

// Runs `extension` (by name order) after the scene's own parts are built, while
// the build's batch is still open: components added there are awake with the rest.
// Returns true, so that a static initialiser can call it.
bool ExtendStartScene(const std::string& name, StartSceneExtension extension);

// Builds the scene (what the registered scene "Start" runs).
void BuildStartScene(engine::World& world);

}  // namespace game
