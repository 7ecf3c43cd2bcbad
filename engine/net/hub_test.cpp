/*
 * Drives a Hub with encoded messages from fake peers and checks the payloads each peer is sent,
 * the drop counters and the room views. A message goes through Hub::Receive and its answers land
 * in FakePeer::got before the call returns, so a test can look straight after sending. Inboxes and
 * counters add up over a test: clear the inboxes, or compare with an earlier count, before
 * checking a single step. Time is a plain number that a test sets. Tests that need other limits
 * build their own hub and must feed it directly, because the fixture's helpers reach only the
 * fixture's hub.
 */
#include "engine/net/hub.hpp"

#include <deque>

#include <gtest/gtest.h>

namespace engine::net {
namespace {

// The hub's side seen from raw peers: what each one was sent, decoded on demand.
struct FakePeer : HubPeer {
    // Still encoded and in order of delivery, with reliable, unreliable and catch-up payloads
    // mixed, so order can be checked across all of them.
    std::vector<Bytes> got;
    size_t catchUps = 0;  // how many of `got` came as a joiner's catch-up
    // Only noted: the hub goes on knowing the peer until a test calls Disconnect.
    bool closeAsked = false;
    PeerId id = 0;

    void Deliver(const Bytes& payload, bool) override { got.push_back(payload); }
    // Without this override the base class would pass catch-up on to Deliver, and the tests could
    // not tell it from live traffic.
    void DeliverCatchUp(const Bytes& payload) override {
        ++catchUps;
        got.push_back(payload);
    }
    void CloseAfterSending() override { closeAsked = true; }

    // Expects each payload to start with a readable kind, since the result of PeekKind is
    // dereferenced unchecked.
    std::vector<Kind> Kinds() const {
        std::vector<Kind> out;
        for (const auto& p : got)
            out.push_back(*PeekKind(p));
        return out;
    }
    // Picks the messages of one type, in order. A payload of the right kind that fails to decode
    // is left out, so a check on the number of results also checks that they decode.
    template <typename M>
    std::vector<M> All() const {
        std::vector<M> out;
        for (const auto& p : got)
            if (M m; PeekKind(p) == M::kKind && Decode(p, m)) out.push_back(std::move(m));
        return out;
    }
    bool Has(Kind kind) const {
        for (Kind k : Kinds())
            if (k == kind) return true;
        return false;
    }
};

// One hub with its clock and peers, set up afresh for each test. The helpers do not assert that a
// request worked; a refused one shows only in the peer's inbox.
class HubTest : public testing::Test {
protected:
    // The clock reads through the pointer on each call, so assigning to the variable moves the
    // hub's time. That variable must outlive the hub.
    static HubOptions Options(double* now, int maxUsers = 0) {
        HubOptions o;
        o.clock = [now] { return *now; };
        o.maxUsers = maxUsers;
        return o;
    }

    // Leaves the peer past its Hello but in no room, with a Welcome already in its inbox unless it
    // was refused. The version "v1" is part of a room's identity, so lookups with FindRoom have to
    // use it too.
    FakePeer& Connect(const std::string& nickname = "p") {
        FakePeer& peer = peers.emplace_back();
        peer.id = hub.Connect(peer);
        Send(peer, msg::Hello{"v1", nickname});
        return peer;
    }
    template <typename M>
    void Send(FakePeer& peer, const M& m) {
        hub.Receive(peer.id, Encode(m));
    }
    // The creator becomes actor 1 and so the master client, which later checks on senders, masters
    // and network ids build on.
    FakePeer& InNewRoom(const std::string& name, RoomSetup setup = {}) {
        FakePeer& peer = Connect();
        Send(peer, msg::CreateRoom{name, std::move(setup), {}});
        return peer;
    }
    // Actor numbers follow the order of joining: in a fresh room the first peer to join is actor 2
    // and the next is actor 3.
    FakePeer& Joining(const std::string& name) {
        FakePeer& peer = Connect();
        Send(peer, msg::JoinRoom{name, {}});
        return peer;
    }
    // Empties only the inboxes; rooms, drop counters, `catchUps` and `closeAsked` keep their
    // values.
    void ClearAll() {
        for (auto& p : peers)
            p.got.clear();
    }
    static Bytes Args(ValueArray values) { return EncodeArray(values); }
    // `actor` matters only for RpcRoute::One. The send time stays 0, which is too old to be
    // accepted at the fixture's starting time of 100 seconds, so the hub puts in its own.
    msg::Rpc Call(int32_t viewId, std::string method, RpcRoute route, uint8_t flags,
                  const Bytes& args, int32_t actor = 0) {
        return msg::Rpc{viewId, std::move(method), static_cast<uint8_t>(route), actor, flags,
                        0,      RawArray{args}};
    }

    // In seconds. Declared before `hub` so that it has its value by the time the hub is built with
    // a clock that reads it.
    double now = 100;
    Hub hub{Options(&now)};
    std::deque<FakePeer> peers;  // stable addresses
};

// Surrounds a search with rooms that must each be passed over, then adds two that match. The first
// search has to fail, which shows that none of the earlier rooms slips through.
TEST_F(HubTest, RandomJoinOnlyFindsVisibleOpenNotFullRoomsWhoseListedPropertiesMatch) {
    auto listed = [](Value map, uint8_t maxPlayers = 2, std::vector<std::string> keys = {"Map"}) {
        RoomSetup s;
        s.maxPlayers = maxPlayers;
        // "PlayWithFriends" is set but not listed, and the search does not ask for it, so it must
        // not get in the way of a match.
        s.properties = {{"Map", map}, {"PlayWithFriends", Value(false)}};
        s.lobbyKeys = std::move(keys);
        return s;
    };
    RoomSetup hidden = listed(Value(uint8_t{1}));
    hidden.visible = false;
    RoomSetup closed = listed(Value(uint8_t{1}));
    closed.open = false;
    InNewRoom("hidden", hidden);
    InNewRoom("closed", closed);
    // The creator takes the only place.
    InNewRoom("full", listed(Value(uint8_t{1}), 1));
    InNewRoom("other map", listed(Value(uint8_t{2})));
    // The type counts as well as the number: an int32 1 is not the uint8 1 that the search
    // expects.
    InNewRoom("int map", listed(Value(int32_t{1})));
    // The room has the right "Map" value, but its lobby keys name only "Red", so a search cannot
    // see it.
    InNewRoom("unlisted", listed(Value(uint8_t{1}), 2, {"Red"}));
    // The wanted size must be met exactly; a larger room with free places is no match for 2.
    InNewRoom("three players", listed(Value(uint8_t{1}), 3));

    Table expected{{"Map", Value(uint8_t{1})}};
    FakePeer& seeker = Connect();
    Send(seeker, msg::JoinRandomRoom{expected, 2, {}});
    auto failed = seeker.All<msg::OpFailed>();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].code, static_cast<int32_t>(RoomError::NoMatchFound));

    // The seeker is still outside any room after its failed search, so it may ask again.
    InNewRoom("first match", listed(Value(uint8_t{1})));
    InNewRoom("second match", listed(Value(uint8_t{1})));
    Send(seeker, msg::JoinRandomRoom{expected, 2, {}});
    auto joined = seeker.All<msg::Joined>();
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].name, "first match");  // the oldest room fills first
}

// Searchers that all ask in one go, as a crowd does when the hub takes their
// messages back to back: each one either fills the oldest waiting room or opens
// its own, so they meet in pairs instead of each sitting in a room alone.
TEST_F(HubTest, SearchersAskingTogetherAreJoinedOrGetTheirOwnRoomInOneStep) {
    RoomSetup duel;
    duel.maxPlayers = 2;
    duel.properties = {{"PlayWithFriends", Value(false)}};
    duel.lobbyKeys = {"PlayWithFriends"};
    Table expected{{"PlayWithFriends", Value(false)}};
    std::vector<FakePeer*> searchers;
    // The first searcher finds nothing and makes room0, the second fills it, the third finds it
    // full and makes room2, the fourth fills that, and the fifth makes room4. Each name carries
    // the index of the searcher that offered it, so the names show who created and who joined.
    for (int i = 0; i < 5; ++i) {
        searchers.push_back(&Connect());
        Send(*searchers.back(),
             msg::JoinRandomOrCreateRoom{expected, 2, "room" + std::to_string(i), duel, {}});
    }
    std::vector<std::pair<std::string, int32_t>> seen;  // room, actor number
    for (FakePeer* s : searchers) {
        auto joined = s->All<msg::Joined>();
        ASSERT_EQ(joined.size(), 1u);
        seen.push_back({joined[0].name, joined[0].self});
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int32_t>>{
                        {"room0", 1}, {"room0", 2}, {"room2", 1}, {"room2", 2}, {"room4", 1}}));
    EXPECT_EQ(hub.RoomCount(), 3u);
    // The creator hears of the one who joined; the room it made kept its setup.
    EXPECT_TRUE(searchers[0]->Has(Kind::ActorJoined));
    EXPECT_EQ(hub.FindRoom("v1", "room4")->properties, duel.properties);

    // A creation the hub cannot make is the answer: here its name is taken.
    FakePeer& late = Connect();
    RoomSetup other = duel;
    // The rooms made so far have size 2, so a search for 3 finds none and falls through to the
    // creation, where "room0" already exists.
    other.maxPlayers = 3;
    Send(late, msg::JoinRandomOrCreateRoom{expected, 3, "room0", other, {}});
    auto failed = late.All<msg::OpFailed>();
    ASSERT_EQ(failed.size(), 1u);
    // The failure names the request the peer sent, not the creation step inside it.
    EXPECT_EQ(failed[0].request, static_cast<uint8_t>(Kind::JoinRandomOrCreateRoom));
    EXPECT_EQ(failed[0].code, static_cast<int32_t>(RoomError::RoomExists));
}

// The lobby's index follows every change that decides whether a room may be
// found: its places, its flags, its listed properties, its end.
TEST_F(HubTest, RandomJoinsFollowARoomsPlacesFlagsAndListedProperties) {
    RoomSetup setup;
    setup.maxPlayers = 2;
    setup.properties = {{"Map", Value(uint8_t{1})}, {"Speed", Value(1.5f)}};
    setup.lobbyKeys = {"Map", "Speed"};
    FakePeer& owner = InNewRoom("r", setup);
    // A searcher that joins leaves again at once, so the room is as it was.
    auto finds = [&](Table expected, uint8_t maxPlayers = 2) {
        // A fresh peer for each search, so that a Joined from an earlier one cannot be mistaken
        // for this answer.
        FakePeer& seeker = Connect();
        Send(seeker, msg::JoinRandomRoom{std::move(expected), maxPlayers, {}});
        bool joined = seeker.Has(Kind::Joined);
        if (joined) Send(seeker, msg::LeaveRoom{});
        return joined;
    };
    Table map1{{"Map", Value(uint8_t{1})}}, map2{{"Map", Value(uint8_t{2})}};
    EXPECT_TRUE(finds(map1));
    EXPECT_TRUE(finds(map1, 0));                   // any size
    EXPECT_TRUE(finds({}));                        // no wish
    EXPECT_TRUE(finds({{"Speed", Value(1.5f)}}));  // compared, not looked up
    EXPECT_FALSE(finds({{"Speed", Value(2.5f)}}));
    EXPECT_FALSE(finds(map1, 3));
    EXPECT_FALSE(finds(map2));

    // Target 0 means the room itself, other values an actor. The change must take the room out of
    // the list for map 1 and file it under map 2, which the next two searches check from both
    // sides.
    Send(owner, msg::SetProperties{0, 1, {{"Map", Value(uint8_t{2})}}, false, {}});
    EXPECT_FALSE(finds(map1));
    EXPECT_TRUE(finds(map2));

    FakePeer& second = Joining("r");
    EXPECT_FALSE(finds(map2)) << "full";
    Send(second, msg::LeaveRoom{});
    EXPECT_TRUE(finds(map2)) << "a place again";

    // The flags are open, then visible. Each is switched off while the other is on, so each one
    // alone must hide the room.
    Send(owner, msg::SetRoomFlags{false, true});
    EXPECT_FALSE(finds(map2)) << "closed";
    Send(owner, msg::SetRoomFlags{true, false});
    EXPECT_FALSE(finds(map2)) << "hidden";
    Send(owner, msg::SetRoomFlags{true, true});
    EXPECT_TRUE(finds(map2));

    // The last player leaving ends the room. The search that follows is the widest possible, with
    // no properties and any size, so it would hit even a listing left behind.
    Send(owner, msg::LeaveRoom{});
    EXPECT_EQ(hub.RoomCount(), 0u);
    EXPECT_FALSE(finds({}, 0)) << "gone";
}

// Two peers race to change the same value from 0 to 1. The hub takes messages one after the other,
// so the first wins, and the second is compared with the value already changed.
TEST_F(HubTest, CompareAndSetAppliesOnlyWhileExpectedValuesHold) {
    RoomSetup setup;
    setup.properties = {{"InGame", Value(0)}};
    FakePeer& a = InNewRoom("r", setup);
    FakePeer& b = Joining("r");
    ClearAll();

    Table expected{{"InGame", Value(0)}};
    Send(a, msg::SetProperties{0, 7, {{"InGame", Value(1)}}, true, expected});
    Send(b, msg::SetProperties{0, 9, {{"InGame", Value(1)}}, true, expected});

    // The writer hears of its own change too. A single message per peer, with request id 7, shows
    // that the losing request was not broadcast.
    for (FakePeer* p : {&a, &b}) {
        auto changed = p->All<msg::PropsChanged>();
        ASSERT_EQ(changed.size(), 1u);
        EXPECT_EQ(changed[0].sender, 1);
        EXPECT_EQ(changed[0].requestId, 7u);
    }
    // The refusal goes to the loser alone and carries its own request id, 9, so it can tell which
    // write failed.
    auto rejected = b.All<msg::PropsRejected>();
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0].requestId, 9u);
    EXPECT_TRUE(a.All<msg::PropsRejected>().empty());
    EXPECT_EQ(hub.FindRoom("v1", "r")->properties.at("InGame"), Value(1));

    // An absent key is expected as null; a null change removes the key.
    Send(a, msg::SetProperties{0, 10, {{"InGame", Value()}}, true, {{"Missing", Value()}}});
    // The key is gone altogether, not stored with a null value.
    EXPECT_EQ(hub.FindRoom("v1", "r")->properties.count("InGame"), 0u);
}

// Checks who is master before and after actor 1 leaves, and that the right to make master-only
// requests moves along.
TEST_F(HubTest, MasterClientIsTheLowestActorAndHandsOverWhenItLeaves) {
    FakePeer& first = InNewRoom("r");
    FakePeer& second = Joining("r");
    FakePeer& third = Joining("r");
    EXPECT_EQ(third.All<msg::Joined>().at(0).master, 1);
    ClearAll();

    Send(first, msg::LeaveRoom{});
    EXPECT_TRUE(first.Has(Kind::Left));
    // The one message names both the leaver and the new master. Of actors 2 and 3, the lower takes
    // over.
    for (FakePeer* p : {&second, &third}) {
        auto left = p->All<msg::ActorLeft>();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].actor, 1);
        EXPECT_EQ(left[0].master, 2);
    }
    EXPECT_EQ(hub.FindRoom("v1", "r")->master, 2);

    // Master-only requests follow the hand-over.
    Send(third, msg::DestroyAll{});
    EXPECT_EQ(hub.Stats().Dropped(Drop::Denied), 1u);
    Send(second, msg::DestroyAll{});
    EXPECT_TRUE(third.Has(Kind::DestroyedAll));
}

// Sends a creation and four calls, of which only two are to be kept, and compares the exact
// sequence a later joiner receives.
TEST_F(HubTest, LaterJoinerGetsCreationsAndBufferedCallsInOrder) {
    FakePeer& a = InNewRoom("r");
    // A network id holds its owner's actor number in the thousands: 1001 belongs to actor 1, and
    // 2001 would belong to actor 2.
    Send(a, msg::Instantiate{1001, "Characters/Shadow", {1, 2, 0}, 0, 0, {Value(5)}});
    Bytes args = Args({Value(1)});
    Send(a, Call(1001, "first", RpcRoute::All, kRpcBuffered, args));
    Send(a, Call(1001, "unbuffered", RpcRoute::All, 0, args));
    Send(a, Call(1001, "second", RpcRoute::Others, kRpcBuffered | kRpcViaServer, args));
    // Asks for buffering, but a call to a single actor is not kept for later joiners.
    Send(a, Call(1001, "toOne", RpcRoute::One, kRpcBuffered, args, 1));

    FakePeer& b = Joining("r");
    // The creation has to come before the calls, because they are addressed to the object it
    // makes.
    EXPECT_EQ(b.Kinds(), (std::vector<Kind>{Kind::Welcome, Kind::Joined, Kind::Instantiated,
                                            Kind::RpcEvent, Kind::RpcEvent}));
    auto calls = b.All<msg::RpcEvent>();
    EXPECT_EQ(calls[0].method, "first");
    EXPECT_EQ(calls[1].method, "second");
    EXPECT_EQ(b.All<msg::Instantiated>().at(0).data, (ValueArray{Value(5)}));

    // Destroying the object takes its buffered calls with it.
    Send(a, msg::Destroy{1001});
    FakePeer& c = Joining("r");
    EXPECT_FALSE(c.Has(Kind::Instantiated));
    EXPECT_FALSE(c.Has(Kind::RpcEvent));
}

TEST_F(HubTest, LeaversObjectsGoOrStayByTheRoomsCleanupOption) {
    // Both rooms live in the same hub, hence the two names.
    for (bool cleanup : {true, false}) {
        SCOPED_TRACE(cleanup ? "cleanup on" : "cleanup off");
        std::string name = cleanup ? "on" : "off";
        RoomSetup setup;
        setup.cleanupOnLeave = cleanup;
        FakePeer& stays = InNewRoom(name, setup);
        FakePeer& leaves = Joining(name);
        Send(leaves, msg::Instantiate{2001, "Characters/Shadow", {}, 0, 0, {}});
        // Id 1 is a scene object, not one of the leaver's. With cleanup on its buffered call must
        // still go, so buffered calls are removed by sender as well as by object.
        Send(leaves, Call(1, "onScene", RpcRoute::All, kRpcBuffered, Args({})));
        stays.got.clear();

        Send(leaves, msg::LeaveRoom{});
        // The leave notice comes first: receivers still find the leaver's objects in it.
        std::vector<Kind> expectedKinds{Kind::ActorLeft};
        if (cleanup) expectedKinds.push_back(Kind::Destroyed);
        EXPECT_EQ(stays.Kinds(), expectedKinds);
        EXPECT_EQ(hub.FindRoom("v1", name)->objects, cleanup ? 0u : 1u);
        // Without cleanup two events stay: the creation and the call on the scene object.
        EXPECT_EQ(hub.FindRoom("v1", name)->cachedEvents, cleanup ? 0u : 2u);
    }
}

// Runs a table of routes with actor 1 as the sender and checks which of the three peers receives
// each call.
TEST_F(HubTest, RoutesCallsToTheirTargets) {
    FakePeer& a = InNewRoom("r");
    FakePeer& b = Joining("r");
    FakePeer& c = Joining("r");
    struct Case {
        RpcRoute route;
        uint8_t flags;
        int32_t actor;
        bool a, b, c;
    } cases[] = {
        {RpcRoute::All, 0, 0, false, true, true},             // the sender ran it already
        {RpcRoute::All, kRpcViaServer, 0, true, true, true},  // back to the sender too
        {RpcRoute::Others, 0, 0, false, true, true},
        {RpcRoute::One, 0, 3, false, false, true},
    };
    Bytes args = Args({Value(2.5f)});
    for (const Case& k : cases) {
        // Keeps a call from an earlier case from counting in this one.
        ClearAll();
        Send(a, Call(1, "m", k.route, k.flags, args, k.actor));
        EXPECT_EQ(a.Has(Kind::RpcEvent), k.a);
        EXPECT_EQ(b.Has(Kind::RpcEvent), k.b);
        EXPECT_EQ(c.Has(Kind::RpcEvent), k.c);
    }
    // The inbox was last cleared before the RpcRoute::One case, so this is that call. The request
    // has no field for its sender; the hub fills in actor 1 from the connection it came by.
    auto call = c.All<msg::RpcEvent>().at(0);
    EXPECT_EQ(call.sender, 1);
    ValueArray decoded;
    ASSERT_TRUE(DecodeArray(call.args.bytes, decoded));
    EXPECT_EQ(decoded, (ValueArray{Value(2.5f)}));
}

// Each case is one forbidden request that must add exactly one to Denied and send nothing to
// anyone, not even an error to the peer that asked. The allowed counterparts follow at the end.
TEST_F(HubTest, PeersCannotActForOthers) {
    FakePeer& master = InNewRoom("r");
    FakePeer& other = Joining("r");
    Send(master, msg::Instantiate{1001, "T", {}, 0, 0, {}});
    struct Case {
        const char* name;
        std::function<void()> send;
    } cases[] = {
        {"create under another actor's id",
         [&] {
             Send(other, msg::Instantiate{1002, "T", {}, 0, 0, {}});
         }},
        {"create id n = 0",
         [&] {
             // The id lies in actor 2's own range, but numbers within a range start at 1, so 2000
             // is not an object id.
             Send(other, msg::Instantiate{2000, "T", {}, 0, 0, {}});
         }},
        {"create an id that exists",
         [&] {
             // The range is right this time; the id is refused because the object is still there.
             Send(master, msg::Instantiate{1001, "T", {}, 0, 0, {}});
         }},
        {"destroy another's object", [&] { Send(other, msg::Destroy{1001}); }},
        {"stream another's object",
         [&] {
             Send(other, msg::State{1001, 1, 0, RawArray{Args({})}});
         }},
        {"stream a scene object, not master",
         [&] {
             // Scene objects such as id 5 are controlled by the master client, so actor 2 may not
             // stream their state.
             Send(other, msg::State{5, 1, 0, RawArray{Args({})}});
         }},
        {"load a scene, not master", [&] { Send(other, msg::LoadScene{"Gameplay"}); }},
        {"kick, not master", [&] { Send(other, msg::Kick{1}); }},
        {"kick oneself", [&] { Send(master, msg::Kick{1}); }},
    };
    for (const Case& c : cases) {
        ClearAll();
        // Counters are not reset between cases, so each one is measured from where the last left
        // off.
        uint64_t before = hub.Stats().Dropped(Drop::Denied);
        c.send();
        EXPECT_EQ(hub.Stats().Dropped(Drop::Denied), before + 1) << c.name;
        EXPECT_TRUE(master.got.empty() && other.got.empty()) << c.name;
    }
    // The master client may destroy anyone's object and remove a player.
    Send(other, msg::Instantiate{2001, "T", {}, 0, 0, {}});
    Send(master, msg::Destroy{2001});
    EXPECT_TRUE(other.Has(Kind::Destroyed));
    Send(master, msg::Kick{2});
    // `kicked` is what tells the removed player that it did not leave by its own request.
    EXPECT_TRUE(other.All<msg::Left>().at(0).kicked);
}

// Sends one kind of bad input after another and checks which counter each lands in. The wrong
// protocol version comes last because it ends the connection.
TEST_F(HubTest, BadInputIsDroppedAndCounted) {
    // Connected by hand, because the fixture's Connect would say Hello at once.
    FakePeer& fresh = peers.emplace_back();
    fresh.id = hub.Connect(fresh);
    Send(fresh, msg::Ping{1});
    EXPECT_EQ(hub.Stats().Dropped(Drop::BeforeHello), 1u);
    EXPECT_TRUE(fresh.got.empty());

    FakePeer& a = InNewRoom("r");
    // A payload starts with the version byte and the kind byte. The version is right here, so only
    // the kind is at fault.
    hub.Receive(a.id, Bytes{kProtocolVersion, 200});
    EXPECT_EQ(hub.Stats().Dropped(Drop::UnknownKind), 1u);
    Bytes truncated = Encode(msg::SetProperties{0, 1, {{"k", Value("v")}}, false, {}});
    // One byte short, so the kind is still recognised but its fields run out before the end.
    truncated.pop_back();
    hub.Receive(a.id, truncated);
    EXPECT_EQ(hub.Stats().Dropped(Drop::Malformed), 1u);
    // Neither the object 4242 nor the actor 0x7fff exists, and both requests count as unknown
    // targets.
    Send(a, Call(4242, "m", RpcRoute::All, 0, Args({})));
    Send(a, msg::SetProperties{0x7fff, 1, {}, false, {}});
    EXPECT_EQ(hub.Stats().Dropped(Drop::UnknownTarget), 2u);
    // A second Hello shares a counter with messages sent before the first, which brings it to 2.
    // It does not cost the peer its connection.
    Send(a, msg::Hello{"v1", "again"});
    EXPECT_EQ(hub.Stats().Dropped(Drop::BeforeHello), 2u);
    EXPECT_FALSE(a.closeAsked);

    // Another protocol version: nothing more can be understood from that peer.
    hub.Receive(a.id, Bytes{kProtocolVersion + 1, static_cast<uint8_t>(Kind::Ping)});
    EXPECT_TRUE(a.closeAsked);
}

TEST_F(HubTest, WhatWouldNotFitAFrameOrTheRoomIsNotTakenOn) {
    FakePeer& a = InNewRoom("r");
    FakePeer& b = Joining("r");
    ClearAll();
    // A call right at the cap grows past it once the hub adds sender and time (after
    // eleven days up, the server time takes two bytes more than the sender's zero).
    now = 1e6;
    // Finds the blob size that makes the whole call exactly one full frame: encode a first guess,
    // then add what is missing. If the guess came out 15 bytes short, the blob grows by 15. This
    // needs the rest of the message to encode to the same length both times, which the assertion
    // confirms.
    size_t blob = kMaxFrameBytes - 40;
    Bytes big = Args({Value(std::vector<uint8_t>(blob, 1))});
    blob += kMaxFrameBytes - Encode(Call(1, "m", RpcRoute::Others, kRpcBuffered, big)).size();
    big = Args({Value(std::vector<uint8_t>(blob, 1))});
    ASSERT_EQ(Encode(Call(1, "m", RpcRoute::Others, kRpcBuffered, big)).size(), kMaxFrameBytes);
    Send(a, Call(1, "m", RpcRoute::Others, kRpcBuffered, big));
    EXPECT_TRUE(b.got.empty());
    EXPECT_EQ(hub.FindRoom("v1", "r")->cachedEvents, 0u);
    // Properties beyond the room's budget are refused to the writer and kept from the others.
    Send(a, msg::SetProperties{
                0, 3, {{"blob", Value(std::vector<uint8_t>(200 * 1024, 0))}}, false, {}});
    EXPECT_EQ(a.All<msg::PropsRejected>().size(), 1u);
    EXPECT_TRUE(b.got.empty());
    EXPECT_EQ(hub.Stats().Dropped(Drop::OverLimit),
              3u);  // two for the call (relay, buffer), one here
}

TEST_F(HubTest, TheRoomCacheKeepsItsByteLimitByDroppingTheOldestCallsNotTheObjects) {
    HubOptions o = Options(&now);
    // The creation needs over 2000 bytes and each call over 3000. Five calls with the creation
    // would pass 17000, more than the 16384 allowed, so at most four of the ten calls can stay.
    o.maxCachedBytes = 16 * 1024;
    Hub small(o);
    // Does the work of the fixture's Connect for this hub; peer ids mean something only to the hub
    // that gave them out.
    auto connect = [&](FakePeer& p) {
        p.id = small.Connect(p);
        small.Receive(p.id, Encode(msg::Hello{"v1", "p"}));
    };
    FakePeer a, b, late;
    connect(a);
    connect(b);
    small.Receive(a.id, Encode(msg::CreateRoom{"r", {}, {}}));
    small.Receive(b.id, Encode(msg::JoinRoom{"r", {}}));
    small.Receive(a.id,
                  Encode(msg::Instantiate{1001, "T", {}, 0, 0, {Value(std::string(2000, 'x'))}}));
    Bytes args = Args({Value(std::vector<uint8_t>(3000, 7))});
    for (int i = 0; i < 10; ++i)
        small.Receive(a.id, Encode(Call(1001, "m" + std::to_string(i), RpcRoute::Others,
                                        kRpcBuffered, args)));
    // Everybody in the room got every call; the cache kept the newest that fit.
    EXPECT_EQ(b.All<msg::RpcEvent>().size(), 10u);
    // A snapshot from before the late join, used as the baseline for the checks down to the end.
    auto room = *small.FindRoom("v1", "r");
    EXPECT_LE(room.cachedBytes, o.maxCachedBytes);
    // Eleven events were offered, ten calls and one creation, and each one no longer cached must
    // have been counted. With five kept, that makes six drops.
    EXPECT_EQ(small.Stats().Dropped(Drop::CacheFull), 10u + 1 - room.cachedEvents);

    connect(late);
    small.Receive(late.id, Encode(msg::JoinRoom{"r", {}}));
    // After the Welcome: the room first, then its cache, all as catch-up.
    ASSERT_EQ(late.catchUps, room.cachedEvents + 1);
    // The one extra payload is the Welcome, which answers the Hello and is not catch-up.
    ASSERT_EQ(late.got.size(), late.catchUps + 1);
    std::vector<std::string> caughtUp;
    for (const auto& e : late.All<msg::RpcEvent>())
        caughtUp.push_back(e.method);
    // The creation is the oldest event of all, yet it outlasts the calls dropped for space.
    EXPECT_EQ(late.All<msg::Instantiated>().size(), 1u);
    ASSERT_FALSE(caughtUp.empty());
    EXPECT_EQ(caughtUp.back(), "m9");
    // The calls kept must be an unbroken run up to the newest: with four left, i = 0 expects "m6"
    // and i = 3 expects "m9".
    for (size_t i = 0; i < caughtUp.size(); ++i)
        EXPECT_EQ(caughtUp[i], "m" + std::to_string(10 - caughtUp.size() + i));

    // A creation the cache cannot hold even without calls is refused for everybody.
    b.got.clear();
    // The string alone is as long as the whole byte limit, so the encoded creation cannot fit
    // however many calls are dropped.
    small.Receive(a.id, Encode(msg::Instantiate{
                            1002, "T", {}, 0, 0, {Value(std::string(o.maxCachedBytes, 'x'))}}));
    EXPECT_FALSE(b.Has(Kind::Instantiated));
    EXPECT_EQ(small.FindRoom("v1", "r")->objects, 1u);
    EXPECT_EQ(small.FindRoom("v1", "r")->cachedEvents, room.cachedEvents);  // nothing made way
}

TEST_F(HubTest, RoomsPerServerAndPlayersPerRoomAreCapped) {
    HubOptions o = Options(&now);
    o.maxRooms = 2;
    o.maxPlayersPerRoom = 3;
    Hub capped(o);
    std::deque<FakePeer> ps(6);
    for (auto& p : ps) {
        p.id = capped.Connect(p);
        capped.Receive(p.id, Encode(msg::Hello{"v1", "p"}));
    }
    RoomSetup asksForMore;
    // More than the server allows, so the room ends up with the cap of 3 instead.
    asksForMore.maxPlayers = 200;
    capped.Receive(ps[0].id, Encode(msg::CreateRoom{"big", asksForMore, {}}));
    capped.Receive(ps[1].id, Encode(msg::CreateRoom{"other", {}, {}}));
    // No room is called "third", so this turns into a creation, and the two rooms already there
    // fill the server.
    capped.Receive(ps[2].id, Encode(msg::JoinOrCreateRoom{"third", {}, {}}));
    ASSERT_EQ(ps[2].All<msg::OpFailed>().size(), 1u);
    EXPECT_EQ(capped.RoomCount(), 2u);
    // The creator is already inside, so peers 2 and 3 take the last two places and peer 4 is
    // refused.
    for (int i : {2, 3, 4})
        capped.Receive(ps[i].id, Encode(msg::JoinRoom{"big", {}}));
    EXPECT_EQ(capped.FindRoom("v1", "big")->players, 3);
    auto refused = ps[4].All<msg::OpFailed>();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].code, static_cast<int32_t>(RoomError::RoomFull));
    // One for the room that could not be made and one for the join past the player cap.
    EXPECT_EQ(capped.Stats().Dropped(Drop::RoomLimit), 2u);
    // A room that goes frees its place.
    capped.Receive(ps[1].id, Encode(msg::LeaveRoom{}));
    capped.Receive(ps[5].id, Encode(msg::CreateRoom{"third", {}, {}}));
    EXPECT_TRUE(ps[5].Has(Kind::Joined));
}

TEST_F(HubTest, UserLimitIsAnsweredWithCause32757) {
    Hub limited(Options(&now, 1));
    FakePeer first, second;
    // Both connections are accepted; the limit applies to users, and a peer becomes one with its
    // Hello.
    first.id = limited.Connect(first);
    second.id = limited.Connect(second);
    limited.Receive(first.id, Encode(msg::Hello{"v1", "a"}));
    limited.Receive(second.id, Encode(msg::Hello{"v1", "b"}));
    EXPECT_TRUE(first.Has(Kind::Welcome));
    auto refused = second.All<msg::Refused>();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].cause, 32757);
    EXPECT_TRUE(second.closeAsked);
    // A place frees up when a user goes.
    limited.Disconnect(first.id);
    FakePeer third;
    third.id = limited.Connect(third);
    limited.Receive(third.id, Encode(msg::Hello{"v1", "c"}));
    EXPECT_TRUE(third.Has(Kind::Welcome));
}

// At 10 seconds the hub reads 10000 ms, and the default maximum age of 2 seconds reaches back to
// 8000. A claim of 9900 is kept, 7000 is too old and 10500 lies in the future, so the last two
// become 10000.
TEST_F(HubTest, SendTimeIsTheSendersWhenPlausibleElseTheHubs) {
    FakePeer& a = InNewRoom("r");
    FakePeer& b = Joining("r");
    now = 10.0;
    struct Case {
        uint64_t claimed, expected;
    } cases[] = {{9900, 9900}, {7000, 10000}, {10500, 10000}};
    Bytes noArgs = Args({});
    for (const Case& c : cases) {
        b.got.clear();
        msg::Rpc call = Call(1, "m", RpcRoute::Others, 0, noArgs);
        call.sentMillis = c.claimed;
        Send(a, call);
        EXPECT_EQ(b.All<msg::RpcEvent>().at(0).sentMillis, c.expected) << c.claimed;
    }
}

}  // namespace
}  // namespace engine::net
