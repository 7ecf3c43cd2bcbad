/*
 * Maps message kinds to printable names and reads the kind out of a payload's two-byte header,
 * leaving the fields after it undecoded.
 */
#include "engine/net/protocol.hpp"

namespace engine::net {

// Returns string literals, so the pointer stays valid for the whole run and must not be freed. The
// switch has no default, which lets a compiler warn when a new Kind lacks a case.
const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Hello:
            return "Hello";
        case Kind::Ping:
            return "Ping";
        case Kind::CreateRoom:
            return "CreateRoom";
        case Kind::JoinRoom:
            return "JoinRoom";
        case Kind::JoinOrCreateRoom:
            return "JoinOrCreateRoom";
        case Kind::JoinRandomRoom:
            return "JoinRandomRoom";
        case Kind::LeaveRoom:
            return "LeaveRoom";
        case Kind::SetProperties:
            return "SetProperties";
        case Kind::SetNickname:
            return "SetNickname";
        case Kind::Instantiate:
            return "Instantiate";
        case Kind::Destroy:
            return "Destroy";
        case Kind::DestroyAll:
            return "DestroyAll";
        case Kind::Rpc:
            return "Rpc";
        case Kind::State:
            return "State";
        case Kind::LoadScene:
            return "LoadScene";
        case Kind::SetRoomFlags:
            return "SetRoomFlags";
        case Kind::Kick:
            return "Kick";
        case Kind::JoinRandomOrCreateRoom:
            return "JoinRandomOrCreateRoom";
        // Hub messages start at 64 while client ones end at 18, so 19 to 63 have no name.
        case Kind::Welcome:
            return "Welcome";
        case Kind::Refused:
            return "Refused";
        case Kind::Pong:
            return "Pong";
        case Kind::Joined:
            return "Joined";
        case Kind::OpFailed:
            return "OpFailed";
        case Kind::Left:
            return "Left";
        case Kind::ActorJoined:
            return "ActorJoined";
        case Kind::ActorLeft:
            return "ActorLeft";
        case Kind::PropsChanged:
            return "PropsChanged";
        case Kind::PropsRejected:
            return "PropsRejected";
        case Kind::Instantiated:
            return "Instantiated";
        case Kind::Destroyed:
            return "Destroyed";
        case Kind::DestroyedAll:
            return "DestroyedAll";
        case Kind::RpcEvent:
            return "RpcEvent";
        case Kind::StateEvent:
            return "StateEvent";
        case Kind::SceneLoad:
            return "SceneLoad";
        case Kind::RoomFlags:
            return "RoomFlags";
        case Kind::ActorRenamed:
            return "ActorRenamed";
    }
    // Reached by a value that matches no enumerator, such as 40, which PeekKind can produce from a
    // raw byte.
    return "unknown";
}

std::optional<Kind> PeekKind(std::span<const uint8_t> payload) {
    // The size test comes first so that neither header byte is read past the end. Exactly two
    // bytes is enough, as a message without fields, such as LeaveRoom, encodes to just the header.
    if (payload.size() < 2 || payload[0] != kProtocolVersion) return std::nullopt;
    // The byte is not checked against the enumerators: {1, 14} gives State, but {1, 40} gives a
    // Kind with no name rather than nullopt. The cast is well defined because the enum's
    // underlying type is fixed as uint8_t.
    return static_cast<Kind>(payload[1]);
}

}  // namespace engine::net
