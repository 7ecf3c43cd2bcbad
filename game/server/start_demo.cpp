// "Start Demo": the start-up screen as it looks once the servers have let the
// client in, without any server: the sign-in panel comes in at once and its
// buttons give the panel back, as they do until a sign-in is installed.
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "game/server/connect_to_servers.hpp"
#include "game/server/start_panel.hpp"
#include "game/server/start_scene.hpp"
#include "game/ui/languages.hpp"

namespace game {
namespace {

class StartDemo : public engine::Component {
public:
    engine::Ref<ConnectToServers> cts;

    void Start() override {
        if (!cts) return;
        if (cts->Loading) cts->Loading->SetActive(false);
        if (cts->refreshTexts) cts->refreshTexts();
        if (cts->AnimatorShowUILogin)
            cts->AnimatorShowUILogin->Play(LoginPanelAnimation::kShowState);
    }
};

void BuildDemo(engine::World& world) {
    BuildStartScene(world);
    auto* cts = world.FindObjectOfType<ConnectToServers>();
    if (!cts) return;
    // The screen without its sequence: nothing connects.
    cts->SetEnabled(false);
    Languages::GetLanguage loader;
    world.CreateObject("Start Demo")->AddComponent<StartDemo>().cts = cts;
}

DUEL_REGISTER_SCENE("Start Demo", BuildDemo);

}  // namespace
}  // namespace game
