#pragma once
// The quick match of the older web client: connects to the room service under
// the legacy nickname, joins any open room of the wanted size (or creates one
// with a random 20-character name), and once the room is full its master client
// closes and hides it and tells every client to load "Gameplay".
//
// Lives on the main camera beside `Connection`, with a NetworkObject (scene id
// kViewId) that carries the StartGame call.
#include <cstdint>
#include <string>

#include "engine/core/ref.hpp"
#include "engine/net/room_client.hpp"

namespace game {

class LegacyView;

class Realtime : public engine::net::RoomCallbacksComponent {
public:
    static constexpr const char* kGameVersion = "v1.0.0";
    static constexpr const char* kRoomAlphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ123456789";
    static constexpr int kRoomNameLength = 20;
    static constexpr int kViewId = 1;
    static constexpr const char* kScene = "Gameplay";

    uint8_t NumberPlayer = 2;
    std::string scene = kScene;    // what StartGame loads
    engine::Ref<LegacyView> view;  // shows the test object once connected

    void Awake() override;
    void Update() override;

    // Signs in to the room service with InfoUser's nickname.
    void Connect();
    void FindMatch(uint8_t numberPlayer);
    // A room name of kRoomNameLength characters of kRoomAlphabet.
    std::string RandomRoomName();

    void OnConnectedToMaster() override;
    void OnJoinRandomFailed(engine::net::RoomError code, const std::string& message) override;
    void OnCreateRoomFailed(engine::net::RoomError code, const std::string& message) override;
    void OnJoinedRoom() override;
    void OnDisconnected(engine::net::DisconnectCause cause) override;

private:
    void StartGame();
    bool started_ = false;  // StartGame went out for the current room
};

}  // namespace game
