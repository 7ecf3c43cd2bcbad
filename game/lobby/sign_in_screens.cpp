// The first-character panel joins the sign-in screens of the start-up scene.
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "game/lobby/choose.hpp"
#include "game/server/login.hpp"

namespace game {
namespace {

const bool kChooserInstalled = [] {
    Login::BuildChooser() = [](engine::World& world) -> engine::Object* {
        Choose& choose = Choose::Create(world);
        auto* panel = choose.object().transform().Find(Choose::kPanelName);
        return panel ? &panel->object() : nullptr;
    };
    return true;
}();

}  // namespace

}  // namespace game
