#pragma once
// Rooms of the lobby: random joins of the mode's size (the room service creates
// a room when none fits, in the same step), private rooms for custom, bot and tutorial matches,
// team slots, the "ready" count that tells every client the room is full, and leaving.
//
//   RoomManager& rooms = RoomManager::Create(world);  // or on the play panel's object
//   rooms.CallbackLeaveRoom = [](bool wasFull) { ... };
//   rooms.JoinRandomRoom(Modes::_1vs1, Maps::None, [](std::vector<Player> others) { ... });
//
// Lobby keys: room "PlayWithFriends", "Map", "Green", "Red", "ready", "InGame";
// player "Team" (0 Green, 1 Red) and "I" (1-based position in the team).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/routine.hpp"
#include "engine/net/player.hpp"
#include "engine/net/protocol.hpp"
#include "engine/net/room_client.hpp"
#include "engine/net/value.hpp"
#include "game/server/game_types.hpp"

namespace game {

// A room or player property read as a number: missing or of another kind reads 0.
inline int32_t IntOf(const engine::net::Value& value) {
    return value.Or<int32_t>(0);
}

// The room's maximum player count.
enum class Modes : uint8_t { _1vs1 = 2, _2vs2 = 4, _Tutorial = 2 };

class RoomManager : public engine::net::RoomCallbacksComponent {
public:
    using StartCallback = std::function<void(const std::vector<engine::net::Player>& others)>;

    static constexpr const char* kRoomNameAlphabet = "abcdefghijklmnopqrstuvwxyzZ0123456789";
    static constexpr int kRoomNameSuffix = 5;
    static constexpr const char* kAppVersion = "v1.0.0";
    static constexpr const char* kTutorialScene = "Tutorial";

    static inline thread_local RoomManager* instance = nullptr;
    static inline thread_local Modes mode = Modes::_1vs1;
    // Set by demo scenes, which show the panel without any server.
    static inline thread_local bool offline = false;

    Maps map = Maps::None;
    StartCallback CallbackStartMatch;
    std::function<void()> CallbackJoninedRoom;
    std::function<void(bool isReadyToStartMatch)> CallbackLeaveRoom;
    // A room that could not be created or joined: the caller resets its screen.
    std::function<void()> CallbackRoomFailed;
    // Another player left the room after it was full and before the match.
    std::function<void()> CallbackSomeoneLeft;

    bool isReadyToStartMatch = false;
    bool isVisble = true;
    bool CreatingRoom = false;
    bool Leaved = false, Connected = false;
    bool inCustomRoom = false;  // the current room is a custom one (never closed when full)

    // On a new object that lives with the scene.
    static RoomManager& Create(engine::World& world);

    void JoinRandomRoom(Modes NewMode, Maps newMap, StartCallback callbackStartMatch);
    void CreateCustomRoom(Modes NewMode, Maps newMap, StartCallback callbackStartMatch,
                          std::function<void()> callbackJoinedRoom);
    void CreateBotRoom(std::function<void()> Callback);
    void CreateTutorialRoom();
    void OnLeaveRoom();

    static std::string GetNameOfStage(Maps newStage);
    // The master client frees a leaving player's team slot.
    static void ClearPlayer(const engine::net::Player& player);
    void SetTeam(const engine::net::Player& player);
    uint8_t GetMaxPlayers() const { return static_cast<uint8_t>(mode); }
    std::string GetRandomName(int MaxLength);

    // The lowest position not in `held` (1-based).
    static int LowestFreePosition(const std::vector<int>& held);

    void Awake() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

    void OnConnectedToMaster() override;
    void OnJoinedRoom() override;
    void OnLeftRoom() override;
    void OnCreateRoomFailed(engine::net::RoomError code, const std::string& message) override;
    void OnPlayerEnteredRoom(const engine::net::Player& player) override;
    void OnPlayerLeftRoom(const engine::net::Player& player) override;
    void OnPlayerPropertiesUpdate(const engine::net::Player& player,
                                  const engine::net::Table& changed) override;
    void OnDisconnected(engine::net::DisconnectCause cause) override;

private:
    enum class Pending : uint8_t { None, Search, Creation };

    engine::net::RoomClient& Client() const;
    void CreateRoom();
    // Sends the search or the creation now, or once the room service is ready.
    void Request(Pending what);
    Maps RandomStage();
    std::string NewRoomName();
    engine::net::RoomOptions NewRoomOptions(Maps stage) const;
    bool EverySlotTaken() const;
    void CompleteLeave();
    engine::Routine LeaveWhenCreated();

    engine::RoutineHandle leaveLater_;
    // A search or creation asked for before the room service was ready.
    Pending pending_ = Pending::None;
};

}  // namespace game
