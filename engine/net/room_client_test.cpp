/*
 * Tests the room client's connection handling and its refusal of untimely requests against an
 * in-process hub. Add starts a client's connection, and nothing completes until Frames has run the
 * worlds and moved the hub's clock. A recorder registered with each client collects the connect
 * and disconnect callbacks, which the tests compare with the client's own state. Time passes for
 * the hub only through Advance, so the results don't depend on the speed of the machine.
 */
#include "engine/net/room_client.hpp"

#include <gtest/gtest.h>

#include "engine/net/in_process_hub.hpp"

namespace engine::net {
namespace {

struct Recorder : RoomCallbacks {
    std::vector<DisconnectCause> disconnects;
    int connected = 0;
    void OnConnectedToMaster() override { ++connected; }
    void OnDisconnected(DisconnectCause cause) override { disconnects.push_back(cause); }
};

// Clients on one thread around an in-process hub on a clock the test moves.
class ClientFixture : public testing::Test {
protected:
    static InProcessOptions Options() {
        InProcessOptions o;
        o.manualClock = true;
        return o;
    }
    struct Client {
        World world;
        Recorder recorder;
        RoomClient& client() { return RoomClient::Of(world); }
    };
    Client& Add(LinkConditions link = {}) {
        // Held by pointer so that the returned reference and the registered recorder stay put when
        // the vector grows.
        auto& c = *clients_.emplace_back(std::make_unique<Client>());
        c.client().AddCallbackTarget(&c.recorder);
        c.client().SetSendRate(60);
        c.client().Connect(hub_->Connect(link), "v1");
        return c;
    }
    // Clients run first and the hub's clock moves after them, so a step ends with the hub 1/60 s
    // further on.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            for (auto& c : clients_)
                c->world.Frame(1.f / 60.f);
            hub_->Advance(1.0 / 60.0);
        }
    }

    // Declared before the clients, so it is destroyed after them.
    std::unique_ptr<InProcessHub> hub_ = std::make_unique<InProcessHub>(Options());
    std::vector<std::unique_ptr<Client>> clients_;
};

TEST_F(ClientFixture, OverTheUserLimitTheClientIsDisconnectedWithCause32757) {
    InProcessOptions o = Options();
    o.hub.maxUsers = 1;
    // Replaced before any client is added, as a connected one would be tied to the old hub.
    hub_ = std::make_unique<InProcessHub>(o);
    Client& first = Add();
    Client& second = Add();
    Frames(5);
    EXPECT_EQ(first.recorder.connected, 1);
    EXPECT_TRUE(first.recorder.disconnects.empty());
    EXPECT_EQ(second.recorder.connected, 0);
    ASSERT_EQ(second.recorder.disconnects.size(), 1u);
    EXPECT_EQ(second.recorder.disconnects[0], DisconnectCause::MaxUsers);
    EXPECT_EQ(static_cast<int>(DisconnectCause::MaxUsers), 32757);
    EXPECT_FALSE(second.client().IsConnected());
}

TEST_F(ClientFixture, ServerClockAndPingFollowTheLink) {
    LinkConditions slow;
    slow.delay = 0.045;
    // Sets the hub's clock well ahead, so a client that merely counted from its own start would
    // miss it by about 30 s.
    hub_->Advance(30.0);  // the hub has been up a while
    Client& c = Add(slow);
    Frames(90);
    ASSERT_TRUE(c.client().IsConnectedAndReady());
    // Two legs of 45 ms, each rounded up to whole frames (3 of 16.7 ms) by the frame loop.
    EXPECT_NEAR(c.client().Ping(), 100, 20);
    EXPECT_NEAR(c.client().ServerTime(), hub_->Now(), 0.02);
}

TEST_F(ClientFixture, RequestsThatCannotBeMadeNowAreRefused) {
    Client& c = Add();
    RoomClient& client = c.client();
    EXPECT_FALSE(client.CreateRoom("r", {}));  // still connecting
    Frames(3);
    EXPECT_FALSE(client.LeaveRoom());
    EXPECT_FALSE(client.SetRoomProperties({{"k", Value(1)}}));
    EXPECT_EQ(client.Instantiate("Anything", {}), nullptr);
    ASSERT_TRUE(client.CreateRoom("r", {}));
    // No frame has run since CreateRoom; the state it set is enough to refuse this.
    EXPECT_FALSE(client.JoinRoom("other"));  // already joining
    Frames(3);
    EXPECT_TRUE(client.InRoom());
    EXPECT_FALSE(client.JoinRandomRoom());
    EXPECT_EQ(client.Instantiate("No/Such/Template", {}), nullptr);
}

TEST_F(ClientFixture, DisconnectEndsTheRoomAndAllowsANewConnection) {
    Client& c = Add();
    Frames(3);
    c.client().CreateRoom("r", {});
    Frames(3);
    ASSERT_TRUE(c.client().InRoom());
    c.client().Disconnect();
    EXPECT_FALSE(c.client().InRoom());
    // Checked without running a frame: Disconnect itself must have reported the cause, and only
    // once.
    EXPECT_EQ(c.recorder.disconnects,
              (std::vector<DisconnectCause>{DisconnectCause::ClientDisconnect}));
    // Gives the hub time to notice the departure and drop the empty room.
    Frames(2);
    hub_->Inspect([](const Hub& h) { EXPECT_EQ(h.RoomCount(), 0u); });

    ASSERT_TRUE(c.client().Connect(hub_->Connect(), "v1"));
    Frames(3);
    EXPECT_TRUE(c.client().IsConnectedAndReady());
}

}  // namespace
}  // namespace engine::net
