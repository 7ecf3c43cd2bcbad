// Joining and leaving rooms, the master client and the notices around them.
#include <gtest/gtest.h>

#include "engine/net/room_client.hpp"
#include "tests/support/lockstep.hpp"

namespace {
using duel::test::Clients;
using duel::test::Lockstep;
using engine::World;
using namespace engine::net;

bool InRoom(Lockstep& net, int client) {
    return net.Get(client, [](World& w) { return RoomClient::Of(w).InRoom(); });
}
// Being outside a room is not enough: the client must also be connected, so that it could ask for
// another room straight away.
bool Ready(Lockstep& net, int client) {
    return net.Get(client, [](World& w) {
        return RoomClient::Of(w).IsConnectedAndReady() && !RoomClient::Of(w).InRoom();
    });
}

TEST(RoomMembership, WhenTheMasterClientGoesTheNextLowestTakesOverWithANotice) {
    // Both ways of going must look the same to those who stay; only the notices of the one who
    // goes differ.
    for (bool disconnects : {false, true}) {
        SCOPED_TRACE(disconnects ? "master disconnects" : "master leaves");
        // A new set of clients for each pass, as the first pass leaves the room without its first
        // player.
        Lockstep net(Clients(3));
        ASSERT_TRUE(net.JoinAll("r"));
        EXPECT_TRUE(net.Get(0, [](World& w) { return RoomClient::Of(w).IsMasterClient(); }));
        // Drops the notices from joining, so that the exact lists below hold only what the
        // departure caused.
        net.ClearNotices();
        net.Run(0, [disconnects](World& w) {
            if (disconnects)
                RoomClient::Of(w).Disconnect();
            else
                RoomClient::Of(w).LeaveRoom();
        });
        net.Step(3);
        // The departure is told before the new master. The numbers are actor numbers, so
        // "MasterSwitched 2" means client 1, the lowest one left.
        for (int i : {1, 2})
            EXPECT_EQ(net.Notices(i),
                      (std::vector<std::string>{"PlayerLeft 1", "MasterSwitched 2"}))
                << "client " << i;
        EXPECT_TRUE(net.Get(1, [](World& w) { return RoomClient::Of(w).IsMasterClient(); }));
        EXPECT_FALSE(net.Get(2, [](World& w) { return RoomClient::Of(w).IsMasterClient(); }));
        EXPECT_EQ(
            net.Get(2, [](World& w) { return RoomClient::Of(w).MasterClient()->ActorNumber(); }),
            2);
        EXPECT_EQ(net.Get(2, [](World& w) { return RoomClient::Of(w).CurrentRoom()->playerCount; }),
                  2);
        // Leaving ends with the connection to the master server again, ready for the next room.
        std::vector<std::string> leaver =
            disconnects ? std::vector<std::string>{"Disconnected 4"}
                        : std::vector<std::string>{"LeftRoom", "ConnectedToMaster"};
        // A disconnected client gets no "LeftRoom" and does not come back to the master server by
        // itself.
        EXPECT_EQ(net.Notices(0), leaver);
    }
}

TEST(RoomMembership, PlayersEnteringAreNoticedAndListedByActorNumber) {
    Lockstep net(Clients(3));
    ASSERT_TRUE(net.JoinAll("r"));
    // The first player is told of those who come after it, in order, but gets no "PlayerEntered"
    // for itself.
    EXPECT_EQ(net.Notices(0), (std::vector<std::string>{"ConnectedToMaster", "JoinedRoom",
                                                        "PlayerEntered 2", "PlayerEntered 3"}));
    // Each entry reads as actor number, colon, nickname, with a star for the local player: client
    // 2 sees itself as "3:client2*".
    auto names = net.Get(2, [](World& w) {
        std::vector<std::string> out;
        for (const Player* p : RoomClient::Of(w).PlayerList())
            out.push_back(std::to_string(p->ActorNumber()) + ":" + p->NickName() +
                          (p->IsLocal() ? "*" : ""));
        return out;
    });
    EXPECT_EQ(names, (std::vector<std::string>{"1:client0", "2:client1", "3:client2*"}));
    EXPECT_EQ(net.Get(2, [](World& w) { return RoomClient::Of(w).PlayerListOthers().size(); }), 2u);
}

TEST(RoomMembership, RefusedRequestsAreNoticedAndLeaveTheClientReady) {
    Lockstep net(Clients(3));
    RoomOptions two;
    two.maxPlayers = 2;
    // JoinAll reports failure because one client stays outside; the other two are in, as the next
    // line makes sure.
    ASSERT_FALSE(net.JoinAll("full", two));  // the third cannot get in
    ASSERT_TRUE(InRoom(net, 0) && InRoom(net, 1) && !InRoom(net, 2));
    // From here the room is closed as well as full, so the random join further down has no room to
    // find.
    net.Run(0, [](World& w) { RoomClient::Of(w).SetRoomOpen(false); });

    struct Case {
        std::function<void(RoomClient&)> request;
        std::string notice;
    } cases[] = {
        {[](RoomClient& c) { c.JoinRoom("nowhere"); }, "JoinRoomFailed 1"},
        {[](RoomClient& c) { c.CreateRoom("full", {}); }, "CreateRoomFailed 4"},
        {[](RoomClient& c) { c.JoinRoom("full"); }, "JoinRoomFailed 3"},  // closed, and full
        {[](RoomClient& c) { c.JoinRandomRoom(); }, "JoinRandomFailed 5"},
    };
    // The same client makes all the requests in turn, so each refusal must leave it ready or the
    // next case would fail too. Exactly one notice is expected for each.
    for (const Case& c : cases) {
        net.ClearNotices();
        net.Run(2, [&](World& w) { c.request(RoomClient::Of(w)); });
        net.Step(3);
        EXPECT_EQ(net.Notices(2), (std::vector<std::string>{c.notice}));
        EXPECT_TRUE(Ready(net, 2)) << c.notice;
    }
}

TEST(RoomMembership, RandomJoinFindsOnlyRoomsItMayJoin) {
    Lockstep net(Clients(2));
    RoomOptions hidden;
    hidden.maxPlayers = 2;
    // The only thing that keeps the first search from finding this room: its properties and player
    // limit match what is asked for.
    hidden.isVisible = false;
    hidden.customRoomProperties = {{"Map", Value(uint8_t{2})}, {"PlayWithFriends", Value(false)}};
    hidden.customRoomPropertiesForLobby = {"Map", "PlayWithFriends"};
    net.Run(0, [&](World& w) { RoomClient::Of(w).CreateRoom("custom", hidden); });
    net.Step(3);
    // The same keys and values as the room's, in another order, so a match must not depend on the
    // order. The number is a uint8_t on both sides.
    Table expected{{"PlayWithFriends", Value(false)}, {"Map", Value(uint8_t{2})}};
    net.Run(1, [&](World& w) { RoomClient::Of(w).JoinRandomRoom(expected, 2); });
    net.Step(3);
    EXPECT_FALSE(InRoom(net, 1));

    // Once listed, the same room is found.
    net.Run(0, [](World& w) { RoomClient::Of(w).SetRoomVisible(true); });
    // Lets the change of visibility reach the room service before the second, otherwise identical
    // search.
    net.Step(2);
    net.Run(1, [&](World& w) { RoomClient::Of(w).JoinRandomRoom(expected, 2); });
    ASSERT_TRUE(net.StepUntil([&] { return InRoom(net, 1); }, 10));
    EXPECT_EQ(net.Get(1, [](World& w) { return RoomClient::Of(w).CurrentRoom()->name; }), "custom");
}

TEST(RoomMembership, CountsOfPlayersComeWithThePing) {
    Lockstep net(Clients(3));
    RoomOptions o;
    net.Run(0, [&](World& w) { RoomClient::Of(w).CreateRoom("a", o); });
    net.Step(70);  // past one ping interval
    // Client 2 has joined no room and still learns the totals: three players connected, one of
    // them in a room, and one room.
    EXPECT_EQ(net.Get(2, [](World& w) { return RoomClient::Of(w).CountOfPlayers(); }), 3);
    EXPECT_EQ(net.Get(2, [](World& w) { return RoomClient::Of(w).CountOfPlayersInRooms(); }), 1);
    EXPECT_EQ(net.Get(2, [](World& w) { return RoomClient::Of(w).CountOfRooms(); }), 1);
}

TEST(RoomMembership, KickedPlayerLeavesTheRoom) {
    Lockstep net(Clients(2));
    ASSERT_TRUE(net.JoinAll("r"));
    // The refusal shows in the return value at once; no step is needed.
    EXPECT_FALSE(
        net.Get(1, [](World& w) { return RoomClient::Of(w).KickPlayer(1); }));  // not master
    net.ClearNotices();
    EXPECT_TRUE(net.Get(0, [](World& w) { return RoomClient::Of(w).KickPlayer(2); }));
    net.Step(3);
    // The kicked player gets the same notices as one who leaves by choice and is back at the
    // master server.
    EXPECT_EQ(net.Notices(1), (std::vector<std::string>{"LeftRoom", "ConnectedToMaster"}));
    // No "MasterSwitched" here, because the master client stayed.
    EXPECT_EQ(net.Notices(0), (std::vector<std::string>{"PlayerLeft 2"}));
}

}  // namespace
