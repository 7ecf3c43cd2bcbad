/*
 * Keeps rooms and their members, and relays messages between them. Receive checks the version and
 * the hello, Dispatch picks a handler by kind, and the handler checks the request, changes the
 * room and sends encoded events through Broadcast or SendToActor to the peers' sinks. AddActor and
 * RemoveActor are where a peer and a room are tied and untied. Any change to a room's openness,
 * visibility, occupancy or properties must be followed by Relist, or the lobby index that
 * FindRandomRoom searches goes stale. No lock is taken here, so calls on one hub must not overlap.
 */
#include "engine/net/hub.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace engine::net {
namespace {
constexpr size_t kMaxNameBytes = 128;    // room names, nicknames, scene names, methods
constexpr size_t kMaxPathBytes = 256;    // template paths
constexpr size_t kMaxVersionBytes = 64;  // application versions
constexpr int32_t kMaxActorsPerRoom = 255;
constexpr int32_t kIdsPerActor = 1000;  // network ids are actor * 1000 + n

// Values equal exactly when their encodings are: these can be looked up by their
// bytes. Floats (0 and -0, NaN) and containers of them are compared one by one.
bool LookedUpByBytes(const Value& v) {
    switch (v.Type()) {
        case ValueType::Bool:
        case ValueType::Byte:
        case ValueType::Int:
        case ValueType::String:
        case ValueType::IntArray:
        case ValueType::ByteArray:
            return true;
        // Null lands here too. An expected null means the property is absent, and Listings files
        // nothing for an absent property, so a lookup by bytes would miss every match.
        default:
            return false;
    }
}

// The bytes include the type tag, so Byte 1 and Int 1 make different lobby keys.
Bytes EncodedValue(const Value& v) {
    ByteWriter w;
    w.Val(v);
    return w.Take();
}

// Only properties listed for the lobby can be matched; an unlisted one never is.
bool MatchesLobby(const RoomSetup& setup, const Table& expected) {
    // An empty `expected` matches any room.
    return std::all_of(expected.begin(), expected.end(), [&](const auto& kv) {
        const auto& keys = setup.lobbyKeys;
        if (std::find(keys.begin(), keys.end(), kv.first) == keys.end()) return false;
        auto p = setup.properties.find(kv.first);
        // A property that is listed but not set compares as null.
        const Value& actual = p == setup.properties.end() ? Value() : p->second;
        return actual == kv.second;
    });
}
}  // namespace

const char* DropName(Drop drop) {
    switch (drop) {
        case Drop::Malformed:
            return "malformed";
        case Drop::UnknownKind:
            return "unknown kind";
        case Drop::BeforeHello:
            return "before hello";
        case Drop::NotInRoom:
            return "not in a room";
        case Drop::UnknownTarget:
            return "unknown target";
        case Drop::Denied:
            return "denied";
        case Drop::OverLimit:
            return "over limit";
        case Drop::RoomLimit:
            return "room limit";
        case Drop::CacheFull:
            return "cache full";
        // The number of reasons, not a reason itself.
        case Drop::kCount:
            break;
    }
    return "?";
}

uint64_t HubStats::TotalDropped() const {
    uint64_t n = 0;
    for (uint64_t d : dropped)
        n += d;
    return n;
}

// One connection. `sink` is borrowed and is used until Disconnect, so it must live that long.
// `room` and `actor` are set and cleared together; 0 is no actor, since numbering starts at 1.
// `closed` stays set until Disconnect and stops traffic both ways, while the entry itself remains
// in peers_.
struct Hub::Peer {
    PeerId id = 0;
    HubPeer* sink = nullptr;
    bool hello = false;
    bool closed = false;
    std::string appVersion;
    std::string nickname;
    Room* room = nullptr;
    int32_t actor = 0;
};

// A member of one room. The nickname is a copy of the peer's, so a rename has to update both.
struct Hub::Actor {
    int32_t number = 0;
    PeerId peer = 0;
    std::string nickname;
    Table properties;
};

// An encoded event kept for replay to later joiners. Events marked `creation` are never evicted to
// make space; the others can be.
struct CachedEvent {
    int32_t viewId = 0;
    int32_t sender = 0;
    bool creation = false;
    Bytes payload;
};

// Owned by rooms_, while peers and roomsByAge_ hold plain pointers to it, so RemoveActor clears
// those before erasing the room. `cacheBytes` must equal the sum of the payload sizes in `cache`.
// `listed` must name exactly the lobby sets that contain `order`, because Relist uses it to take
// the room out again.
struct Hub::Room {
    std::string key;
    std::string name;
    std::string appVersion;
    RoomSetup setup;
    std::map<int32_t, Actor> actors;  // ordered: the first is the lowest actor number
    int32_t nextActor = 1;
    int32_t master = 0;
    std::unordered_map<int32_t, int32_t> objects;  // network id -> owner
    std::deque<CachedEvent> cache;
    size_t cacheBytes = 0;
    std::string scene;
    uint64_t order = 0;
    std::vector<LobbyKey> listed;  // where the lobby files it now

    bool Full(size_t serverCap) const {
        // A maxPlayers of 0 means no limit of the room's own. With a server cap of 20, a room
        // asking for 4 is full at 4, and one asking for 0 is full at 20.
        size_t limit = setup.maxPlayers > 0 ? setup.maxPlayers : kMaxActorsPerRoom;
        return actors.size() >= std::min(limit, serverCap);
    }
};

Hub::Hub(HubOptions options) : options_(std::move(options)) {
    // A cap of 0 would make every room full, so at least 1 is enforced.
    options_.maxPlayersPerRoom =
        std::clamp<size_t>(options_.maxPlayersPerRoom, 1, static_cast<size_t>(kMaxActorsPerRoom));
    if (options_.clock) {
        clock_ = options_.clock;
    } else {
        // The default clock counts seconds from the hub's construction and is steady, so changes
        // to the system time do not move it.
        auto start = std::chrono::steady_clock::now();
        clock_ = [start] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
    }
}

Hub::~Hub() = default;

double Hub::Now() const {
    return clock_();
}

uint64_t Hub::NowMillis() const {
    double now = clock_();
    // Converting a negative double to an unsigned integer is undefined, so times at or before zero
    // become 0.
    return now <= 0 ? 0 : static_cast<uint64_t>(std::llround(now * 1000.0));
}

std::string Hub::RoomKey(const std::string& appVersion, const std::string& name) {
    // Clients of different versions never meet: each version has its own room names.
    return appVersion + '\n' + name;
}

std::optional<Hub::RoomView> Hub::FindRoom(const std::string& appVersion,
                                           const std::string& name) const {
    auto it = rooms_.find(RoomKey(appVersion, name));
    if (it == rooms_.end()) return std::nullopt;
    const Room& r = *it->second;
    // A snapshot: the properties are copied, so the view outlives later changes to the room.
    return RoomView{r.name,
                    static_cast<int>(r.actors.size()),
                    r.master,
                    r.setup.open,
                    r.setup.visible,
                    r.objects.size(),
                    r.cache.size(),
                    r.cacheBytes,
                    r.setup.properties};
}

bool Hub::SaidHello(PeerId id) const {
    auto it = peers_.find(id);
    return it != peers_.end() && it->second->hello;
}

// --- connections

PeerId Hub::Connect(HubPeer& sink) {
    auto peer = std::make_unique<Peer>();
    // Ids come from a counter and are not handed out again after a disconnect.
    peer->id = nextPeer_++;
    peer->sink = &sink;
    PeerId id = peer->id;
    peers_.emplace(id, std::move(peer));
    return id;
}

void Hub::Disconnect(PeerId id) {
    auto it = peers_.find(id);
    // An unknown id is ignored, so a second Disconnect does no harm to the counts.
    if (it == peers_.end()) return;
    Peer& peer = *it->second;
    // Runs before the peer is erased, because RemoveActor looks it up in peers_ to clear its room.
    // No leave notice goes to the peer itself.
    if (Room* room = peer.room) RemoveActor(*room, peer.actor, false, false);
    // A peer closed by Receive was already taken off the count there, and a refused one was never
    // on it.
    if (peer.hello && !peer.closed) --users_;
    peers_.erase(it);
}

void Hub::Send(Peer& peer, const Bytes& payload, bool reliable) {
    if (peer.closed) return;
    // A message a little over the cap (a sender's call at the limit, plus the sender
    // and time added here) would break the receiver's framing: it is not sent.
    if (payload.size() > kMaxFrameBytes) return Count(Drop::OverLimit);
    ++stats_.delivered;
    peer.sink->Deliver(payload, reliable);
}

// Carries what a newcomer needs to rebuild the room, by a separate sink call from live traffic.
// AddActor uses it for the Joined message and the cached events.
void Hub::SendCatchUp(Peer& peer, const Bytes& payload) {
    if (peer.closed) return;
    if (payload.size() > kMaxFrameBytes) return Count(Drop::OverLimit);
    ++stats_.delivered;
    peer.sink->DeliverCatchUp(payload);
}

void Hub::SendToActor(Room& room, int32_t actor, const Bytes& payload, bool reliable) {
    auto it = room.actors.find(actor);
    // An actor that is no longer in the room is passed over silently.
    if (it == room.actors.end()) return;
    auto p = peers_.find(it->second.peer);
    if (p != peers_.end()) Send(*p->second, payload, reliable);
}

void Hub::Broadcast(Room& room, const Bytes& payload, int32_t except, bool reliable) {
    for (auto& [number, actor] : room.actors)
        if (number != except) SendToActor(room, number, payload, reliable);
}

// For requests that were understood but cannot be met. Undecodable messages get no answer and are
// only counted.
void Hub::Fail(Peer& peer, Kind request, RoomError code, std::string message) {
    Reply(peer, msg::OpFailed{static_cast<uint8_t>(request), static_cast<int32_t>(code),
                              std::move(message)});
}

void Hub::Receive(PeerId id, std::span<const uint8_t> payload) {
    auto it = peers_.find(id);
    if (it == peers_.end()) return;
    Peer& peer = *it->second;
    if (peer.closed) return;
    ++stats_.received;
    // Two bytes are the least a message can have: the version and the kind.
    if (payload.size() < 2 || payload[0] != kProtocolVersion) {
        // Another protocol on this connection: nothing further it says can be understood.
        Count(Drop::Malformed);
        // Counted off here, and `closed` keeps Disconnect from doing it again. The peer stays a
        // member of its room until Disconnect.
        if (peer.hello) --users_;
        peer.closed = true;
        peer.sink->CloseAfterSending();
        return;
    }
    // Any byte value may arrive here; Dispatch sends kinds it does not list to its default case.
    Kind kind = static_cast<Kind>(payload[1]);
    if (!peer.hello) {
        if (kind == Kind::Hello)
            OnHello(peer, payload);
        else
            Count(Drop::BeforeHello);
        return;
    }
    Dispatch(peer, kind, payload);
}

void Hub::Dispatch(Peer& peer, Kind kind, std::span<const uint8_t> p) {
    switch (kind) {
        case Kind::Hello:
            // A second hello changes nothing and is counted under the same reason as messages sent
            // before the first.
            Count(Drop::BeforeHello);
            return;
        case Kind::Ping:
            OnPing(peer, p);
            return;
        case Kind::CreateRoom: {
            msg::CreateRoom m;
            if (!Decode(p, m)) return Count(Drop::Malformed);
            return OnCreate(peer, std::move(m.name), std::move(m.setup),
                            std::move(m.actorProperties), kind);
        }
        case Kind::JoinRoom: {
            msg::JoinRoom m;
            if (!Decode(p, m)) return Count(Drop::Malformed);
            return OnJoin(peer, m.name, std::move(m.actorProperties), kind);
        }
        case Kind::JoinOrCreateRoom: {
            msg::JoinOrCreateRoom m;
            // A name is required here, unlike in CreateRoom, where an empty one asks for a
            // generated name.
            if (!Decode(p, m) || m.name.empty()) return Count(Drop::Malformed);
            if (peer.room) return Fail(peer, kind, RoomError::AlreadyInRoom, "already in a room");
            // An existing room settles it: if it is closed or full the request fails, and no other
            // room is created in its place.
            if (rooms_.count(RoomKey(peer.appVersion, m.name)))
                return OnJoin(peer, m.name, std::move(m.actorProperties), kind);
            return OnCreate(peer, std::move(m.name), std::move(m.setup),
                            std::move(m.actorProperties), kind);
        }
        case Kind::JoinRandomRoom:
            return OnJoinRandom(peer, p);
        case Kind::JoinRandomOrCreateRoom:
            return OnJoinRandomOrCreate(peer, p);
        case Kind::LeaveRoom: {
            msg::LeaveRoom m;
            if (!Decode(p, m)) return Count(Drop::Malformed);
            Room* room = RoomOf(peer);
            if (!room) return Count(Drop::NotInRoom);
            return RemoveActor(*room, peer.actor, true, false);
        }
        case Kind::SetProperties:
            return OnSetProperties(peer, p);
        case Kind::SetNickname:
            return OnSetNickname(peer, p);
        case Kind::Instantiate:
            return OnInstantiate(peer, p);
        case Kind::Destroy:
            return OnDestroy(peer, p);
        case Kind::DestroyAll: {
            msg::DestroyAll m;
            if (!Decode(p, m)) return Count(Drop::Malformed);
            return OnDestroyAll(peer);
        }
        case Kind::Rpc:
            return OnRpc(peer, p);
        case Kind::State:
            return OnState(peer, p);
        case Kind::LoadScene:
            return OnLoadScene(peer, p);
        case Kind::SetRoomFlags:
            return OnSetRoomFlags(peer, p);
        case Kind::Kick:
            return OnKick(peer, p);
        default:
            Count(Drop::UnknownKind);
            return;
    }
}

void Hub::OnHello(Peer& peer, std::span<const uint8_t> payload) {
    msg::Hello m;
    // The sizes are checked before anything is stored, so a peer that sent a bad hello can still
    // send a good one.
    if (!Decode(payload, m) || m.appVersion.size() > kMaxVersionBytes ||
        m.nickname.size() > kMaxNameBytes)
        return Count(Drop::Malformed);
    // Zero means no limit. Checked before this peer is counted, so a limit of 10 admits the tenth
    // user and refuses the eleventh.
    if (options_.maxUsers > 0 && PeerCount() >= static_cast<size_t>(options_.maxUsers)) {
        Reply(peer, msg::Refused{kCauseMaxUsers});
        peer.closed = true;
        peer.sink->CloseAfterSending();
        return;
    }
    peer.hello = true;
    ++users_;
    peer.appVersion = std::move(m.appVersion);
    peer.nickname = std::move(m.nickname);
    Reply(peer, msg::Welcome{NowMillis(), static_cast<uint32_t>(PeerCount())});
}

void Hub::OnPing(Peer& peer, std::span<const uint8_t> payload) {
    msg::Ping m;
    if (!Decode(payload, m)) return Count(Drop::Malformed);
    Reply(peer,
          msg::Pong{m.clientMicros, NowMillis(), static_cast<uint32_t>(PeerCount()),
                    static_cast<uint32_t>(PlayersInRooms()), static_cast<uint32_t>(rooms_.size())});
}

// --- rooms

Hub::Room* Hub::RoomOf(Peer& peer) {
    return peer.room;
}

// Estimates the growing part of the Joined message: room properties, lobby keys, and each member's
// properties and nickname. The added 2 and 8 are allowances for the small fields around them. It
// walks the whole room on each call.
size_t Hub::RoomStateBytes(const Room& room) const {
    size_t n = EncodedSize(room.setup.properties);
    for (const auto& key : room.setup.lobbyKeys)
        n += key.size() + 2;
    for (const auto& [number, actor] : room.actors)
        n += EncodedSize(actor.properties) + actor.nickname.size() + 8;
    return n;
}

// `why` is written only when the answer is false.
bool Hub::CanJoin(const Room& room, const Table& actorProps, RoomError& why) const {
    if (!room.setup.open) {
        why = RoomError::RoomClosed;
        return false;
    }
    if (room.Full(options_.maxPlayersPerRoom)) {
        why = RoomError::RoomFull;
        return false;
    }
    // The newcomer is charged the longest nickname allowed instead of its real one. A room without
    // space for the newcomer's state reports itself full, though it may have free places.
    if (RoomStateBytes(room) + EncodedSize(actorProps) + kMaxNameBytes >
        options_.maxRoomStateBytes) {
        why = RoomError::RoomFull;
        return false;
    }
    return true;
}

void Hub::OnCreate(Peer& peer, std::string name, RoomSetup setup, Table actorProps, Kind request) {
    if (name.size() > kMaxNameBytes) return Count(Drop::Malformed);
    if (peer.room) return Fail(peer, request, RoomError::AlreadyInRoom, "already in a room");
    if (name.empty()) {
        // The loop steps past names that players have already taken for themselves.
        do {
            name = "room-" + std::to_string(nextRoomName_++);
        } while (rooms_.count(RoomKey(peer.appVersion, name)));
    }
    // Built before `name` is moved into the room below.
    std::string key = RoomKey(peer.appVersion, name);
    if (rooms_.count(key)) return Fail(peer, request, RoomError::RoomExists, "room exists");
    if (options_.maxRooms > 0 && rooms_.size() >= options_.maxRooms) {
        Count(Drop::RoomLimit);
        return Fail(peer, request, RoomError::InvalidRequest, "the server has no place for a room");
    }

    auto room = std::make_unique<Room>();
    room->key = key;
    room->name = std::move(name);
    room->appVersion = peer.appVersion;
    room->setup = std::move(setup);
    room->order = nextRoomOrder_++;
    // Null stands for absent, as in OnSetProperties, so nulls are removed before the size is
    // measured and the room is listed.
    for (auto it = room->setup.properties.begin(); it != room->setup.properties.end();)
        it = it->second.IsNull() ? room->setup.properties.erase(it) : std::next(it);
    // Still ahead of any registration, so returning here simply discards the new room.
    if (RoomStateBytes(*room) + EncodedSize(actorProps) + kMaxNameBytes >
        options_.maxRoomStateBytes) {
        Count(Drop::OverLimit);
        return Fail(peer, request, RoomError::InvalidRequest, "room properties too large");
    }
    // Moving the unique_ptr does not move the Room, so this reference and the pointer in
    // roomsByAge_ stay valid.
    Room& r = *room;
    roomsByAge_.emplace(r.order, &r);
    rooms_.emplace(key, std::move(room));
    // The creator joins like anyone else, and AddActor also does the first listing. A room for one
    // player is full at that point and is not filed.
    AddActor(r, peer, std::move(actorProps));
}

void Hub::OnJoin(Peer& peer, const std::string& name, Table actorProps, Kind request) {
    if (name.size() > kMaxNameBytes) return Count(Drop::Malformed);
    if (peer.room) return Fail(peer, request, RoomError::AlreadyInRoom, "already in a room");
    auto it = rooms_.find(RoomKey(peer.appVersion, name));
    if (it == rooms_.end()) return Fail(peer, request, RoomError::RoomNotFound, "no such room");
    RoomError why = RoomError::None;
    if (!CanJoin(*it->second, actorProps, why)) {
        // Counted when the room has reached the server's cap, not when it merely reached a smaller
        // limit of its own.
        if (it->second->actors.size() >= options_.maxPlayersPerRoom) Count(Drop::RoomLimit);
        return Fail(peer, request, why, "cannot join");
    }
    AddActor(*it->second, peer, std::move(actorProps));
}

void Hub::OnJoinRandom(Peer& peer, std::span<const uint8_t> payload) {
    msg::JoinRandomRoom m;
    if (!Decode(payload, m)) return Count(Drop::Malformed);
    if (peer.room)
        return Fail(peer, Kind::JoinRandomRoom, RoomError::AlreadyInRoom, "already in a room");
    if (Room* room = FindRandomRoom(peer.appVersion, m.expected, m.maxPlayers, m.actorProperties))
        return AddActor(*room, peer, std::move(m.actorProperties));
    Fail(peer, Kind::JoinRandomRoom, RoomError::NoMatchFound, "no matching room");
}

void Hub::OnJoinRandomOrCreate(Peer& peer, std::span<const uint8_t> payload) {
    msg::JoinRandomOrCreateRoom m;
    if (!Decode(payload, m)) return Count(Drop::Malformed);
    constexpr Kind kind = Kind::JoinRandomOrCreateRoom;
    if (peer.room) return Fail(peer, kind, RoomError::AlreadyInRoom, "already in a room");
    if (Room* room = FindRandomRoom(peer.appVersion, m.expected, m.maxPlayers, m.actorProperties))
        return AddActor(*room, peer, std::move(m.actorProperties));
    // `expected` guided only the search; the new room takes its properties from the setup.
    // OnCreate may still refuse, for instance when the name is taken.
    OnCreate(peer, std::move(m.name), std::move(m.setup), std::move(m.actorProperties), kind);
}

// --- the lobby

std::vector<Hub::LobbyKey> Hub::Listings(const Room& room) const {
    std::vector<LobbyKey> out;
    if (!room.setup.open || !room.setup.visible || room.Full(options_.maxPlayersPerRoom))
        return out;
    auto file = [&](uint8_t size) {
        out.push_back({room.appVersion, size, {}, {}});
        for (const std::string& key : room.setup.lobbyKeys) {
            auto p = room.setup.properties.find(key);
            // Values that bytes cannot decide, such as floats, are not filed. MatchesLobby
            // compares them later.
            if (p != room.setup.properties.end() && LookedUpByBytes(p->second))
                out.push_back({room.appVersion, size, key, EncodedValue(p->second)});
        }
    };
    file(room.setup.maxPlayers);
    // Size 0 holds rooms of any size, for searches that do not ask for one.
    if (room.setup.maxPlayers != 0) file(0);
    return out;
}

void Hub::Relist(Room& room) {
    std::vector<LobbyKey> now = Listings(room);
    // Cheap exit for the common case where a join or a property change leaves the room on the same
    // lists.
    if (now == room.listed) return;
    for (const LobbyKey& key : room.listed) {
        auto it = lobby_.find(key);
        // A lobby key given twice produces the same entry twice; the first pass may already have
        // removed the set.
        if (it == lobby_.end()) continue;
        it->second.erase(room.order);
        // Empty sets go, so values that no room has any more leave nothing behind. FindRandomRoom
        // also counts on a missing set meaning no match.
        if (it->second.empty()) lobby_.erase(it);
    }
    for (const LobbyKey& key : now)
        lobby_[key].insert(room.order);
    room.listed = std::move(now);
}

Hub::Room* Hub::FindRandomRoom(const std::string& appVersion, const Table& expected,
                               uint8_t maxPlayers, const Table& actorProps) {
    // The shortest list that every matching room must be on.
    const std::set<uint64_t>* shortest = nullptr;
    // Returns false when no room is on the list, which settles the search, as a match would have
    // to be on it.
    auto narrow = [&](LobbyKey key) {
        auto it = lobby_.find(key);
        if (it == lobby_.end()) return false;
        if (!shortest || it->second.size() < shortest->size()) shortest = &it->second;
        return true;
    };
    for (const auto& [key, value] : expected)
        if (LookedUpByBytes(value) && !narrow({appVersion, maxPlayers, key, EncodedValue(value)}))
            return nullptr;
    // Reached with nothing looked up, because `expected` is empty or holds only values that bytes
    // cannot decide. The plain list for the size is searched then.
    if (!shortest && !narrow({appVersion, maxPlayers, {}, {}})) return nullptr;
    // The set is ordered by creation number, so the oldest matching room is filled first.
    for (uint64_t order : *shortest) {
        Room& room = *roomsByAge_.at(order);
        RoomError why;
        // One list proves only one expectation, so the rest are compared here. CanJoin adds what
        // the lists do not know: whether this newcomer's properties still fit.
        if (MatchesLobby(room.setup, expected) && CanJoin(room, actorProps, why)) return &room;
    }
    return nullptr;
}

void Hub::AddActor(Room& room, Peer& peer, Table actorProps) {
    for (auto it = actorProps.begin(); it != actorProps.end();)
        it = it->second.IsNull() ? actorProps.erase(it) : std::next(it);
    // Numbers only go up within a room and are not reused, so a newcomer cannot get ids that a
    // former member's objects still hold.
    int32_t number = room.nextActor++;
    Actor& actor = room.actors[number];
    actor.number = number;
    actor.peer = peer.id;
    actor.nickname = peer.nickname;
    actor.properties = std::move(actorProps);
    peer.room = &room;
    peer.actor = number;
    ++playersInRooms_;
    // Zero means no master yet, which is the case for the first actor of a new room.
    if (room.master == 0) room.master = number;

    msg::Joined joined;
    joined.name = room.name;
    joined.setup = room.setup;
    joined.self = number;
    joined.master = room.master;
    joined.scene = room.scene;
    // The newcomer was added above, so it finds itself in this list.
    for (const auto& [n, a] : room.actors)
        joined.actors.push_back({n, a.nickname, a.properties});
    SendCatchUp(peer, Encode(joined));
    // Creations and buffered calls, in the order they happened.
    for (const CachedEvent& e : room.cache)
        SendCatchUp(peer, e.payload);

    // The others hear of it only after its own catch-up has been sent. The newcomer is left out,
    // since Joined already told it everything here.
    Broadcast(room, Encode(msg::ActorJoined{{number, actor.nickname, actor.properties}}), number);
    Relist(room);
}

void Hub::RemoveActor(Room& room, int32_t number, bool notify, bool kicked) {
    auto it = room.actors.find(number);
    if (it == room.actors.end()) return;
    auto peerIt = peers_.find(it->second.peer);
    if (peerIt != peers_.end()) {
        Peer& peer = *peerIt->second;
        // Sent while the peer is still tied to the room. Disconnect passes notify as false, as the
        // connection is going away.
        if (notify) Reply(peer, msg::Left{kicked});
        peer.room = nullptr;
        peer.actor = 0;
    }
    room.actors.erase(it);
    --playersInRooms_;

    // The last one out ends the room, so its objects and cache go with it and nobody is left to
    // notify.
    if (room.actors.empty()) {
        room.setup.open = false;  // files it nowhere
        // Must come before the two erases: FindRandomRoom looks up the orders it finds with at(),
        // which throws when one is gone.
        Relist(room);
        roomsByAge_.erase(room.order);
        rooms_.erase(room.key);  // `room` is gone from here on
        return;
    }
    // The map is ordered, so the longest-standing member takes over.
    if (room.master == number) room.master = room.actors.begin()->first;
    Relist(room);
    // The leave notice goes first, so receivers still see the leaver's objects in it.
    Broadcast(room, Encode(msg::ActorLeft{number, room.master}));

    // With cleanup off, the objects and cached events stay under the departed number, and the
    // master may still destroy those objects.
    if (!room.setup.cleanupOnLeave) return;
    std::vector<int32_t> gone;
    for (const auto& [viewId, owner] : room.objects)
        if (owner == number) gone.push_back(viewId);
    // Gives the notices a fixed order, where the hash map has none, and the binary search below
    // needs sorted input.
    std::sort(gone.begin(), gone.end());
    for (int32_t viewId : gone) {
        room.objects.erase(viewId);
        Broadcast(room, Encode(msg::Destroyed{viewId}));
    }
    // Takes out the leaver's own events and also other members' calls on its objects, which would
    // otherwise be replayed against objects that no longer exist.
    Uncache(room, [&](const CachedEvent& e) {
        return e.sender == number || std::binary_search(gone.begin(), gone.end(), e.viewId);
    });
}

// --- properties

void Hub::OnSetProperties(Peer& peer, std::span<const uint8_t> payload) {
    msg::SetProperties m;
    if (!Decode(payload, m)) return Count(Drop::Malformed);
    Room* room = RoomOf(peer);
    if (!room) return Count(Drop::NotInRoom);
    Table* target = nullptr;
    // Target 0 is the room itself, which no actor number can clash with as they start at 1.
    if (m.target == 0) {
        target = &room->setup.properties;
    } else {
        auto a = room->actors.find(m.target);
        if (a == room->actors.end()) return Count(Drop::UnknownTarget);
        target = &a->second.properties;
    }

    auto reject = [&] { Reply(peer, msg::PropsRejected{m.target, m.requestId}); };
    // A compare-and-set: one mismatch rejects the whole request before anything changes. An absent
    // key counts as null, so when two members both claim "Owner" expecting null, the first one
    // processed gets it and the second is rejected.
    if (m.checked) {
        for (const auto& [key, expected] : m.expected) {
            auto it = target->find(key);
            const Value& actual = it == target->end() ? Value() : it->second;
            if (actual != expected) return reject();
        }
    }
    // Changes go to a copy, so a request that turns out too large leaves the target as it was.
    Table updated = *target;
    for (const auto& [key, v] : m.changes) {
        if (v.IsNull())
            updated.erase(key);
        else
            updated.insert_or_assign(key, v);
    }
    size_t before = EncodedSize(*target), after = EncodedSize(updated);
    // The room's total already includes the old table, so that is swapped for the new one: 1000 in
    // total with 200 becoming 260 gives 1060. Changes that do not grow the table pass even when
    // the room is over its limit.
    if (after > before && RoomStateBytes(*room) - before + after > options_.maxRoomStateBytes) {
        Count(Drop::OverLimit);
        return reject();
    }
    *target = std::move(updated);
    // Actor properties play no part in the lobby, so only room changes relist.
    if (m.target == 0) Relist(*room);
    // Everyone, the sender included, applies changes in the hub's order, so all copies agree.
    Broadcast(*room,
              Encode(msg::PropsChanged{m.target, peer.actor, m.requestId, std::move(m.changes)}));
}

void Hub::OnSetNickname(Peer& peer, std::span<const uint8_t> payload) {
    msg::SetNickname m;
    if (!Decode(payload, m) || m.nickname.size() > kMaxNameBytes) return Count(Drop::Malformed);
    // Kept on the peer as well, so the name holds outside a room and goes along into the next one.
    peer.nickname = m.nickname;
    Room* room = RoomOf(peer);
    if (!room) return;
    room->actors[peer.actor].nickname = m.nickname;
    Broadcast(*room, Encode(msg::ActorRenamed{peer.actor, std::move(m.nickname)}), peer.actor);
}

// --- networked objects

bool Hub::ViewKnown(const Room& room, int32_t viewId) const {
    // Ids below 1000 belong to scene objects, which every client builds with its scene.
    if (viewId > 0 && viewId < kIdsPerActor) return true;
    return room.objects.count(viewId) != 0;
}

int32_t Hub::ViewController(const Room& room, int32_t viewId) const {
    // Scene objects have no owner entry and follow whoever is master at the moment.
    if (viewId > 0 && viewId < kIdsPerActor) return room.master;
    auto it = room.objects.find(viewId);
    // Zero equals no actor's number, so nobody passes as controller of an unknown object.
    return it == room.objects.end() ? 0 : it->second;
}

// Stores an event for later joiners, evicting the oldest calls if needed. Returns false, with the
// cache untouched, when it cannot be stored; OnInstantiate then refuses the object.
bool Hub::Cache(Room& room, int32_t viewId, int32_t sender, const Bytes& payload, bool creation) {
    auto fits = [&] {
        return room.cache.size() < options_.maxCachedEvents &&
               room.cacheBytes + payload.size() <= options_.maxCachedBytes;
    };
    // SendCatchUp would not send such an event, so caching it would only take up space.
    if (payload.size() > kMaxFrameBytes) {
        Count(Drop::OverLimit);
        return false;
    }
    if (!fits()) {
        // Only calls make way; when all of them would not be enough, none is dropped.
        size_t creations = 0, creationBytes = 0;
        for (const CachedEvent& e : room.cache)
            if (e.creation) ++creations, creationBytes += e.payload.size();
        // With a limit of 100 bytes, creations of 60, calls of 30 and a new event of 30, the sum
        // without calls is 90, so it can fit. Calls are then dropped until at most 70 bytes
        // remain.
        if (creations >= options_.maxCachedEvents ||
            creationBytes + payload.size() > options_.maxCachedBytes) {
            Count(Drop::CacheFull);
            return false;
        }
        // This ends, because the check above proved that the event fits once no calls are left.
        while (!fits())
            DropOldestCall(room);
    }
    room.cache.push_back({viewId, sender, creation, payload});
    room.cacheBytes += payload.size();
    return true;
}

// A call that made way is lost to later joiners only; the objects stay complete.
bool Hub::DropOldestCall(Room& room) {
    // Events are appended in order, so the first one that is not a creation is the oldest call.
    auto it = std::find_if(room.cache.begin(), room.cache.end(),
                           [](const CachedEvent& e) { return !e.creation; });
    if (it == room.cache.end()) return false;
    room.cacheBytes -= it->payload.size();
    room.cache.erase(it);
    Count(Drop::CacheFull);
    return true;
}

template <typename Pred>
void Hub::Uncache(Room& room, Pred drop) {
    // The byte total is adjusted inside the predicate, which runs once per event, so it cannot
    // drift from the contents.
    std::erase_if(room.cache, [&](const CachedEvent& e) {
        if (!drop(e)) return false;
        room.cacheBytes -= e.payload.size();
        return true;
    });
}

uint64_t Hub::SentTime(uint64_t claimed) const {
    // A sender's own reading of the server clock is kept when plausible: it makes the
    // age seen by receivers include the first leg. Anything else gets the hub's time.
    uint64_t now = NowMillis();
    uint64_t oldest =
        now - std::min<uint64_t>(now, static_cast<uint64_t>(options_.maxSendAge * 1000));
    // With now at 10000 ms and a maximum age of 2 s, claims from 8000 to 10000 are kept. An older
    // or future one becomes 10000. Early on, the window starts at 0 instead of wrapping below it.
    return claimed >= oldest && claimed <= now ? claimed : now;
}

void Hub::OnInstantiate(Peer& peer, std::span<const uint8_t> payload) {
    msg::Instantiate m;
    if (!Decode(payload, m) || m.path.empty() || m.path.size() > kMaxPathBytes)
        return Count(Drop::Malformed);
    Room* room = RoomOf(peer);
    if (!room) return Count(Drop::NotInRoom);
    // A client numbers its own objects: actor * 1000 + 1..999.
    if (m.viewId / kIdsPerActor != peer.actor || m.viewId % kIdsPerActor == 0)
        return Count(Drop::Denied);
    // An id in use is refused, so a live object cannot be replaced by a second creation. After a
    // destroy the same id is free again.
    if (room->objects.count(m.viewId)) return Count(Drop::Denied);
    Bytes event = Encode(msg::Instantiated{m.viewId, peer.actor, std::move(m.path), m.position,
                                           m.rotation, m.group, std::move(m.data), NowMillis()});
    // A creation later joiners could not be given is refused for everybody, so that
    // every copy of the room holds the same objects.
    if (!Cache(*room, m.viewId, peer.actor, event, true)) return;
    // Comes after the caching, so a refused creation leaves no trace in the room.
    room->objects.emplace(m.viewId, peer.actor);
    Broadcast(*room, event, peer.actor);
}

void Hub::OnDestroy(Peer& peer, std::span<const uint8_t> payload) {
    msg::Destroy m;
    if (!Decode(payload, m)) return Count(Drop::Malformed);
    Room* room = RoomOf(peer);
    if (!room) return Count(Drop::NotInRoom);
    auto it = room->objects.find(m.viewId);
    if (it == room->objects.end()) return Count(Drop::UnknownTarget);
    // The master may destroy anyone's object, other members only their own.
    if (it->second != peer.actor && room->master != peer.actor) return Count(Drop::Denied);
    room->objects.erase(it);
    // Removes the creation and any buffered calls on the object, so later joiners do not see it
    // appear again.
    Uncache(*room, [&](const CachedEvent& e) { return e.viewId == m.viewId; });
    Broadcast(*room, Encode(msg::Destroyed{m.viewId}), peer.actor);
}

void Hub::OnDestroyAll(Peer& peer) {
    Room* room = RoomOf(peer);
    if (!room) return Count(Drop::NotInRoom);
    if (room->master != peer.actor) return Count(Drop::Denied);
    room->objects.clear();
    // Buffered calls on scene objects go too, although those objects have no entry in `objects`.
    room->cache.clear();
    room->cacheBytes = 0;
    Broadcast(*room, Encode(msg::DestroyedAll{}), peer.actor);
}

// --- remote calls and the state stream

void Hub::OnRpc(Peer& peer, std::span<const uint8_t> payload) {
    msg::Rpc m;
    // Routes past the last known one and unknown flag bits are refused here, so the switch below
    // meets only the routes it lists.
    if (!Decode(payload, m) || m.method.empty() || m.method.size() > kMaxNameBytes ||
        m.route > static_cast<uint8_t>(RpcRoute::One) || m.flags > (kRpcBuffered | kRpcViaServer))
        return Count(Drop::Malformed);
    Room* room = RoomOf(peer);
    if (!room) return Count(Drop::NotInRoom);
    if (!ViewKnown(*room, m.viewId)) return Count(Drop::UnknownTarget);
    auto route = static_cast<RpcRoute>(m.route);
    if (route == RpcRoute::One && !room->actors.count(m.actor)) return Count(Drop::UnknownTarget);

    // The arguments are copied across in encoded form, without building the values. The encoded
    // event is shared by live delivery and the cache, so later joiners get the same bytes.
    Bytes event =
        Encode(msg::RpcEvent{peer.actor, SentTime(m.sentMillis), m.viewId, m.method, m.args});
    switch (route) {
        case RpcRoute::All:
            // Through the server the sender gets its own call back, in the hub's order.
            Broadcast(*room, event, (m.flags & kRpcViaServer) ? 0 : peer.actor);
            break;
        case RpcRoute::Others:
            Broadcast(*room, event, peer.actor);
            break;
        case RpcRoute::One:
            SendToActor(*room, m.actor, event);
            break;
    }
    // Calls to a single actor are not kept for later joiners. The live call has already gone out
    // at this point, so a full cache costs only the replay.
    if ((m.flags & kRpcBuffered) && route != RpcRoute::One)
        Cache(*room, m.viewId, peer.actor, event, false);
}

void Hub::OnState(Peer& peer, std::span<const uint8_t> payload) {
    msg::State m;
    if (!Decode(payload, m)) return Count(Drop::Malformed);
    Room* room = RoomOf(peer);
    if (!room) return Count(Drop::NotInRoom);
    if (!ViewKnown(*room, m.viewId)) return Count(Drop::UnknownTarget);
    // Only the controller of an object streams its state.
    if (ViewController(*room, m.viewId) != peer.actor) return Count(Drop::Denied);
    // Sent as unreliable and never cached: a newcomer sees an object's state from the next update
    // on. The sequence number is passed through for the receivers.
    Broadcast(*room,
              Encode(msg::StateEvent{peer.actor, SentTime(m.sentMillis), m.viewId, m.sequence,
                                     m.segments}),
              peer.actor, false);
}

// --- room control

void Hub::OnLoadScene(Peer& peer, std::span<const uint8_t> payload) {
    msg::LoadScene m;
    if (!Decode(payload, m) || m.name.empty() || m.name.size() > kMaxNameBytes)
        return Count(Drop::Malformed);
    Room* room = RoomOf(peer);
    if (!room) return Count(Drop::NotInRoom);
    if (room->master != peer.actor) return Count(Drop::Denied);
    // Remembered so that AddActor can name the current scene to later joiners.
    room->scene = m.name;
    Broadcast(*room, Encode(msg::SceneLoad{std::move(m.name)}), peer.actor);
}

void Hub::OnSetRoomFlags(Peer& peer, std::span<const uint8_t> payload) {
    msg::SetRoomFlags m;
    if (!Decode(payload, m)) return Count(Drop::Malformed);
    Room* room = RoomOf(peer);
    if (!room) return Count(Drop::NotInRoom);
    room->setup.open = m.open;
    room->setup.visible = m.visible;
    // Closing or hiding the room takes it off the lobby lists at once, and reopening files it
    // again. Members already inside are not affected.
    Relist(*room);
    Broadcast(*room, Encode(msg::RoomFlags{m.open, m.visible}));
}

void Hub::OnKick(Peer& peer, std::span<const uint8_t> payload) {
    msg::Kick m;
    if (!Decode(payload, m)) return Count(Drop::Malformed);
    Room* room = RoomOf(peer);
    if (!room) return Count(Drop::NotInRoom);
    // A master cannot kick itself; leaving goes through LeaveRoom.
    if (room->master != peer.actor || m.actor == peer.actor) return Count(Drop::Denied);
    if (!room->actors.count(m.actor)) return Count(Drop::UnknownTarget);
    // The kicked peer gets its Left message with the kicked flag, and its connection stays open,
    // so it can go on to another room.
    RemoveActor(*room, m.actor, true, true);
}

}  // namespace engine::net
