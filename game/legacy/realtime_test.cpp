/*
 * Plays a quick match with two clients in lockstep, from the first search to the loaded scene. The
 * first client's search ends in a room of its own, the second client's search must land in that
 * same room, and the full room must then move both to the arena.
 */
#include "game/legacy/realtime.hpp"

#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/net/network_object.hpp"
#include "tests/support/lockstep.hpp"

namespace game {
namespace {
using engine::World;
using engine::net::RoomClient;

constexpr const char* kArena = "Legacy Realtime Arena";
// Stands in for the scene StartGame loads; finding "Arrived" proves that a client got there.
DUEL_REGISTER_SCENE(kArena, [](World& world) { world.CreateObject("Arrived"); });

// Returns the client's Realtime, building the camera at the first call, with its view id set
// before Realtime is added.
Realtime* Quick(World& world) {
    auto* realtime = world.FindObjectOfType<Realtime>();
    if (realtime) return realtime;
    world.BeginBatch();
    engine::Object* eye = world.CreateObject("Main Camera");
    eye->AddComponent<engine::net::NetworkObject>().sceneViewId = Realtime::kViewId;
    realtime = &eye->AddComponent<Realtime>();
    realtime->scene = kArena;
    world.EndBatch();
    return realtime;
}

TEST(RealtimeTest, TwoSearchersMeetInANewRoomAndTheFullRoomStartsTheGameEverywhere) {
    duel::test::Lockstep net(duel::test::Clients(2));
    net.Run(0, [](World& w) { Quick(w)->FindMatch(2); });
    ASSERT_TRUE(net.StepUntil(
        [&] { return net.Get(0, [](World& w) { return RoomClient::Of(w).InRoom(); }); }));
    // Copied out now, to compare with the room the second client ends up in.
    std::string room = net.Get(0, [](World& w) { return RoomClient::Of(w).CurrentRoom()->name; });
    EXPECT_EQ(room.size(), 20u);
    EXPECT_EQ(room.find_first_not_of(Realtime::kRoomAlphabet), std::string::npos);
    EXPECT_EQ(net.Get(0, [](World& w) { return RoomClient::Of(w).CurrentRoom()->maxPlayers; }), 2);

    net.Run(1, [](World& w) { Quick(w)->FindMatch(2); });
    auto arrived = [](World& w) { return w.Find("Arrived") != nullptr; };
    ASSERT_TRUE(net.StepUntil([&] { return net.Get(0, arrived) && net.Get(1, arrived); }));
    EXPECT_EQ(net.Get(1, [](World& w) { return RoomClient::Of(w).CurrentRoom()->name; }), room);
    // Nobody else finds the room once it started.
    EXPECT_FALSE(net.Get(0, [](World& w) { return RoomClient::Of(w).CurrentRoom()->isOpen; }));
    EXPECT_FALSE(net.Get(0, [](World& w) { return RoomClient::Of(w).CurrentRoom()->isVisible; }));
}

}  // namespace
}  // namespace game
