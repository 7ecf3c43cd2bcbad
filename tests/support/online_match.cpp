/*
 * Sets up autoplay matches over lockstep clients and reads back what each client saw.
 * StartOnlineMatch prepares each client's library and launch options, joins the room, publishes
 * the player properties and then loads the scene. From there the caller steps the net, and
 * ResultOf turns one client's state into a value that can be compared with another's.
 */
#include "tests/support/online_match.hpp"

#include <string>

#include "engine/input/input.hpp"
#include "engine/net/network_object.hpp"
#include "engine/net/room_client.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/match/dev_launch.hpp"
#include "game/match/end_match.hpp"
#include "game/match/network_gp.hpp"
#include "game/server/library.hpp"

namespace duel::test {
using engine::World;
using engine::net::RoomClient;
using engine::net::Value;

// Runs on the client's own thread, through Lockstep::Get. Without a NetworkGP the team and round
// fields keep their defaults, so teamWin stays -1. Health is keyed by view id, not by search
// order, so results of different clients can be compared directly.
MatchResult ResultOf(World& world) {
    MatchResult r;
    if (game::NetworkGP* d = game::NetworkGP::instance) {
        r.teamWin = static_cast<int>(d->teamWin);
        r.green = d->CountGreenWon;
        r.red = d->CountRedWon;
        r.round = d->CountRound;
    }
    r.shown = game::EndMatch::instance && game::EndMatch::instance->Shown();
    for (game::Controller* c : world.FindObjectsOfType<game::Controller>())
        r.health[c->object().GetComponent<engine::net::NetworkObject>()->ViewID()] =
            c->hm->CurrentHealth;
    return r;
}

MatchSetup SweepSetup(uint8_t stage, uint64_t seed) {
    MatchSetup setup;
    setup.stage = stage;
    setup.link.delay = 0.05;
    setup.link.jitter = 0.01;
    setup.seed = seed;
    setup.sameSeed = true;
    setup.characters = {game::Characters::SwordMaster, game::Characters::Shadow};
    return setup;
}

std::unique_ptr<Lockstep> StartOnlineMatch(int players, const MatchSetup& setup) {
    LockstepOptions options = Clients(players, setup.link);
    options.seed = setup.seed;
    options.sameSeed = setup.sameSeed;
    options.setup = [characters = setup.characters](int client, World& world) {
        world.Get<engine::Input>();
        // The reset comes before the choice, which it would otherwise undo. Clients beyond the end
        // of `characters` keep what the reset leaves.
        game::Library::Reset();
        if (client < static_cast<int>(characters.size()))
            game::Library::CurrentCharacter = characters[static_cast<size_t>(client)];
        game::DevLaunch::Current() = {};
        game::DevLaunch::Current().autoplay = true;
    };
    auto net = std::make_unique<Lockstep>(options);
    engine::net::RoomOptions room;
    room.maxPlayers = static_cast<uint8_t>(players);
    room.customRoomProperties = {{"Map", Value(setup.stage)}, {"InGame", Value(int32_t{0})}};
    if (!net->JoinAll("duel", room)) return nullptr;
    for (int i = 0; i < players; ++i)
        net->Run(i, [i](World& world) {
            // Clients 0, 1, 2, 3 get teams 0, 1, 0, 1 and places 1, 1, 2, 2, which makes
            // MyIndexInMatch 1, 3, 2, 4: each team has a block of two.
            int32_t team = i % 2, place = i / 2 + 1;
            RoomClient::Of(world).SetLocalPlayerProperties(
                {{"Team", Value(team)}, {"I", Value(place)}, {"ID", Value(std::to_string(i))}});
            game::Library::MyIndexInMatch = team * 2 + place;
        });
    // Five frames, about 83 ms on the hub's clock, give the properties time to travel before any
    // client loads the scene.
    net->Step(5);
    for (int i = 0; i < players; ++i)
        net->Run(i, [](World& world) { world.LoadScene("Gameplay"); });
    return net;
}

bool StepUntilEveryResultShown(Lockstep& net, int maxFrames) {
    return net.StepUntil(
        [&] {
            for (int i = 0; i < net.Size(); ++i)
                if (!net.Get(i, ResultOf).shown) return false;
            return true;
        },
        maxFrames);
}

}  // namespace duel::test
