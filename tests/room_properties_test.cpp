// Room and player properties between clients: notices, compare-and-set, and what a
// writer sees while its write travels.
#include <gtest/gtest.h>

#include "engine/net/room_client.hpp"
#include "tests/support/lockstep.hpp"

namespace {
using duel::test::Clients;
using duel::test::Lockstep;
using engine::World;
using namespace engine::net;

// Null comes back both when the client is in no room and when the room lacks the key, so a test
// that expects null has to know the client joined.
Value RoomValue(Lockstep& net, int client, const std::string& key) {
    return net.Get(client, [&](World& w) {
        const RoomInfo* room = RoomClient::Of(w).CurrentRoom();
        return room ? room->Get(key) : Value();
    });
}

RoomOptions WithInGame() {
    RoomOptions o;
    o.maxPlayers = 2;
    o.customRoomProperties = {{"InGame", Value(0)}};
    return o;
}

TEST(RoomProperties, TwoClientsAddingByCompareAndSetInTheSameFrameEndAtTwo) {
    Lockstep net(Clients(2));
    ASSERT_TRUE(net.JoinAll("r", WithInGame()));
    // -1 marks a client whose add has not been applied. A refusal leaves it at -1, so the wait
    // below times out instead of passing on a half-finished run.
    std::vector<int32_t> written(2, -1);
    // No Step comes between the two calls, so both adds start from InGame 0 and both aim for 1.
    // Only one can match; the other has to start again from 1 and write 2.
    for (int i = 0; i < 2; ++i)
        net.Run(i, [&written, i](World& w) {
            RoomClient::Of(w).AddToRoomProperty("InGame", 1,
                                                [&written, i](bool applied, int32_t value) {
                                                    if (applied)
                                                        written[static_cast<size_t>(i)] = value;
                                                });
        });
    ASSERT_TRUE(net.StepUntil([&] { return written[0] > 0 && written[1] > 0; }));
    // The callbacks speak for the writers only. The extra steps give client 0 time to hear of
    // client 1's later write before both copies are compared.
    net.Step(2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(RoomValue(net, i, "InGame"), Value(2)) << "client " << i;
    // The hub took client 0's write first; client 1 retried on top of it.
    EXPECT_EQ(written, (std::vector<int32_t>{1, 2}));
}

TEST(RoomProperties, AWrongExpectationIsRefusedAndChangesNothing) {
    Lockstep net(Clients(2));
    ASSERT_TRUE(net.JoinAll("r", WithInGame()));
    std::optional<bool> result;
    net.Run(1, [&](World& w) {
        // The room holds 0, so an expectation of 5 fails whatever order messages arrive in.
        Table expected{{"InGame", Value(5)}};
        RoomClient::Of(w).SetRoomProperties({{"InGame", Value(6)}}, &expected,
                                            [&](bool applied) { result = applied; });
    });
    // Not applied before the hub says so.
    EXPECT_EQ(RoomValue(net, 1, "InGame"), Value(0));
    // The optional keeps "no answer yet" apart from "refused"; a plain false could not tell the
    // two apart.
    ASSERT_TRUE(net.StepUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    net.Step(2);
    EXPECT_EQ(RoomValue(net, 0, "InGame"), Value(0));
    EXPECT_EQ(RoomValue(net, 1, "InGame"), Value(0));
}

TEST(RoomProperties, ChangesAreNoticedOnEveryClientWithOnlyTheChangedKeys) {
    Lockstep net(Clients(3));
    RoomOptions options;
    options.customRoomProperties = {{"InGame", Value(0)}};
    ASSERT_TRUE(net.JoinAll("r", options));
    net.ClearNotices();
    net.Run(0, [](World& w) {
        auto& client = RoomClient::Of(w);
        // Both keys are written, but InGame already holds 0, so only Map may appear in the notice
        // expected below.
        client.SetRoomProperties(
            {{"Map", Value(uint8_t{3})}, {"InGame", Value(0)}});  // InGame unchanged
        client.SetPlayerProperties(2, {{"Team", Value(1)}, {"I", Value(1)}});
        // The writer sees its write at once; its notice comes with the next room step.
        EXPECT_EQ(client.CurrentRoom()->Get("Map"), Value(uint8_t{3}));
    });
    EXPECT_TRUE(net.Notices(0).empty()) << testing::PrintToString(net.Notices(0));
    net.Step(3);
    // The writer is held to the same list as the others. The keys come out as I, Team although
    // they were written Team, I, and the uint8_t 3 prints as 3b.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(net.Notices(i),
                  (std::vector<std::string>{"RoomProps Map=3b", "PlayerProps 2 I=1,Team=1"}))
            << "client " << i;

    // A null value removes the key, and is noticed as such.
    net.ClearNotices();
    net.Run(2, [](World& w) { RoomClient::Of(w).SetRoomProperties({{"Map", Value()}}); });
    net.Step(3);
    EXPECT_EQ(net.Notices(0), (std::vector<std::string>{"RoomProps Map=null"}));
    EXPECT_TRUE(RoomValue(net, 0, "Map").IsNull());
    // A missing key also reads as null, so the key is counted in the table itself to show that it
    // is gone and not stored with a null value.
    EXPECT_EQ(net.Get(1,
                      [](World& w) {
                          return RoomClient::Of(w).CurrentRoom()->CustomProperties().count("Map");
                      }),
              0u);
}

TEST(RoomProperties, SimultaneousPlainWritesEndTheSameOnEveryClient) {
    Lockstep net(Clients(2));
    ASSERT_TRUE(net.JoinAll("r"));
    // Client 0 writes 0 and client 1 writes 1. A writer sees its own value at first, so client 0
    // ends at 1 only if the hub's order replaces its local value.
    for (int i = 0; i < 2; ++i)
        net.Run(i, [i](World& w) {
            RoomClient::Of(w).SetRoomProperties({{"Stage", Value(int32_t{i})}});
        });
    net.Step(4);
    // The hub's last write wins everywhere, the first writer included.
    EXPECT_EQ(RoomValue(net, 0, "Stage"), Value(1));
    EXPECT_EQ(RoomValue(net, 1, "Stage"), Value(1));
}

TEST(RoomProperties, AWriteTheHubRefusesIsUndoneOnTheWriter) {
    Lockstep net(Clients(2));
    ASSERT_TRUE(net.JoinAll("r"));
    net.ClearNotices();
    // Within a frame, but more than a room may hold.
    Value blob(std::vector<uint8_t>(200 * 1024, 7));
    // 200 * 1024 is the 204800 in the notice expected below.
    net.Run(0, [&](World& w) { RoomClient::Of(w).SetRoomProperties({{"Avatar", blob}}); });
    EXPECT_EQ(RoomValue(net, 0, "Avatar"), blob);
    net.Step(4);
    EXPECT_TRUE(RoomValue(net, 0, "Avatar").IsNull());
    EXPECT_TRUE(RoomValue(net, 1, "Avatar").IsNull());
    // The writer is told twice, once for its own early write and once for the undo. Client 1 hears
    // nothing, because a refused write is not passed on.
    EXPECT_EQ(net.Notices(0), (std::vector<std::string>{"RoomProps Avatar=bytes[204800]",
                                                        "RoomProps Avatar=null"}));
    EXPECT_TRUE(net.Notices(1).empty());
}

TEST(RoomProperties, PlayerPropertiesSetBeforeJoiningTravelWithTheJoin) {
    Lockstep net(Clients(2));
    // This runs before JoinAll, while there is no room to send the property to. Client 1 then
    // joins second and becomes player 2, the number client 0 looks up.
    net.Run(1, [](World& w) {
        RoomClient::Of(w).SetLocalPlayerProperties({{"ID", Value("u42")}});
    });
    ASSERT_TRUE(net.JoinAll("r"));
    EXPECT_EQ(net.Get(0, [](World& w) { return RoomClient::Of(w).FindPlayer(2)->Get("ID"); }),
              Value("u42"));
    EXPECT_EQ(net.Get(1, [](World& w) { return RoomClient::Of(w).LocalPlayer().Get("ID"); }),
              Value("u42"));
}

}  // namespace
