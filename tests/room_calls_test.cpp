// Remote calls between clients of one room, through the in-process hub in lockstep.
#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/net/room_client.hpp"
#include "tests/support/lockstep.hpp"

namespace {
using duel::test::Clients;
using duel::test::Lockstep;
using engine::Object;
using engine::World;
using namespace engine::net;

// Writes down every call it runs, with who sent it.
struct CallLog : engine::Component {
    // A "Sum" call adds an entry here but none to senders, so the two lists match index by index
    // only while "Note" alone is called.
    std::vector<std::string> calls;
    std::vector<int> senders;
    // The view is dereferenced without a test, so the object must carry a NetworkObject beside
    // this component.
    void Awake() override {
        auto& view = *object().GetComponent<NetworkObject>();
        // The trailing MessageInfo is filled in on delivery and is not an argument of the caller:
        // the tests send "Note" with one string.
        view.RegisterRpc("Note", [this](std::string text, const MessageInfo& info) {
            calls.push_back(text);
            senders.push_back(info.sender);
        });
        // Argument types must match exactly and are not converted: a float sent for the int32_t
        // drops the call. 3 and 0.5f are logged as "Sum " followed by std::to_string(3.5f).
        view.RegisterRpc(
            "Sum", [this](int32_t a, float b) { calls.push_back("Sum " + std::to_string(a + b)); });
    }
};
DUEL_REGISTER_TEMPLATE("Test/Caller", [](Object& o) {
    o.AddComponent<NetworkObject>();
    o.AddComponent<CallLog>();
});

// Gives null while the client has no object with this id, which CreateCaller uses to wait for its
// arrival.
CallLog* LogOf(World& w, int viewId) {
    NetworkObject* view = RoomClient::Of(w).FindView(viewId);
    return view ? view->object().GetComponent<CallLog>() : nullptr;
}
// Returns a copy of the log. An empty result can also mean that the object is not there yet, so a
// test that expects no calls must first know that the object exists.
std::vector<std::string> Calls(Lockstep& net, int client, int viewId) {
    return net.Get(client, [viewId](World& w) {
        CallLog* log = LogOf(w, viewId);
        return log ? log->calls : std::vector<std::string>{};
    });
}
// Creates the caller object on client 0 and waits until every client in the room has it.
int CreateCaller(Lockstep& net) {
    // The new object is used at once, so client 0 must already be in a room.
    int id = net.Get(0, [](World& w) {
        return RoomClient::Of(w)
            .Instantiate("Test/Caller", {})
            ->GetComponent<NetworkObject>()
            ->ViewID();
    });
    bool everywhere = net.StepUntil([&] {
        // A client outside the room counts as done. Without that, the wait could not succeed in
        // the test where client 1 joins only after the calls were made.
        for (int i = 0; i < net.Size(); ++i)
            if (!net.Get(i, [id](World& w) { return !RoomClient::Of(w).InRoom() || LogOf(w, id); }))
                return false;
        return true;
    });
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns the id.
    EXPECT_TRUE(everywhere);
    return id;
}
// The client must already have the object, since the view is used unchecked. The text goes out as
// a std::string, the type "Note" is registered with.
void Call(Lockstep& net, int client, int viewId, RpcTarget target, const std::string& text) {
    net.Run(client,
            [&](World& w) { RoomClient::Of(w).FindView(viewId)->RPC("Note", target, text); });
}

TEST(RoomCalls, BufferedCallsReachAPlayerWhoJoinsLater) {
    Lockstep net(Clients(2));
    // Only client 0 enters here, not JoinAll, so that client 1 is still outside when the calls are
    // made.
    net.Run(0, [](World& w) { RoomClient::Of(w).CreateRoom("r", {}); });
    ASSERT_TRUE(net.StepUntil(
        [&] { return net.Get(0, [](World& w) { return RoomClient::Of(w).InRoom(); }); }));
    int id = CreateCaller(net);
    EXPECT_EQ(id, 1001);  // actor 1, first object

    // The four calls differ in whether they are kept for later joiners and whether they run on the
    // sender. Their order matters, as the expected lists below follow it.
    Call(net, 0, id, RpcTarget::AllBuffered, "kept");
    Call(net, 0, id, RpcTarget::All, "not buffered");
    Call(net, 0, id, RpcTarget::OthersBuffered, "kept for others");
    Call(net, 0, id, RpcTarget::AllBufferedViaServer, "through the server");
    // A plain call to all has run on the sender at once; the one through the server has not.
    EXPECT_EQ(Calls(net, 0, id), (std::vector<std::string>{"kept", "not buffered"}));
    net.Step(5);
    // "kept for others" is missing here because its target leaves out the sender, even after the
    // steps.
    EXPECT_EQ(Calls(net, 0, id),
              (std::vector<std::string>{"kept", "not buffered", "through the server"}));

    net.Run(1, [](World& w) { RoomClient::Of(w).JoinRoom("r"); });
    ASSERT_TRUE(net.StepUntil([&] { return Calls(net, 1, id).size() == 3; }));
    // Of the four calls, only "not buffered" is lost to the late joiner; the other three come in
    // the order they were sent, including the one that client 0 never ran itself.
    EXPECT_EQ(Calls(net, 1, id),
              (std::vector<std::string>{"kept", "kept for others", "through the server"}));
    // Replayed calls still name actor 1, who made them, as their sender.
    EXPECT_EQ(net.Get(1, [id](World& w) { return LogOf(w, id)->senders; }),
              (std::vector<int>{1, 1, 1}));
}

TEST(RoomCalls, CallsThroughTheServerArriveInTheSameOrderOnEveryClient) {
    // Links of different speeds: the hub's order differs from any one sender's order.
    LinkConditions link;
    // In seconds. The jitter is larger than the delay, so calls made in the same step can take
    // clearly different times.
    link.delay = 0.03;
    link.jitter = 0.04;
    Lockstep net(Clients(3, link));
    ASSERT_TRUE(net.JoinAll("r"));
    int id = CreateCaller(net);

    const int kRounds = 10;
    // Ten rounds from three clients make 30 calls, named by client and round, such as "c2-7", so
    // each entry in the logs is unique.
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < net.Size(); ++i)
            Call(net, i, id, RpcTarget::AllViaServer,
                 "c" + std::to_string(i) + "-" + std::to_string(round));
        net.Step();
    }
    size_t expected = static_cast<size_t>(kRounds * net.Size());
    // The wait ends once every log holds at least 30 calls; the size check after it then fails if
    // client 0 got more than that.
    ASSERT_TRUE(net.StepUntil([&] {
        for (int i = 0; i < net.Size(); ++i)
            if (Calls(net, i, id).size() < expected) return false;
        return true;
    }));
    // No particular order is expected, since jitter decides it. Client 0's log only serves as the
    // one the others must equal.
    std::vector<std::string> first = Calls(net, 0, id);
    EXPECT_EQ(first.size(), expected);
    for (int i = 1; i < net.Size(); ++i)
        EXPECT_EQ(Calls(net, i, id), first) << "client " << i;
}

TEST(RoomCalls, CallToOnePlayerReachesOnlyThatPlayer) {
    Lockstep net(Clients(3));
    ASSERT_TRUE(net.JoinAll("r"));
    int id = CreateCaller(net);
    // RpcTo takes an actor number, not a client index: after JoinAll, client 2 is actor 3.
    net.Run(0, [id](World& w) {
        RoomClient::Of(w).FindView(id)->RpcTo("Note", 3, std::string("to three"));
    });
    net.Run(1, [id](World& w) {
        RoomClient::Of(w).FindView(id)->RpcTo("Note", 2, std::string("to myself"));
    });
    EXPECT_EQ(Calls(net, 1, id), (std::vector<std::string>{"to myself"}));  // at once
    // The steps give a second copy time to arrive, so the check on client 1 also shows that its
    // call to itself ran just once.
    net.Step(5);
    EXPECT_TRUE(Calls(net, 0, id).empty());
    EXPECT_EQ(Calls(net, 1, id), (std::vector<std::string>{"to myself"}));
    EXPECT_EQ(Calls(net, 2, id), (std::vector<std::string>{"to three"}));
}

TEST(RoomCalls, CallsWithWrongArgumentsOrUnknownMethodsAreDroppedAndCounted) {
    Lockstep net(Clients(2));
    ASSERT_TRUE(net.JoinAll("r"));
    int id = CreateCaller(net);
    // All calls go to Others, so they are checked on client 1, the receiver. The valid one comes
    // last to show that the dropped ones do not stop those after them.
    net.Run(0, [id](World& w) {
        NetworkObject& view = *RoomClient::Of(w).FindView(id);
        view.RPC("Note", RpcTarget::Others, 5);                    // wrong type
        view.RPC("Note", RpcTarget::Others, std::string("a"), 1);  // one too many
        view.RPC("Sum", RpcTarget::Others, 1);                     // one too few
        view.RPC("Sum", RpcTarget::Others, 1.f, 2.f);              // float for an int
        view.RPC("Nope", RpcTarget::Others);                       // not registered
        view.RPC("Sum", RpcTarget::Others, int32_t{3}, 0.5f);      // fine
    });
    net.Step(5);
    EXPECT_EQ(Calls(net, 1, id), (std::vector<std::string>{"Sum " + std::to_string(3.5f)}));
    ClientStats stats = net.Get(1, [](World& w) { return RoomClient::Of(w).Stats(); });
    // The four calls with wrong arguments and the one with an unregistered name are counted apart;
    // the valid "Sum" adds to neither.
    EXPECT_EQ(stats.badArguments, 4u);
    EXPECT_EQ(stats.unknownMethod, 1u);
}

}  // namespace
