// The per-object state stream: the owner writes at the serialization rate, the
// others read with the send time; lossy links lose state but never calls.
#include <algorithm>

#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/net/room_client.hpp"
#include "tests/support/lockstep.hpp"

namespace {
using duel::test::Clients;
using duel::test::Lockstep;
using engine::Object;
using engine::Vec2;
using engine::World;
using namespace engine::net;

// Streams a counter that grows every frame, then the x scale; readers write down
// what arrived and how old it was.
struct Streamed : engine::Component, StateObserver {
    float counter = 0;
    bool writeGarbage = false;
    std::vector<float> read;
    std::vector<double> ages;
    std::vector<std::string> calls;

    void Awake() override {
        auto& view = *object().GetComponent<NetworkObject>();
        view.Observe(*this);
        view.RegisterRpc("Ping", [this](int32_t n) { calls.push_back(std::to_string(n)); });
    }
    void Update() override { counter += 1; }
    void WriteState(StateWriter& w) override {
        if (writeGarbage) return w.Write(std::string("not a vector"));
        w.Write(Vec2{counter, 0});
        w.Write(-1.f);
    }
    void ReadState(StateReader& r, const MessageInfo& info) override {
        Vec2 position = r.Read<Vec2>();
        float scaleX = r.Read<float>();
        if (r.Failed()) return;
        EXPECT_EQ(scaleX, -1.f);
        read.push_back(position.x);
        ages.push_back(RoomClient::Of(object().world()).ServerTime() - info.sentServerTime);
    }
};
DUEL_REGISTER_TEMPLATE("Test/Streamed", [](Object& o) {
    o.AddComponent<NetworkObject>();
    o.AddComponent<Streamed>();
});

Streamed* Copy(World& w, int id) {
    NetworkObject* view = RoomClient::Of(w).FindView(id);
    return view ? view->object().GetComponent<Streamed>() : nullptr;
}

// Two clients in a room; client 0 owns a streamed object that client 1 has.
int StreamedObject(Lockstep& net) {
    EXPECT_TRUE(net.JoinAll("r"));
    int id = net.Get(0, [](World& w) {
        return RoomClient::Of(w)
            .Instantiate("Test/Streamed", {})
            ->GetComponent<NetworkObject>()
            ->ViewID();
    });
    EXPECT_TRUE(net.StepUntil(
        [&] { return net.Get(1, [id](World& w) { return Copy(w, id) != nullptr; }); }));
    return id;
}

TEST(RoomState, TheOwnerStreamsAtTheSerializationRate) {
    for (int rate : {10, 20}) {
        Lockstep net(Clients(2));
        net.Run(0, [rate](World& w) { RoomClient::Of(w).SetSerializationRate(rate); });
        int id = StreamedObject(net);
        auto reads = [&] {
            return net.Get(1, [id](World& w) { return Copy(w, id)->read.size(); });
        };
        size_t before = reads();
        net.Step(120);  // two seconds
        EXPECT_NEAR(static_cast<double>(reads() - before), 2.0 * rate, 1.0) << "rate " << rate;
        // The owner reads nothing of its own.
        EXPECT_TRUE(net.Get(0, [id](World& w) { return Copy(w, id)->read.empty(); }));
    }
}

TEST(RoomState, TheSendTimeGivesTheReceiverTheMessagesAge) {
    LinkConditions link;
    link.delay = 0.04;  // one way; a state message travels two legs, through the hub
    Lockstep net(Clients(2, link));
    int id = StreamedObject(net);
    net.Step(120);
    std::vector<double> ages = net.Get(1, [id](World& w) { return Copy(w, id)->ages; });
    ASSERT_GT(ages.size(), 10u);
    for (double age : ages)
        EXPECT_NEAR(age, 0.08, 1.0 / 60.0 + 0.005);
}

TEST(RoomState, OnALossyLinkStateMayBeLostButNeverGoesBackWhileCallsAllArrive) {
    LinkConditions link;
    link.delay = 0.03;
    link.jitter = 0.25;  // longer than the stream interval: state messages overtake each other
    link.loss = 0.2;
    Lockstep net(Clients(2, link));
    int id = StreamedObject(net);
    double start = net.Now();
    for (int i = 0; i < 180; ++i) {
        net.Run(0, [id, i](World& w) {
            RoomClient::Of(w).FindView(id)->RPC("Ping", RpcTarget::Others, int32_t{i});
        });
        net.Step();
    }
    net.Step(60);                               // the last calls are up to two legs of jitter late
    double written = (net.Now() - start) * 10;  // at the default rate of 10 per second
    std::vector<float> read = net.Get(1, [id](World& w) { return Copy(w, id)->read; });
    std::vector<std::string> calls = net.Get(1, [id](World& w) { return Copy(w, id)->calls; });
    EXPECT_GT(read.size(), 2u);
    EXPECT_LT(static_cast<double>(read.size()), 0.8 * written);  // lost on either leg
    EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));       // older ones are not read
    std::vector<std::string> expected;
    for (int i = 0; i < 180; ++i)
        expected.push_back(std::to_string(i));
    EXPECT_EQ(calls, expected);
}

TEST(RoomState, StateThatDoesNotFitTheObservedComponentsIsCounted) {
    Lockstep net(Clients(2));
    int id = StreamedObject(net);
    net.Run(0, [id](World& w) { Copy(w, id)->writeGarbage = true; });
    size_t readsBefore = net.Get(1, [id](World& w) { return Copy(w, id)->read.size(); });
    net.Step(30);
    EXPECT_EQ(net.Get(1, [id](World& w) { return Copy(w, id)->read.size(); }), readsBefore);
    EXPECT_GE(net.Get(1, [](World& w) { return RoomClient::Of(w).Stats().badState; }), 4u);
}

}  // namespace
