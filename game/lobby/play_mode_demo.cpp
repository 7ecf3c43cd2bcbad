// The play panel with sample data and no servers: "Play Mode Demo" (searching),
// "Play Mode Demo Slots" (two players found) and "Play Mode Demo Penalty" (the
// penalty countdown).
#include <memory>
#include <string>

#include "engine/core/world.hpp"
#include "engine/net/player.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/text.hpp"
#include "game/lobby/play_mode.hpp"
#include "game/server/library.hpp"
#include "game/server/picture.hpp"
#include "game/ui/languages.hpp"

namespace game {
namespace {

using engine::net::Player;
using engine::net::Value;

// A plain face on a coloured ground, drawn here so the demo needs no picture file.
std::vector<uint8_t> SampleAvatar(Rgba ground) {
    Picture picture(32, 32, ground);
    for (int y = 6; y < 20; ++y)
        for (int x = 10; x < 22; ++x)
            picture.At(x, y) = {250, 232, 208, 255};
    return EncodeJpeg(picture).value_or(std::vector<uint8_t>{});
}

Player SamplePlayer(int actor, const char* name, int team, Rgba ground) {
    return Player::Make(actor, name,
                        {{"Team", Value(int32_t(team))},
                         {"I", Value(int32_t{1})},
                         {"ID", Value(std::to_string(1000 + actor))},
                         {"Exp", Value(int32_t{1500})},
                         {"Avatar", Value(SampleAvatar(ground))}});
}

void BuildDemo(engine::World& world, const std::string& state) {
    Languages::GetLanguage loader;
    world.CreateObject("Main Camera")->AddComponent<engine::Camera>().backgroundColor = {
        0.08f, 0.11f, 0.17f, 1};
    RoomManager::offline = true;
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
    play.ButtonCancel->object().SetActive(false);
    play.Title->object().SetActive(false);
    play.time->text.clear();
    play.SetInfoMatchUI(true);
    play.SetAvatar(SamplePlayer(1, "Kestrel", 0, {236, 150, 82, 255}), true);
    play.SetAvatar(SamplePlayer(2, "Nightjar", 1, {82, 130, 236, 255}), true);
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
