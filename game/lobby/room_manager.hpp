#pragma once
// Rooms of the room service made by this client. So far the private rooms: a
// custom creation with its stage and callbacks, the tutorial room, and the team
// slot the master client gives each player that joins.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/net/room_callbacks.hpp"
#include "game/server/game_types.hpp"

namespace game {

// A room's maximum player count by play mode.
enum class Modes : uint8_t { _1vs1 = 2, _2vs2 = 4, _Tutorial = 2 };

class RoomManager : public engine::Component, public engine::net::RoomCallbacks {
public:
    using StartMatchCallback =
        std::function<void(const std::vector<const engine::net::Player*>& otherPlayers)>;
    using JoinedRoomCallback = std::function<void()>;
    static constexpr const char* kTutorialScene = "Tutorial";
    static constexpr std::string_view kNameAlphabet = "abcdefghijklmnopqrstuvwxyzZ0123456789";
    static constexpr int kNameSuffixLength = 5;

    static inline thread_local Modes mode = Modes::_1vs1;
    Maps map = Maps::None;
    StartMatchCallback CallbackStartMatch;
    JoinedRoomCallback CallbackJoninedRoom;
    bool isVisble = true;
    bool CreatingRoom = false;
    bool Leaved = false;
    bool Connected = false;

    // A private room; `CallbackJoninedRoom` runs once when this client is in it.
    void CreateCustomRoom(Modes NewMode, Maps newMap, StartMatchCallback startMatch,
                          JoinedRoomCallback joinedRoom);
    // A private 1 vs 1 room on the training stage whose join loads "Tutorial" here.
    void CreateTutorialRoom();
    // The master client's choice of a team and a place in it for `player`.
    void SetTeam(const engine::net::Player& player);
    uint8_t GetMaxPlayers() const { return static_cast<uint8_t>(mode); }
    std::string GetRandomName(int MaxLength);

    void Awake() override;
    void OnDestroy() override;
    void OnConnectedToMaster() override;
    void OnJoinedRoom() override;
    void OnPlayerEnteredRoom(const engine::net::Player& player) override;
    void OnCreateRoomFailed(engine::net::RoomError code, const std::string& message) override;

private:
    void CreateRoom();

    // A creation asked for before the room service was ready; made once it is.
    bool creationWaiting_ = false;
};

}  // namespace game
