#pragma once
// The result screen of a match scene: filled once when the match is decided
// (last round, forfeit, or this player giving up), it grades the player's
// performance, reports the result to the game server, shows the server's answer
// and leads back to the main menu.
#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/net/room_callbacks.hpp"

namespace engine {
class World;
class Text;
class Image;
}  // namespace engine

namespace game {

class Controller;

class EndMatch : public engine::Component, public engine::net::RoomCallbacks {
public:
    static inline thread_local EndMatch* instance = nullptr;
    // The result has been filled for this scene.
    static inline thread_local bool isLoaded = false;

    engine::Ref<Controller> Player;
    engine::Ref<engine::Text> Info, Players, text, RoundsWon, RoundsLost, Exp, Rank, RankInMatch,
        Reward, Accept;
    std::array<engine::Ref<engine::Image>, 4> Avatars;
    std::array<engine::Ref<engine::Text>, 4> Levels, Names;
    engine::Ref<engine::Object> loading;
    std::array<std::string, 8> Ranks;
    bool IsServerCallback = false;
    bool isShow = false;
    bool isAFK = false;
    bool isAccept = false;
    bool isEnemyOut = false;
    bool isRoomLeft = false;
    bool EndGame = false;
    bool Destroying = false;
    bool Disconnected = false;

    // The result screen of a match scene, on its own canvas above the HUD.
    static EndMatch& Create(engine::World& world);

    void Awake() override;
    void OnDestroy() override;

    int CalculateRank(bool isWin, int totalRounds) const;
    void LoadInfo(Controller& player, bool isEnemyOut, bool isLost);
    void OnShow();
    void AFK(Controller& player);
    void OnAccept();

    void OnLeftRoom() override;
    void OnPlayerLeftRoom(const engine::net::Player& player) override;
    void OnMasterClientSwitched(const engine::net::Player& newMaster) override;
};

// Everybody back to the main menu when a player leaves before the first round.
class Loading {
public:
    static void OnBackToMainScene();
};

}  // namespace game
