/*
 * Takes a quick match from the search to the scene load, driven by room-service callbacks.
 * FindMatch tries a random join, a failed join creates a room instead, and Update then watches the
 * head count until the master client can send StartGame to the whole room. NumberPlayer serves the
 * join, the new room's limit and the start check alike, so it is set before the search goes out.
 */
#include "game/legacy/realtime.hpp"

#include <cstring>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/net/network_object.hpp"
#include "game/legacy/info_user.hpp"
#include "game/legacy/legacy_view.hpp"
#include "game/server/localised_text.hpp"

namespace game {
using engine::net::RoomClient;

void Realtime::Awake() {
    // A NetworkObject already on the camera keeps its own scene id; kViewId goes to one added
    // here.
    auto* network = object().GetComponent<engine::net::NetworkObject>();
    if (!network) {
        network = &object().AddComponent<engine::net::NetworkObject>();
        network->sceneViewId = kViewId;
    }
    network->RegisterRpc("StartGame", this, &Realtime::StartGame);
}

void Realtime::Connect() {
    RoomClient& client = RoomClient::Of(object().world());
    client.SetNickName(InfoUser::NickName);
    if (!client.IsConnected() && !client.ConnectUsingSettings(kGameVersion))
        engine::Log::Warn("legacy: no connection to the room service");
}

void Realtime::OnConnectedToMaster() {
    engine::Log::Info("legacy: connected to the room service as {}", InfoUser::NickName);
    if (view) view->ShowMatchTest(true);
}

void Realtime::OnDisconnected(engine::net::DisconnectCause) {
    if (!view) return;
    view->ShowMatchTest(false);
    view->SetStatus(LocalisedText::Get("Legacy", "NoRoomService"));
}

void Realtime::FindMatch(uint8_t numberPlayer) {
    // Kept in the field because OnJoinRandomFailed and Update need the size after this call has
    // returned.
    NumberPlayer = numberPlayer;
    started_ = false;
    if (RoomClient::Of(object().world()).JoinRandomRoom({}, numberPlayer) && view)
        view->SetStatus(LocalisedText::Get("Legacy", "Searching"));
}

std::string Realtime::RandomRoomName() {
    // The alphabet has 61 characters (26 + 26 + 9, without the digit 0).
    const int size = static_cast<int>(std::strlen(kRoomAlphabet));
    std::string name;
    for (int i = 0; i < kRoomNameLength; ++i)
        name += kRoomAlphabet[object().world().random().Range(0, size)];
    return name;
}

void Realtime::OnJoinRandomFailed(engine::net::RoomError, const std::string&) {
    engine::net::RoomOptions options;
    options.maxPlayers = NumberPlayer;
    RoomClient::Of(object().world()).CreateRoom(RandomRoomName(), options);
}

void Realtime::OnCreateRoomFailed(engine::net::RoomError, const std::string& message) {
    engine::Log::Warn("legacy: no room for the quick match: {}", message);
    if (view) view->SetStatus(LocalisedText::Get("Legacy", "NoRoomService"));
}

void Realtime::OnJoinedRoom() {
    started_ = false;
}

// Polled instead of told: with NumberPlayer 2, a count of 1 returns and a count of 2 goes on.
void Realtime::Update() {
    RoomClient& client = RoomClient::Of(object().world());
    const auto* room = client.CurrentRoom();
    if (started_ || !room || !client.IsMasterClient() || room->playerCount != NumberPlayer) return;
    // Set before the call goes out, so later frames in the same room do not send StartGame again.
    started_ = true;
    client.SetRoomOpen(false);
    client.SetRoomVisible(false);
    if (auto* network = object().GetComponent<engine::net::NetworkObject>())
        network->RPC("StartGame", engine::net::RpcTarget::All);
}

void Realtime::StartGame() {
    object().world().LoadScene(scene);
}

}  // namespace game
