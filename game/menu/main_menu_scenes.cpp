// The main menu scene "New UI", reached from sign-in and after every match.
#include "engine/audio/audio_source.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "game/fighter/main_audio.hpp"
#include "game/lobby/invite.hpp"
#include "game/match/dev_launch.hpp"
#include "game/menu/main_menu.hpp"
#include "game/social/friend_request.hpp"
#include "game/social/inbox_request.hpp"
#include "game/ui/languages.hpp"

namespace game {
namespace {

// The menus' music and the click of their buttons (MainAudio: source 0 the
// music, source 1 the click), clips named in assets/ui/menu.json.
void CreateMenuAudio(engine::World& world) {
    nlohmann::json look = engine::Resources::ReadJson("ui/menu.json").value_or(nlohmann::json());
    const nlohmann::json& clips =
        look.is_object() && look.contains("audio") ? look["audio"] : nlohmann::json();
    auto clip = [&](const char* key) -> const engine::AudioClip* {
        if (!clips.is_object() || !clips.value(key, nlohmann::json()).is_string()) return nullptr;
        return engine::AudioSystem::Of(world).Clip(clips[key].get<std::string>());
    };
    world.BeginBatch();
    engine::Object* holder = world.CreateObject("Main Audio");
    auto& music = holder->AddComponent<engine::AudioSource>();
    music.SetLoop(true);
    music.SetClip(clip("music"));
    holder->AddComponent<engine::AudioSource>();
    holder->AddComponent<MainAudio>().click = clip("click");
    world.EndBatch();
}

void BuildMenu(engine::World& world) {
    world.KeepWallClockPace();
    // A direct run with --user signs in first, as the start-up screens would.
    if (SignInFirst(world, BuildMenu)) return;
    // The friend store hears the server from here on, in every scene.
    FriendRequest::Ensure(world);
    InboxRequest::Ensure(world);
    // The start-up loads the texts; a direct run reaches the menu without it.
    if (!Languages::GetLanguage::current) Languages::GetLanguage{};
    MainMenu::Create(world);
    CreateMenuAudio(world);
    // Invitations reach the player on every screen of the menu.
    Invite::Create(world);
}

DUEL_REGISTER_SCENE(MainMenu::kSceneName, BuildMenu);

}  // namespace
}  // namespace game
