// Two demo scenes show the nickname panel and the chooser with sample data:
// "Login Demo" and "Choose Demo".
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/input_field.hpp"
#include "game/lobby/choose.hpp"
#include "game/server/login.hpp"
#include "game/ui/languages.hpp"

namespace game {
namespace {

// The tag is set apart from the object's name, so code that looks the camera up by tag finds this
// one too.
void DemoCamera(engine::World& world) {
    engine::Object* eye = world.CreateObject("Main Camera");
    eye->tag = "MainCamera";
    eye->AddComponent<engine::Camera>().backgroundColor = {0.1f, 0.13f, 0.2f, 1};
}

}  // namespace

DUEL_REGISTER_SCENE("Login Demo", [](engine::World& world) {
    // Declared before the panels are created and kept until the builder returns, so the loader
    // exists during the whole setup.
    Languages::GetLanguage loader;
    DemoCamera(world);
    Login& login = Login::Create(world);
    login._EmailOrID = "demo-player";
    // The panel is switched on directly, since no sign-in runs here to lead to it.
    login.CreateNickname->SetActive(true);
    login.InputName->SetText("Night Fox");
});

DUEL_REGISTER_SCENE("Choose Demo", [](engine::World& world) {
    Languages::GetLanguage loader;
    DemoCamera(world);
    Login& login = Login::Create(world);
    login.GChoose->SetActive(true);
    // The search starts at the panel and goes up its parents; without a Choose there, the panel is
    // shown as it is.
    if (auto* choose = login.GChoose->GetComponentInParent<Choose>()) choose->OnShadow();
});

}  // namespace game
