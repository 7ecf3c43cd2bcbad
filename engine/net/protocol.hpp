#pragma once
// Messages between room clients and the hub. A payload is
//   u8 protocol version | u8 kind | the message's fields in declaration order
// (field encodings in codec.hpp). Each message lists its fields once, in Visit,
// and the same list drives encoding and decoding.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/net/codec.hpp"

namespace engine::net {

inline constexpr uint8_t kProtocolVersion = 1;

// The hub's answer to a client over its user limit (also the client's disconnect cause).
inline constexpr int32_t kCauseMaxUsers = 32757;

enum class Kind : uint8_t {
    // client to hub
    Hello = 1,
    Ping,
    CreateRoom,
    JoinRoom,
    JoinOrCreateRoom,
    JoinRandomRoom,
    LeaveRoom,
    SetProperties,
    SetNickname,
    Instantiate,
    Destroy,
    DestroyAll,
    Rpc,
    State,
    LoadScene,
    SetRoomFlags,
    Kick,
    JoinRandomOrCreateRoom,
    // hub to client
    Welcome = 64,
    Refused,
    Pong,
    Joined,
    OpFailed,
    Left,
    ActorJoined,
    ActorLeft,
    PropsChanged,
    PropsRejected,
    Instantiated,
    Destroyed,
    DestroyedAll,
    RpcEvent,
    StateEvent,
    SceneLoad,
    RoomFlags,
    ActorRenamed,
};

const char* KindName(Kind kind);

// Why a room operation failed (OpFailed::code).
enum class RoomError : int32_t {
    None = 0,
    RoomNotFound = 1,
    RoomFull = 2,
    RoomClosed = 3,
    RoomExists = 4,
    NoMatchFound = 5,
    AlreadyInRoom = 6,
    NotInRoom = 7,
    InvalidRequest = 8,
};

// Remote-call routing on the wire.
enum class RpcRoute : uint8_t { All = 0, Others = 1, One = 2 };
inline constexpr uint8_t kRpcBuffered = 1;
inline constexpr uint8_t kRpcViaServer = 2;

// An encoded value array carried through without being built: the hub checks that it
// is well formed and forwards its bytes.
struct RawArray {
    std::span<const uint8_t> bytes;
};

struct RoomSetup {
    uint8_t maxPlayers = 0;  // 0: no limit
    bool visible = true;
    bool open = true;
    bool cleanupOnLeave = true;  // a leaver's objects and buffered calls go with it
    Table properties;
    std::vector<std::string> lobbyKeys;  // the properties a random join may match
    template <typename A>
    void Visit(A& a) {
        a(maxPlayers, visible, open, cleanupOnLeave, properties, lobbyKeys);
    }
};

struct ActorInfo {
    int32_t actor = 0;
    std::string nickname;
    Table properties;
    template <typename A>
    void Visit(A& a) {
        a(actor, nickname, properties);
    }
};

namespace msg {

// --- client to hub

struct Hello {
    static constexpr Kind kKind = Kind::Hello;
    std::string appVersion;
    std::string nickname;
    template <typename A>
    void Visit(A& a) {
        a(appVersion, nickname);
    }
};

struct Ping {
    static constexpr Kind kKind = Kind::Ping;
    uint64_t clientMicros = 0;  // echoed back in Pong
    template <typename A>
    void Visit(A& a) {
        a(clientMicros);
    }
};

struct CreateRoom {
    static constexpr Kind kKind = Kind::CreateRoom;
    std::string name;  // empty: the hub makes one up
    RoomSetup setup;
    Table actorProperties;
    template <typename A>
    void Visit(A& a) {
        a(name, setup, actorProperties);
    }
};

struct JoinRoom {
    static constexpr Kind kKind = Kind::JoinRoom;
    std::string name;
    Table actorProperties;
    template <typename A>
    void Visit(A& a) {
        a(name, actorProperties);
    }
};

struct JoinOrCreateRoom {
    static constexpr Kind kKind = Kind::JoinOrCreateRoom;
    std::string name;
    RoomSetup setup;
    Table actorProperties;
    template <typename A>
    void Visit(A& a) {
        a(name, setup, actorProperties);
    }
};

struct JoinRandomRoom {
    static constexpr Kind kKind = Kind::JoinRandomRoom;
    Table expected;
    uint8_t maxPlayers = 0;  // 0: any
    Table actorProperties;
    template <typename A>
    void Visit(A& a) {
        a(expected, maxPlayers, actorProperties);
    }
};

// A random join that creates the room `name` when nothing fits, decided by the hub
// in one step: searchers who ask at the same moment meet instead of each opening
// a room of its own.
struct JoinRandomOrCreateRoom {
    static constexpr Kind kKind = Kind::JoinRandomOrCreateRoom;
    Table expected;
    uint8_t maxPlayers = 0;  // 0: any
    std::string name;        // of the room made when none fits; empty: the hub makes one up
    RoomSetup setup;
    Table actorProperties;
    template <typename A>
    void Visit(A& a) {
        a(expected, maxPlayers, name, setup, actorProperties);
    }
};

struct LeaveRoom {
    static constexpr Kind kKind = Kind::LeaveRoom;
    template <typename A>
    void Visit(A&) {}
};

struct SetProperties {
    static constexpr Kind kKind = Kind::SetProperties;
    int32_t target = 0;  // 0: the room, else an actor number
    uint32_t requestId = 0;
    Table changes;  // a null value removes the key
    bool checked = false;
    Table expected;  // with `checked`: applied only when every key holds this value
    template <typename A>
    void Visit(A& a) {
        a(target, requestId, changes, checked, expected);
    }
};

struct SetNickname {
    static constexpr Kind kKind = Kind::SetNickname;
    std::string nickname;
    template <typename A>
    void Visit(A& a) {
        a(nickname);
    }
};

struct Instantiate {
    static constexpr Kind kKind = Kind::Instantiate;
    int32_t viewId = 0;
    std::string path;
    Vec3 position;
    float rotation = 0;
    uint8_t group = 0;
    ValueArray data;
    template <typename A>
    void Visit(A& a) {
        a(viewId, path, position, rotation, group, data);
    }
};

struct Destroy {
    static constexpr Kind kKind = Kind::Destroy;
    int32_t viewId = 0;
    template <typename A>
    void Visit(A& a) {
        a(viewId);
    }
};

struct DestroyAll {
    static constexpr Kind kKind = Kind::DestroyAll;
    template <typename A>
    void Visit(A&) {}
};

struct Rpc {
    static constexpr Kind kKind = Kind::Rpc;
    int32_t viewId = 0;
    std::string method;
    uint8_t route = 0;        // RpcRoute
    int32_t actor = 0;        // RpcRoute::One
    uint8_t flags = 0;        // kRpcBuffered | kRpcViaServer
    uint64_t sentMillis = 0;  // the sender's reading of the server clock
    RawArray args;
    template <typename A>
    void Visit(A& a) {
        a(viewId, method, route, actor, flags, sentMillis, args);
    }
};

struct State {
    static constexpr Kind kKind = Kind::State;
    int32_t viewId = 0;
    uint32_t sequence = 0;
    uint64_t sentMillis = 0;
    RawArray segments;  // one array per observed component
    template <typename A>
    void Visit(A& a) {
        a(viewId, sequence, sentMillis, segments);
    }
};

struct LoadScene {
    static constexpr Kind kKind = Kind::LoadScene;
    std::string name;
    template <typename A>
    void Visit(A& a) {
        a(name);
    }
};

struct SetRoomFlags {
    static constexpr Kind kKind = Kind::SetRoomFlags;
    bool open = true;
    bool visible = true;
    template <typename A>
    void Visit(A& a) {
        a(open, visible);
    }
};

struct Kick {
    static constexpr Kind kKind = Kind::Kick;
    int32_t actor = 0;
    template <typename A>
    void Visit(A& a) {
        a(actor);
    }
};

// --- hub to client

struct Welcome {
    static constexpr Kind kKind = Kind::Welcome;
    uint64_t serverMillis = 0;
    uint32_t playersOnline = 0;
    template <typename A>
    void Visit(A& a) {
        a(serverMillis, playersOnline);
    }
};

struct Refused {
    static constexpr Kind kKind = Kind::Refused;
    int32_t cause = 0;
    template <typename A>
    void Visit(A& a) {
        a(cause);
    }
};

struct Pong {
    static constexpr Kind kKind = Kind::Pong;
    uint64_t clientMicros = 0;
    uint64_t serverMillis = 0;
    uint32_t playersOnline = 0;
    uint32_t playersInRooms = 0;
    uint32_t rooms = 0;
    template <typename A>
    void Visit(A& a) {
        a(clientMicros, serverMillis, playersOnline, playersInRooms, rooms);
    }
};

struct Joined {
    static constexpr Kind kKind = Kind::Joined;
    std::string name;
    RoomSetup setup;  // with the room's current flags and properties
    int32_t self = 0;
    int32_t master = 0;
    std::string scene;              // the scene the master client loaded for the room, if any
    std::vector<ActorInfo> actors;  // everyone, this client included
    template <typename A>
    void Visit(A& a) {
        a(name, setup, self, master, scene, actors);
    }
};

struct OpFailed {
    static constexpr Kind kKind = Kind::OpFailed;
    uint8_t request = 0;  // the Kind that failed
    int32_t code = 0;     // RoomError
    std::string message;
    template <typename A>
    void Visit(A& a) {
        a(request, code, message);
    }
};

struct Left {
    static constexpr Kind kKind = Kind::Left;
    bool kicked = false;
    template <typename A>
    void Visit(A& a) {
        a(kicked);
    }
};

struct ActorJoined {
    static constexpr Kind kKind = Kind::ActorJoined;
    ActorInfo actor;
    template <typename A>
    void Visit(A& a) {
        a(actor);
    }
};

struct ActorLeft {
    static constexpr Kind kKind = Kind::ActorLeft;
    int32_t actor = 0;
    int32_t master = 0;  // the master client after the leave
    template <typename A>
    void Visit(A& a) {
        a(actor, master);
    }
};

struct PropsChanged {
    static constexpr Kind kKind = Kind::PropsChanged;
    int32_t target = 0;
    int32_t sender = 0;
    uint32_t requestId = 0;
    Table changes;
    template <typename A>
    void Visit(A& a) {
        a(target, sender, requestId, changes);
    }
};

struct PropsRejected {
    static constexpr Kind kKind = Kind::PropsRejected;
    int32_t target = 0;
    uint32_t requestId = 0;
    template <typename A>
    void Visit(A& a) {
        a(target, requestId);
    }
};

struct Instantiated {
    static constexpr Kind kKind = Kind::Instantiated;
    int32_t viewId = 0;
    int32_t owner = 0;
    std::string path;
    Vec3 position;
    float rotation = 0;
    uint8_t group = 0;
    ValueArray data;
    uint64_t sentMillis = 0;
    template <typename A>
    void Visit(A& a) {
        a(viewId, owner, path, position, rotation, group, data, sentMillis);
    }
};

struct Destroyed {
    static constexpr Kind kKind = Kind::Destroyed;
    int32_t viewId = 0;
    template <typename A>
    void Visit(A& a) {
        a(viewId);
    }
};

struct DestroyedAll {
    static constexpr Kind kKind = Kind::DestroyedAll;
    template <typename A>
    void Visit(A&) {}
};

struct RpcEvent {
    static constexpr Kind kKind = Kind::RpcEvent;
    int32_t sender = 0;
    uint64_t sentMillis = 0;
    int32_t viewId = 0;
    std::string method;
    RawArray args;
    template <typename A>
    void Visit(A& a) {
        a(sender, sentMillis, viewId, method, args);
    }
};

struct StateEvent {
    static constexpr Kind kKind = Kind::StateEvent;
    int32_t sender = 0;
    uint64_t sentMillis = 0;
    int32_t viewId = 0;
    uint32_t sequence = 0;
    RawArray segments;
    template <typename A>
    void Visit(A& a) {
        a(sender, sentMillis, viewId, sequence, segments);
    }
};

struct SceneLoad {
    static constexpr Kind kKind = Kind::SceneLoad;
    std::string name;
    template <typename A>
    void Visit(A& a) {
        a(name);
    }
};

struct RoomFlags {
    static constexpr Kind kKind = Kind::RoomFlags;
    bool open = true;
    bool visible = true;
    template <typename A>
    void Visit(A& a) {
        a(open, visible);
    }
};

struct ActorRenamed {
    static constexpr Kind kKind = Kind::ActorRenamed;
    int32_t actor = 0;
    std::string nickname;
    template <typename A>
    void Visit(A& a) {
        a(actor, nickname);
    }
};

}  // namespace msg

// --- field encoding shared by every message

namespace detail {
template <typename T, typename A>
concept VisitableBy = requires(T& t, A& a) {
    t.Visit(a);
};

struct FieldWriter {
    ByteWriter& w;
    void Put(uint8_t v) { w.U8(v); }
    void Put(bool v) { w.U8(v ? 1 : 0); }
    void Put(int32_t v) { w.VarI(v); }
    void Put(uint32_t v) { w.VarU(v); }
    void Put(uint64_t v) { w.VarU(v); }
    void Put(float v) { w.F32(v); }
    void Put(const Vec3& v) {
        w.F32(v.x);
        w.F32(v.y);
        w.F32(v.z);
    }
    void Put(const std::string& v) { w.Str(v); }
    void Put(const Table& v) { w.Tab(v); }
    void Put(const ValueArray& v) { w.Arr(v); }
    void Put(const RawArray& v) { w.Raw(v.bytes); }
    void Put(const std::vector<std::string>& v) {
        w.VarU(v.size());
        for (const auto& s : v)
            w.Str(s);
    }
    template <typename T>
    requires VisitableBy<T, FieldWriter>
    void Put(T& nested) { nested.Visit(*this); }
    template <typename T>
    void Put(const std::vector<T>& v) {
        w.VarU(v.size());
        for (const T& e : v)
            Put(const_cast<T&>(e));
    }
    template <typename... F>
    void operator()(F&... fields) {
        (Put(fields), ...);
    }
};

struct FieldReader {
    ByteReader& r;
    std::span<const uint8_t> whole;  // what `r` reads, for views into it
    void Get(uint8_t& v) { v = r.U8(); }
    void Get(bool& v) {
        uint8_t b = r.U8();
        if (b > 1) r.Fail();
        v = b == 1;
    }
    void Get(int32_t& v) { v = r.I32(); }
    void Get(uint32_t& v) {
        uint64_t u = r.VarU();
        if (u > UINT32_MAX) r.Fail();
        v = static_cast<uint32_t>(u);
    }
    void Get(uint64_t& v) { v = r.VarU(); }
    void Get(float& v) { v = r.F32(); }
    void Get(Vec3& v) {
        v.x = r.F32();
        v.y = r.F32();
        v.z = r.F32();
    }
    void Get(std::string& v) { v = r.Str(); }
    void Get(Table& v) { v = r.Tab(); }
    void Get(ValueArray& v) { v = r.Arr(); }
    void Get(RawArray& v) {
        size_t start = r.Position();
        r.SkipArr();
        v.bytes = r.Ok() ? whole.subspan(start, r.Position() - start) : std::span<const uint8_t>{};
    }
    void Get(std::vector<std::string>& v) {
        uint64_t n = r.VarU();
        if (n > r.Remaining()) return r.Fail();
        v.clear();
        for (uint64_t i = 0; i < n && r.Ok(); ++i)
            v.push_back(r.Str());
    }
    template <typename T>
    requires VisitableBy<T, FieldReader>
    void Get(T& nested) { nested.Visit(*this); }
    template <typename T>
    void Get(std::vector<T>& v) {
        uint64_t n = r.VarU();
        if (n > r.Remaining()) return r.Fail();
        v.clear();
        for (uint64_t i = 0; i < n && r.Ok(); ++i)
            Get(v.emplace_back());
    }
    template <typename... F>
    void operator()(F&... fields) {
        (Get(fields), ...);
    }
};
}  // namespace detail

// A payload of one message (without the stream's length prefix).
template <typename M>
Bytes Encode(const M& m) {
    Bytes out;
    ByteWriter w(out);
    w.U8(kProtocolVersion);
    w.U8(static_cast<uint8_t>(M::kKind));
    detail::FieldWriter fw{w};
    const_cast<M&>(m).Visit(fw);
    return out;
}

// The kind of a payload; nullopt when it is too short or of another protocol version.
std::optional<Kind> PeekKind(std::span<const uint8_t> payload);

// Decodes a payload whose kind is M::kKind; false when any field is malformed or
// bytes are left over. RawArray fields point into `payload`.
template <typename M>
bool Decode(std::span<const uint8_t> payload, M& m) {
    if (payload.size() < 2 || payload[0] != kProtocolVersion ||
        payload[1] != static_cast<uint8_t>(M::kKind))
        return false;
    ByteReader r(payload.subspan(2));
    detail::FieldReader fr{r, payload.subspan(2)};
    m.Visit(fr);
    return r.AtEnd();
}

}  // namespace engine::net
