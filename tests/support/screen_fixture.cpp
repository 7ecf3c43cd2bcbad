/*
 * Builds a world on a temporary data folder for tests of a single screen. The folder is made
 * before the world, whose options take its path.
 */
#include "tests/support/screen_fixture.hpp"

#include "engine/core/resources.hpp"
#include "engine/render/screen.hpp"
#include "game/server/library.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"

namespace duel::test {
namespace {
engine::WorldOptions DefaultOptions(const TempDir& dir) {
    engine::WorldOptions options;
    options.dataDir = dir.str();
    options.settings = *engine::Resources::ReadJson("settings/defaults.json");
    return options;
}
}  // namespace

ScreenFixture::ScreenFixture() : world(DefaultOptions(dir)) {
    engine::Screen::Of(world).SetSize(1280, 720);
    game::Languages::GetLanguage::LoadJson("English");
}

// The body runs before the members are destroyed, so the last frame still finds the texts, session
// and library in place.
ScreenFixture::~ScreenFixture() {
    world.Frames(1);
    game::Languages::GetLanguage::current.reset();
    game::UserInfomation::Reset();
    game::Library::Reset();
}

}  // namespace duel::test
