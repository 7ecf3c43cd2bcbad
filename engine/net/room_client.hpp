#pragma once
// A client's room-service connection, one per world (World::Get<RoomClient>()).
//
// Everything the hub sends is handled in the frame's first step (Phase::NetReceive):
// notices, remote calls, creations, state reads. What this client sends is queued
// and goes out at the send rate in step 9 (Phase::NetSend), together with the state
// stream of the objects it owns. Requests that cannot be made now (not connected,
// already joining, not in a room) return false with a log line; nothing from the
// wire is trusted: bad messages are dropped and counted in Stats().
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/net/network_object.hpp"
#include "engine/net/player.hpp"
#include "engine/net/room_callbacks.hpp"
#include "engine/net/transport.hpp"

namespace engine::net {

struct RoomOptions {
    uint8_t maxPlayers = 0;  // 0: no limit
    bool isVisible = true;
    bool isOpen = true;
    Table customRoomProperties;
    std::vector<std::string> customRoomPropertiesForLobby;  // matched by random joins
};

struct RoomInfo {
    std::string name;
    int playerCount = 0;
    int maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    bool cleanupOnLeave = true;
    std::vector<std::string> lobbyKeys;
    const Table& CustomProperties() const { return properties.Visible(); }
    const Value& Get(const std::string& key) const { return properties.Get(key); }

private:
    friend class RoomClient;
    PropertyCache properties;
};

enum class ClientState { Disconnected, Connecting, ConnectedToMaster, Joining, Joined, Leaving };

// Why the client last left a room.
enum class LeaveReason { None, Requested, Kicked, ConnectionLost };

struct ClientStats {
    uint64_t received = 0;
    uint64_t malformed = 0;        // undecodable messages
    uint64_t unknownKind = 0;      // kinds a client does not take
    uint64_t unknownView = 0;      // calls, state or destroys for ids not here
    uint64_t unknownMethod = 0;    // calls to methods the object did not register
    uint64_t badArguments = 0;     // wrong argument count or types
    uint64_t badState = 0;         // state that does not fit the observed components
    uint64_t staleState = 0;       // state older than what was already read
    uint64_t missingTemplate = 0;  // creations of templates this client does not have
};

class RoomClient : public Service {
public:
    explicit RoomClient(World& world);
    ~RoomClient() override;

    static RoomClient& Of(World& world) { return world.Get<RoomClient>(); }
    // The room client of the calling thread's world.
    static RoomClient& Current() { return Of(World::Current()); }

    // --- connection
    // TCP to the settings' "RoomServerAddress" and "RoomServerPort".
    bool ConnectUsingSettings(const std::string& appVersion);
    bool Connect(std::unique_ptr<Transport> transport, const std::string& appVersion);
    void Disconnect();
    ClientState State() const { return state_; }
    bool IsConnected() const { return state_ != ClientState::Disconnected; }
    bool IsConnectedAndReady() const {
        return state_ == ClientState::ConnectedToMaster || InRoom();
    }
    bool InRoom() const { return state_ == ClientState::Joined; }

    void SetNickName(const std::string& nickname);
    const std::string& NickName() const { return nickname_; }

    // --- rooms
    bool CreateRoom(const std::string& name, const RoomOptions& options);
    bool JoinRoom(const std::string& name);
    bool JoinOrCreateRoom(const std::string& name, const RoomOptions& options);
    bool JoinRandomRoom(const Table& expectedProperties = {}, uint8_t maxPlayers = 0);
    // Joins at random as above or, when no room fits, creates `name` with `options`,
    // in one step on the hub, so that searchers who ask at the same moment meet. The
    // join half cannot fail: a failure is the creation's (OnCreateRoomFailed).
    bool JoinRandomOrCreateRoom(const Table& expectedProperties, uint8_t maxPlayers,
                                const std::string& name, const RoomOptions& options);
    bool LeaveRoom();
    // Why the last room was left; read it in OnLeftRoom to tell a kick from a leave.
    LeaveReason LastLeaveReason() const { return leaveReason_; }
    // A room created from now on keeps (false) or removes (true, the default) the
    // networked objects and buffered calls of a player who leaves.
    void SetAutoCleanUpPlayerObjects(bool on) { autoCleanUp_ = on; }
    bool AutoCleanUpPlayerObjects() const { return autoCleanUp_; }

    const RoomInfo* CurrentRoom() const { return InRoom() ? &room_ : nullptr; }
    void SetRoomOpen(bool open);
    void SetRoomVisible(bool visible);
    // The master client removes another player from the room.
    bool KickPlayer(int actor);

    const Player& LocalPlayer() const;
    int LocalActorNumber() const { return InRoom() ? self_ : 0; }
    bool IsMasterClient() const { return InRoom() && master_ == self_; }
    const Player* MasterClient() const { return FindPlayer(master_); }
    const Player* FindPlayer(int actor) const;
    std::vector<const Player*> PlayerList() const;  // by actor number
    std::vector<const Player*> PlayerListOthers() const;

    // --- properties. A write without `expected` is visible here at once; with
    // `expected` it is applied only if every expected key still holds its value on
    // the hub, and `done` tells which. Null values remove keys.
    bool SetRoomProperties(const Table& changes, const Table* expected = nullptr,
                           std::function<void(bool applied)> done = {});
    bool SetPlayerProperties(int actor, const Table& changes, const Table* expected = nullptr,
                             std::function<void(bool applied)> done = {});
    // Outside a room the local player's properties are kept and go along with the next join.
    bool SetLocalPlayerProperties(const Table& changes);
    // Adds to an int room property (absent counts as 0) by compare-and-set, retrying
    // until no other write got in between; `done` gets the value written.
    bool AddToRoomProperty(const std::string& key, int32_t delta,
                           std::function<void(bool applied, int32_t value)> done = {});

    // --- networked objects
    // Creates the template here and on every other client of the room (and on later
    // joiners); nullptr outside a room or for an unknown template.
    Object* Instantiate(const std::string& path, Vec3 position, float rotation = 0,
                        uint8_t group = 0, ValueArray data = {});
    // Destroys a created object everywhere (its owner or the master client).
    bool Destroy(Object* object);
    // The master client destroys every created object of the room, with its buffered calls.
    bool DestroyAll();
    NetworkObject* FindView(int viewId) const;

    // --- scenes: with automatic sync on, the master client's loads are followed by
    // every client of the room, later joiners included.
    void SetAutomaticallySyncScene(bool on) { syncScene_ = on; }
    bool AutomaticallySyncScene() const { return syncScene_; }
    void LoadLevel(const std::string& scene);

    // --- clock, ping, counts
    double ServerTime() const;
    int Ping() const { return pingMillis_; }  // last round trip, ms
    int CountOfPlayers() const { return playersOnline_; }
    int CountOfPlayersInRooms() const { return playersInRooms_; }
    int CountOfRooms() const { return roomCount_; }
    // How often queued messages go out, per second.
    void SetSendRate(int perSecond);
    int SendRate() const { return sendRate_; }
    // How often owned objects stream their state, per second (default 10).
    void SetSerializationRate(int perSecond);
    int SerializationRate() const { return serializationRate_; }

    // --- the application in the background: a pause longer than the background
    // time-out ends the connection on resume, so a player who left the app long
    // ago does not hold a seat in a room that went on without them.
    void SetBackgroundTimeout(float seconds) { backgroundTimeout_ = seconds; }
    float BackgroundTimeout() const { return backgroundTimeout_; }
    void ApplicationPaused(bool paused);

    // --- notices
    void AddCallbackTarget(RoomCallbacks* target);
    void RemoveCallbackTarget(RoomCallbacks* target);

    const ClientStats& Stats() const { return stats_; }
    void OnPhase(Phase phase) override;

private:
    friend class NetworkObject;

    void Queue(Bytes payload, bool reliable = true);
    template <typename M>
    void QueueMessage(const M& m) {
        Queue(Encode(m));
    }
    void Flush();
    void Receive();
    void Handle(const Bytes& payload);
    void Notify(const std::function<void(RoomCallbacks&)>& fn);
    void NotifyLater(std::function<void(RoomCallbacks&)> fn);
    bool ReadyForRoomRequest(const char* what);
    RoomSetup SetupFrom(const RoomOptions& options) const;
    uint64_t ServerMillis() const;

    void OnWelcome(const Bytes& p);
    void OnPong(const Bytes& p);
    void OnJoined(const Bytes& p);
    void OnOpFailed(const Bytes& p);
    void OnLeft(const Bytes& p);
    void OnActorJoined(const Bytes& p);
    void OnActorLeft(const Bytes& p);
    void OnPropsChanged(const Bytes& p);
    void OnPropsRejected(const Bytes& p);
    void OnInstantiated(const Bytes& p);
    void OnDestroyed(const Bytes& p);
    void OnDestroyedAll(const Bytes& p);
    void OnRpcEvent(const Bytes& p);
    void OnStateEvent(const Bytes& p);
    // A message about one networked object carrying an encoded array: the object,
    // or null (counted) when the message is malformed or names no object here.
    template <typename M>
    NetworkObject* DecodeViewMessage(const Bytes& p, M& m, RawArray M::*array, ValueArray& values);
    void OnSceneLoad(const Bytes& p);
    void OnRoomFlags(const Bytes& p);
    void OnActorRenamed(const Bytes& p);
    void LostConnection(DisconnectCause cause);
    void LeaveRoomState();
    void SendStateStreams();
    void AddClockSample(double roundTrip, uint64_t serverMillis, double receivedAt);

    bool SetProperties(int target, PropertyCache* cache, const Table& changes,
                       const Table* expected, std::function<void(bool)> done);
    Object* Spawn(const std::string& path, Vec3 position, float rotation, int viewId, int owner,
                  uint8_t group, ValueArray data);
    int AllocateViewId();
    void Register(NetworkObject& view);
    void Unregister(NetworkObject& view);
    void DestroyCreatedObjects();
    void SendRpc(NetworkObject& view, const std::string& method, RpcTarget target, int actor,
                 ValueArray args);
    void RunLocally(NetworkObject& view, const std::string& method, const ValueArray& args);
    void CountInvoke(InvokeResult result);

    World& world_;
    std::unique_ptr<Transport> transport_;
    ClientState state_ = ClientState::Disconnected;
    DisconnectCause refusedCause_ = DisconnectCause::None;
    std::string appVersion_;
    std::string nickname_;
    bool autoCleanUp_ = true;
    bool syncScene_ = false;

    RoomInfo room_;
    std::map<int, Player> players_;
    Player outsidePlayer_;  // the local player while not in a room
    int self_ = 0;
    int master_ = 0;

    std::map<int, Ref<NetworkObject>> views_;  // ordered: state goes out in id order
    int nextViewNumber_ = 1;

    uint32_t nextRequestId_ = 1;
    std::unordered_map<uint32_t, std::function<void(bool)>> propertyCallbacks_;

    std::vector<std::pair<Bytes, bool>> outgoing_;
    std::deque<Bytes> inbox_;
    std::vector<Bytes> polled_;
    bool holdForSceneLoad_ = false;
    std::vector<std::function<void(RoomCallbacks&)>> laterNotices_;
    std::vector<RoomCallbacks*> targets_;

    double clockOffset_ = 0;
    std::deque<std::pair<double, double>> clockSamples_;  // round trip, offset
    double helloSentAt_ = 0;
    int pingMillis_ = 0;
    int playersOnline_ = 0, playersInRooms_ = 0, roomCount_ = 0;
    double nextPing_ = 0;
    int sendRate_ = 30;
    int serializationRate_ = 10;
    double nextFlush_ = 0;
    double nextSerialize_ = 0;
    ClientStats stats_;
    LeaveReason leaveReason_ = LeaveReason::None;
    float backgroundTimeout_ = 60;
    double pausedAt_ = -1;  // wall-clock seconds, -1 while not paused
};

// A component that receives room notices while it is enabled. A subclass that
// overrides OnEnable or OnDisable calls these as well.
class RoomCallbacksComponent : public Component, public RoomCallbacks {
public:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine::net
