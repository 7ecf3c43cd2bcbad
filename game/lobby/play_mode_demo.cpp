// The play panel with sample data and no servers: "Play Mode Demo" (searching),
// "Play Mode Demo Slots" (two players found) and "Play Mode Demo Penalty" (the
// penalty countdown).
#include <optional>
#include <string>
#include <vector>

#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/net/player.hpp"
#include "engine/net/room_client.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/text.hpp"
#include "game/lobby/play_mode.hpp"
#include "game/server/library.hpp"
#include "game/server/local_storage.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"

namespace game {
namespace {

using engine::net::Player;
using engine::net::Value;

// The sample player publishes its profile and picture as a signed-in player
// does; without a social picture that is the game's default avatar.
void FillSampleSession() {
    UserInfomation::UserID = "1000042";
    UserInfomation::UserName = "Kestrel";
    UserInfomation::Exp = 1500;
    UserInfomation::Rank = 650;
    Library::Avatar = LocalStorage::DefaultAvatar();
    UserInfomation::SetPlayer();
}

// The player found: one of the bots, with its own picture.
Player SampleOpponent(const std::string& nickname) {
    std::optional<std::string> picture =
        engine::Resources::ReadText(PlayMode::BotAvatarPath(nickname));
    std::vector<uint8_t> bytes =
        picture ? std::vector<uint8_t>(picture->begin(), picture->end()) : std::vector<uint8_t>{};
    return Player::Make(2, nickname,
                        {{"Team", Value(int32_t{1})},
                         {"I", Value(int32_t{1})},
                         {"ID", Value(std::string("Bot"))},
                         {"Exp", Value(int32_t{1500})},
                         {"Avatar", Value(std::move(bytes))}});
}

void BuildDemo(engine::World& world, const std::string& state) {
    Languages::GetLanguage loader;
    world.CreateObject("Main Camera")->AddComponent<engine::Camera>().backgroundColor = {
        0.08f, 0.11f, 0.17f, 1};
    RoomManager::offline = true;
    FillSampleSession();
    PlayMode& play = PlayMode::Create(world);
    play.ButtonPlay->SetInteractable(false);
    if (state == "penalty") {
        play.CallbackPunish(R"({"CurrentTime":"2020-01-01 10:00:00","Time":"2020-01-01 11:30:00",)"
                            R"("Json":"You gave up 3 matches within an hour."})");
        return;
    }
    play.SetFindMatch(true);
    play.time->text = "00:17";
    if (state != "slots") return;
    // The room is full: the panel goes the way a found match takes it (the
    // loading cover follows two seconds later).
    engine::net::RoomClient::Of(world).SetLocalPlayerProperties(
        {{"Team", Value(int32_t{0})}, {"I", Value(int32_t{1})}});
    play.OnStartMatch({SampleOpponent("Cobra")});
}

void BuildSearching(engine::World& world) {
    BuildDemo(world, "searching");
}
void BuildSlots(engine::World& world) {
    BuildDemo(world, "slots");
}
void BuildPenalty(engine::World& world) {
    BuildDemo(world, "penalty");
}

DUEL_REGISTER_SCENE("Play Mode Demo", BuildSearching);
DUEL_REGISTER_SCENE("Play Mode Demo Slots", BuildSlots);
DUEL_REGISTER_SCENE("Play Mode Demo Penalty", BuildPenalty);

}  // namespace
}  // namespace game
