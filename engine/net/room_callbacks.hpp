#pragma once
// Notices of the room service. A receiver implements the ones it needs and adds
// itself with RoomClient::AddCallbackTarget (RoomCallbacksComponent does that for
// components). Every notice is delivered in the frame's room-service step.
#include <string>

#include "engine/net/player.hpp"
#include "engine/net/protocol.hpp"
#include "engine/net/transport.hpp"

namespace engine::net {

class RoomCallbacks {
public:
    virtual ~RoomCallbacks() = default;
    // Connected (again, after leaving a room) and ready for room requests.
    virtual void OnConnectedToMaster() {}
    virtual void OnJoinedRoom() {}
    virtual void OnCreateRoomFailed(RoomError /*code*/, const std::string& /*message*/) {}
    virtual void OnJoinRoomFailed(RoomError /*code*/, const std::string& /*message*/) {}
    virtual void OnJoinRandomFailed(RoomError /*code*/, const std::string& /*message*/) {}
    virtual void OnLeftRoom() {}
    virtual void OnPlayerEnteredRoom(const Player& /*player*/) {}
    // The player is no longer in the room; its properties are still readable here.
    virtual void OnPlayerLeftRoom(const Player& /*player*/) {}
    // Only the keys that changed, with their new values (null: removed).
    virtual void OnRoomPropertiesUpdate(const Table& /*changed*/) {}
    virtual void OnPlayerPropertiesUpdate(const Player& /*player*/, const Table& /*changed*/) {}
    virtual void OnMasterClientSwitched(const Player& /*newMaster*/) {}
    virtual void OnDisconnected(DisconnectCause /*cause*/) {}
};

}  // namespace engine::net
