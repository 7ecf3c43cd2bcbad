#pragma once
// The room service's server logic, shared by the in-process transport and
// duel-roomserver: connected peers, rooms and their actors, properties with
// compare-and-set, the master client, networked objects, remote-call routing and
// buffering, the state stream, scene loading and the server clock.
//
// The hub is single-threaded: a transport feeds it whole payloads (Receive) from
// one thread at a time and it answers through each peer's HubPeer. Nothing a peer
// sends is trusted: malformed messages, unknown kinds, requests a peer may not make
// and unknown targets are dropped and counted (Stats), never acted on.
#include <array>
#include <compare>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>

#include "engine/net/protocol.hpp"

namespace engine::net {

using PeerId = uint32_t;

// The hub's side of one connection.
class HubPeer {
public:
    virtual ~HubPeer() = default;
    // A payload for this peer; `reliable` is false for state-stream messages, which a
    // transport may lose.
    virtual void Deliver(const Bytes& payload, bool reliable) = 0;
    // What a joiner is sent to catch up (the room, then its buffered creations and
    // calls), in order and before anything live. It is bounded by the room limits,
    // so a transport may keep it out of its limit on a slow reader's backlog.
    virtual void DeliverCatchUp(const Bytes& payload) { Deliver(payload, true); }
    // The hub is done with this peer (refused, or another protocol): close the
    // connection once what was delivered has gone out. Must not call back into the hub.
    virtual void CloseAfterSending() = 0;
};

struct HubOptions {
    int maxUsers = 0;  // 0: no limit
    // Seconds on the server clock; empty: a steady clock started with the hub.
    std::function<double()> clock;
    // Room and player properties with nicknames of one room, encoded; a room stays
    // within one Joined frame.
    size_t maxRoomStateBytes = 192 * 1024;
    // Buffered calls and creations kept per room for later joiners, by count and by
    // encoded bytes; the oldest calls make way for new ones.
    size_t maxCachedEvents = 20000;
    size_t maxCachedBytes = 2 * 1024 * 1024;
    size_t maxRooms = 1000;         // 0: no limit
    size_t maxPlayersPerRoom = 32;  // whatever a room asks for; at most 255
    // How far back the hub accepts a sender's send time before it uses its own.
    double maxSendAge = 2.0;
};

enum class Drop : uint8_t {
    Malformed,      // undecodable fields, bad lengths, out-of-range values
    UnknownKind,    // a kind the hub does not take
    BeforeHello,    // anything but Hello on a fresh connection, or a second Hello
    NotInRoom,      // a room message from a peer outside any room
    UnknownTarget,  // unknown network id or actor
    Denied,         // a request the peer may not make (not owner, not master client)
    OverLimit,      // room state, or a message too large to deliver
    RoomLimit,      // a room the server has no place for, or a join past its player cap
    CacheFull,      // a buffered event dropped (or not kept) for the room's cache limits
    kCount
};
const char* DropName(Drop drop);

struct HubStats {
    uint64_t received = 0;
    uint64_t delivered = 0;
    std::array<uint64_t, static_cast<size_t>(Drop::kCount)> dropped{};
    uint64_t Dropped(Drop d) const { return dropped[static_cast<size_t>(d)]; }
    uint64_t TotalDropped() const;
};

class Hub {
public:
    explicit Hub(HubOptions options = {});
    ~Hub();
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    // A new connection; the peer must outlive its Disconnect.
    PeerId Connect(HubPeer& peer);
    // One payload from a peer. A payload of another protocol version closes the peer.
    void Receive(PeerId peer, std::span<const uint8_t> payload);
    // The connection is gone: the peer leaves its room as if it had asked to.
    void Disconnect(PeerId peer);

    double Now() const;
    uint64_t NowMillis() const;
    const HubStats& Stats() const { return stats_; }

    size_t PeerCount() const { return users_; }  // peers that said Hello
    bool SaidHello(PeerId peer) const;
    size_t RoomCount() const { return rooms_.size(); }
    size_t PlayersInRooms() const { return playersInRooms_; }

    // Read-only views for tests and tools.
    struct RoomView {
        std::string name;
        int players = 0;
        int master = 0;
        bool open = true, visible = true;
        size_t objects = 0, cachedEvents = 0, cachedBytes = 0;
        Table properties;
    };
    std::optional<RoomView> FindRoom(const std::string& appVersion, const std::string& name) const;

private:
    struct Actor;
    struct Room;
    struct Peer;

    void Count(Drop d) { ++stats_.dropped[static_cast<size_t>(d)]; }
    void Send(Peer& peer, const Bytes& payload, bool reliable = true);
    void SendCatchUp(Peer& peer, const Bytes& payload);
    void SendToActor(Room& room, int32_t actor, const Bytes& payload, bool reliable = true);
    void Broadcast(Room& room, const Bytes& payload, int32_t except = 0, bool reliable = true);
    template <typename M>
    void Reply(Peer& peer, const M& m) {
        Send(peer, Encode(m));
    }
    void Fail(Peer& peer, Kind request, RoomError code, std::string message);

    void Dispatch(Peer& peer, Kind kind, std::span<const uint8_t> payload);
    void OnHello(Peer& peer, std::span<const uint8_t> payload);
    void OnCreate(Peer& peer, std::string name, RoomSetup setup, Table actorProps, Kind request);
    void OnJoin(Peer& peer, const std::string& name, Table actorProps, Kind request);
    void OnJoinRandom(Peer& peer, std::span<const uint8_t> payload);
    void OnJoinRandomOrCreate(Peer& peer, std::span<const uint8_t> payload);
    void OnSetProperties(Peer& peer, std::span<const uint8_t> payload);
    void OnSetNickname(Peer& peer, std::span<const uint8_t> payload);
    void OnInstantiate(Peer& peer, std::span<const uint8_t> payload);
    void OnDestroy(Peer& peer, std::span<const uint8_t> payload);
    void OnDestroyAll(Peer& peer);
    void OnRpc(Peer& peer, std::span<const uint8_t> payload);
    void OnState(Peer& peer, std::span<const uint8_t> payload);
    void OnLoadScene(Peer& peer, std::span<const uint8_t> payload);
    void OnSetRoomFlags(Peer& peer, std::span<const uint8_t> payload);
    void OnKick(Peer& peer, std::span<const uint8_t> payload);
    void OnPing(Peer& peer, std::span<const uint8_t> payload);

    Room* RoomOf(Peer& peer);

    // Rooms a random join may enter (open, visible, with a free place) are filed by
    // version and size (and again under size 0, "any size"): as a whole, and by the
    // value of each property listed for the lobby. A search looks at the shortest
    // list its expected properties select, oldest room first, instead of every room.
    struct LobbyKey {
        std::string appVersion;
        uint8_t maxPlayers = 0;
        std::string property;  // with an empty value: the whole list
        Bytes value;           // the property's encoded value
        auto operator<=>(const LobbyKey&) const = default;
    };
    std::vector<LobbyKey> Listings(const Room& room) const;
    // Files the room under what it shows now; call after anything that changes it.
    void Relist(Room& room);
    Room* FindRandomRoom(const std::string& appVersion, const Table& expected, uint8_t maxPlayers,
                         const Table& actorProps);
    bool CanJoin(const Room& room, const Table& actorProps, RoomError& why) const;
    void AddActor(Room& room, Peer& peer, Table actorProps);
    // Takes the actor out; `notify` sends the peer its Left message.
    void RemoveActor(Room& room, int32_t actor, bool notify, bool kicked);
    bool ViewKnown(const Room& room, int32_t viewId) const;
    int32_t ViewController(const Room& room, int32_t viewId) const;
    // Keeps an event for later joiners; false when it cannot be kept even after the
    // oldest buffered calls made way (creations are never dropped for space).
    bool Cache(Room& room, int32_t viewId, int32_t sender, const Bytes& payload, bool creation);
    bool DropOldestCall(Room& room);
    template <typename Pred>
    void Uncache(Room& room, Pred drop);
    uint64_t SentTime(uint64_t claimedMillis) const;
    size_t RoomStateBytes(const Room& room) const;
    static std::string RoomKey(const std::string& appVersion, const std::string& name);

    HubOptions options_;
    std::function<double()> clock_;
    HubStats stats_;
    PeerId nextPeer_ = 1;
    std::unordered_map<PeerId, std::unique_ptr<Peer>> peers_;
    std::map<std::string, std::unique_ptr<Room>> rooms_;
    std::map<uint64_t, Room*> roomsByAge_;          // random joins fill the oldest room first
    std::map<LobbyKey, std::set<uint64_t>> lobby_;  // room orders, oldest first
    uint64_t nextRoomOrder_ = 1;
    uint64_t nextRoomName_ = 1;
    size_t users_ = 0;
    size_t playersInRooms_ = 0;
};

}  // namespace engine::net
