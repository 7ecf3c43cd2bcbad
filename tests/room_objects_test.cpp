// Networked objects: creation from templates on every client, ownership, the
// refuseOwner flag, destruction and clean-up of a leaver's objects, scene loading.
#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/net/room_client.hpp"
#include "tests/support/lockstep.hpp"

namespace {
using duel::test::Clients;
using duel::test::Lockstep;
using engine::Object;
using engine::Vec3;
using engine::World;
using namespace engine::net;

// What a component of a created object sees when it wakes up, and the calls it gets.
struct Probe : engine::Component {
    // Taken in Awake and not changed later, so the tests can tell what was known at that moment
    // from what was set afterwards.
    int idAtAwake = 0;
    bool mineAtAwake = false;
    std::vector<std::string> calls;
    void Awake() override {
        auto& view = *object().GetComponent<NetworkObject>();
        idAtAwake = view.ViewID();
        mineAtAwake = view.IsMine();
        // The scene name is read when the call runs, so an entry such as "Test/Match:go" tells
        // which scene was active then.
        view.RegisterRpc("Mark", [this](std::string text) {
            calls.push_back(object().world().ActiveSceneName() + ":" + text);
        });
    }
};
DUEL_REGISTER_TEMPLATE("Test/Body", [](Object& o) {
    o.AddComponent<NetworkObject>();
    o.AddComponent<Probe>();
});
// Two scenes that each hold a scene object with network id 1.
void SceneWithProbe(World& w) {
    // Each client builds this object for itself when it loads the scene; it is not sent through
    // the room. Both scenes use the same id, so an id alone does not tell which scene's object a
    // call reached.
    Object* o = w.CreateObject("Director");
    o->AddComponent<NetworkObject>().sceneViewId =
        1;  // a scene builder's fields are set before Awake
    o->AddComponent<Probe>();
}
DUEL_REGISTER_SCENE("Test/Menu", SceneWithProbe);
DUEL_REGISTER_SCENE("Test/Match", SceneWithProbe);

// Null when this client has no object with the id; Exists relies on that.
Object* Find(World& w, int viewId) {
    NetworkObject* view = RoomClient::Of(w).FindView(viewId);
    return view ? &view->object() : nullptr;
}
bool Exists(Lockstep& net, int client, int viewId) {
    return net.Get(client, [viewId](World& w) { return Find(w, viewId) != nullptr; });
}
// Returns 0 when nothing was created. The ids the tests see are 1001 and 2001, so 0 cannot be
// mistaken for one of them.
int Create(Lockstep& net, int client, const std::string& path = "Test/Body") {
    return net.Get(client, [&](World& w) {
        // Position (1, 2, 0), rotation 30, group 3 and the data "hello" are the values the
        // creation test expects on every client; change them together.
        Object* o = RoomClient::Of(w).Instantiate(path, {1, 2, 0}, 30, 3, {Value("hello")});
        return o ? o->GetComponent<NetworkObject>()->ViewID() : 0;
    });
}

TEST(RoomObjects, CreationReachesEveryClientAndLaterJoinersWithItsIdOwnerAndData) {
    Lockstep net(Clients(3));
    // The clients join one by one, with steps between, so that client 0 is sure to be actor 1 and
    // client 1 to be actor 2. The expected ids depend on it.
    net.Run(0, [](World& w) { RoomClient::Of(w).CreateRoom("r", {}); });
    net.Step(3);
    net.Run(1, [](World& w) { RoomClient::Of(w).JoinRoom("r"); });
    net.Step(3);
    // Ids are the creator's actor number times 1000 plus a count of its own: actor 1 gets 1001 and
    // actor 2 gets 2001, so two clients can create at the same time without a clash.
    int first = Create(net, 0), second = Create(net, 1);
    EXPECT_EQ(first, 1001);
    EXPECT_EQ(second, 2001);
    // Client 2 comes after both objects were made, so it can only get them from what the room
    // kept.
    net.Run(2, [](World& w) { RoomClient::Of(w).JoinRoom("r"); });
    ASSERT_TRUE(net.StepUntil([&] { return Exists(net, 2, first) && Exists(net, 2, second); }));
    net.Step(2);

    // The creator, the client that was present and the late joiner must all hold the same object;
    // only IsMine differs between them.
    for (int client = 0; client < 3; ++client) {
        SCOPED_TRACE("client " + std::to_string(client));
        net.Run(client, [&](World& w) {
            Object* o = Find(w, first);
            ASSERT_NE(o, nullptr);
            auto& view = *o->GetComponent<NetworkObject>();
            EXPECT_EQ(o->transform().Position(), (Vec3{1, 2, 0}));
            EXPECT_FLOAT_EQ(o->transform().Rotation(), 30);
            EXPECT_EQ(view.Group(), 3);
            EXPECT_EQ(view.InstantiationData(), (ValueArray{Value("hello")}));
            EXPECT_EQ(view.OwnerActorNr(), 1);
            EXPECT_EQ(view.IsMine(), client == 0);
            // Id and ownership are known before the object's components wake up.
            EXPECT_EQ(o->GetComponent<Probe>()->idAtAwake, first);
            EXPECT_EQ(o->GetComponent<Probe>()->mineAtAwake, client == 0);
        });
    }
}

TEST(RoomObjects, AnObjectMarkedRefuseOwnerIsNotOwnedOnItsCreator) {
    Lockstep net(Clients(2));
    ASSERT_TRUE(net.JoinAll("r"));
    // Two objects from the same creator, of which only the second is marked, so the first shows
    // what happens without the flag.
    int own = Create(net, 0), bot = Create(net, 0);
    // The flag is set on client 0's copy alone. Client 1 did not create the object and so does not
    // own it either way.
    net.Run(0, [bot](World& w) { RoomClient::Of(w).FindView(bot)->refuseOwner = true; });
    ASSERT_TRUE(net.StepUntil([&] { return Exists(net, 1, bot); }));
    net.Run(0, [&](World& w) {
        EXPECT_TRUE(RoomClient::Of(w).FindView(own)->IsMine());
        EXPECT_FALSE(RoomClient::Of(w).FindView(bot)->IsMine());
        // The flag takes away ownership but not the record of who created the object.
        EXPECT_EQ(RoomClient::Of(w).FindView(bot)->CreatorActorNr(), 1);
    });
    EXPECT_FALSE(net.Get(1, [bot](World& w) { return RoomClient::Of(w).FindView(bot)->IsMine(); }));
}

TEST(RoomObjects, ALeaversObjectsAreRemovedUnlessAutomaticCleanUpIsOff) {
    for (bool cleanUp : {true, false}) {
        SCOPED_TRACE(cleanUp ? "clean-up on" : "clean-up off");
        Lockstep net(Clients(3));
        // Set before any room exists, on the client that joins first, so that the room is made
        // with this setting.
        net.Run(0, [cleanUp](World& w) { RoomClient::Of(w).SetAutoCleanUpPlayerObjects(cleanUp); });
        ASSERT_TRUE(net.JoinAll("r"));
        // Client 1 creates the object and later leaves. It is not the master client, so no change
        // of master mixes into the result.
        int id = Create(net, 1);
        ASSERT_TRUE(net.StepUntil([&] { return Exists(net, 0, id) && Exists(net, 2, id); }));

        net.Run(1, [](World& w) { RoomClient::Of(w).LeaveRoom(); });
        net.Step(4);
        // With clean-up on the object is gone from both who stayed; with it off both still have
        // it.
        EXPECT_EQ(Exists(net, 0, id), !cleanUp);
        EXPECT_EQ(Exists(net, 2, id), !cleanUp);
        // The leaver itself keeps no copies of room objects.
        EXPECT_FALSE(Exists(net, 1, id));
        // And a later joiner finds what the room kept.
        net.Run(1, [](World& w) { RoomClient::Of(w).JoinRoom("r"); });
        net.Step(4);
        // The same client comes back, and finds the object only if the room kept it.
        EXPECT_EQ(Exists(net, 1, id), !cleanUp);
        // Coming back does not restore ownership: the former creator now sees its old object as
        // not its own.
        if (!cleanUp) {
            EXPECT_FALSE(
                net.Get(1, [id](World& w) { return RoomClient::Of(w).FindView(id)->IsMine(); }));
        }
    }
}

TEST(RoomObjects, OwnerOrMasterDestroysEverywhereOthersMayNot) {
    Lockstep net(Clients(3));
    ASSERT_TRUE(net.JoinAll("r"));
    // All three belong to client 1, which is not the master client. That makes client 0 master
    // without being owner, and client 2 neither.
    int byOwner = Create(net, 1), byMaster = Create(net, 1), untouchable = Create(net, 1);
    ASSERT_TRUE(net.StepUntil([&] { return Exists(net, 2, untouchable); }));
    // The refusal is returned at once, and the check after the steps shows that the object stayed
    // on every client.
    EXPECT_FALSE(
        net.Get(2, [&](World& w) { return RoomClient::Of(w).Destroy(Find(w, untouchable)); }));
    // Owner and master client each destroy a different object, so each right is shown by itself.
    EXPECT_TRUE(net.Get(1, [&](World& w) { return RoomClient::Of(w).Destroy(Find(w, byOwner)); }));
    EXPECT_TRUE(net.Get(0, [&](World& w) { return RoomClient::Of(w).Destroy(Find(w, byMaster)); }));
    net.Step(3);
    for (int client = 0; client < 3; ++client) {
        EXPECT_FALSE(Exists(net, client, byOwner));
        EXPECT_FALSE(Exists(net, client, byMaster));
        EXPECT_TRUE(Exists(net, client, untouchable));
    }
    // The master client clears the room: every created object goes, also for later joiners.
    EXPECT_TRUE(net.Get(0, [](World& w) { return RoomClient::Of(w).DestroyAll(); }));
    net.Step(3);
    for (int client = 0; client < 3; ++client)
        EXPECT_FALSE(Exists(net, client, untouchable));
}

TEST(RoomObjects, TheMasterClientsSceneLoadIsFollowedByEveryClientAndLaterJoiners) {
    Lockstep net(Clients(3));
    for (int i = 0; i < 3; ++i)
        net.Run(i, [](World& w) {
            // Switched on before anyone joins, so that clients 1 and 2 follow the room's scene
            // from the moment they enter.
            RoomClient::Of(w).SetAutomaticallySyncScene(true);
            w.LoadScene("Test/Menu");
        });
    net.Run(0, [](World& w) { RoomClient::Of(w).CreateRoom("r", {}); });
    net.Step(3);
    net.Run(1, [](World& w) { RoomClient::Of(w).JoinRoom("r"); });
    net.Step(3);

    // The scene's call right after the load must reach the new scene's object on
    // the others as well, not the one about to be destroyed.
    net.Run(0, [](World& w) {
        // The load and the call are made in one go, with no step between them. The buffered target
        // also keeps the call for client 2, who joins later.
        RoomClient::Of(w).LoadLevel("Test/Match");
        RoomClient::Of(w).FindView(1)->RPC("Mark", RpcTarget::AllBufferedViaServer,
                                           std::string("go"));
    });
    net.Step(4);
    auto scene = [&](int client) {
        return net.Get(client, [](World& w) { return w.ActiveSceneName(); });
    };
    // An empty list stands for a missing view as well, so a client whose scene object is not there
    // fails the comparison rather than crashing.
    auto calls = [&](int client) {
        return net.Get(client, [](World& w) {
            NetworkObject* view = RoomClient::Of(w).FindView(1);
            return view ? view->object().GetComponent<Probe>()->calls : std::vector<std::string>{};
        });
    };
    EXPECT_EQ(scene(0), "Test/Match");
    EXPECT_EQ(scene(1), "Test/Match");
    // Exactly one entry, and with the new scene's name: the call was neither lost with the old
    // object nor run twice.
    EXPECT_EQ(calls(1), (std::vector<std::string>{"Test/Match:go"}));

    net.Run(2, [](World& w) { RoomClient::Of(w).JoinRoom("r"); });
    net.Step(4);
    // The late joiner was still in "Test/Menu" when it entered. Its log shows that it changed
    // scene before the kept call ran.
    EXPECT_EQ(scene(2), "Test/Match");
    EXPECT_EQ(calls(2), (std::vector<std::string>{"Test/Match:go"}));

    // A client that is not the master client loads only for itself.
    net.Run(1, [](World& w) { RoomClient::Of(w).LoadLevel("Test/Menu"); });
    net.Step(3);
    // Client 1's own load does not move the master client, and the room does not pull client 1
    // back within these steps.
    EXPECT_EQ(scene(0), "Test/Match");
    EXPECT_EQ(scene(1), "Test/Menu");
}

}  // namespace
