#pragma once
// The result screen of a match scene: filled once when the match is decided
// (last round, forfeit, or this player giving up), it grades the player's
// performance, reports the result to the game server, shows the server's answer
// and leads back to the main menu.
//
// Lifecycle: created with the scene (nothing loaded) → LoadInfo fills it and
// sends the report → the panel opens once both the server's reply and OnShow
// have come → accept leaves the room → (interstitial) → the main menu.
#include <array>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"
#include "engine/net/room_callbacks.hpp"
#include "game/fighter/result_screen.hpp"
#include "game/server/game_types.hpp"

namespace engine {
class Button;
class Image;
class Object;
class RectTransform;
class Text;
class World;
}  // namespace engine

namespace game {

class Controller;
struct Picture;

class EndMatch : public engine::Component, public engine::net::RoomCallbacks, public ResultScreen {
public:
    static constexpr int kGradeCount = 8;
    static constexpr int kSlotCount = 4;
    static constexpr const char* kMenuScene = "New UI";
    static constexpr const char* kInterstitial = "video";
    static constexpr const char* kPanelName = "Panel";
    static constexpr const char* kLoadingName = "Loading";

    static inline thread_local EndMatch* instance = nullptr;
    // The result has been filled for this scene.
    static inline thread_local bool isLoaded = false;

    engine::Ref<Controller> Player;
    engine::Ref<engine::Text> Info, Players, text, RoundsWon, RoundsLost, Exp, Rank, RankInMatch,
        Reward, Accept;
    std::array<engine::Ref<engine::Image>, kSlotCount> Avatars;
    std::array<engine::Ref<engine::Text>, kSlotCount> Levels, Names;
    engine::Ref<engine::Object> loading;
    std::array<std::string, kGradeCount> Ranks;
    bool IsServerCallback = false;
    bool isShow = false;
    bool isAFK = false;
    bool isAccept = false;
    bool isEnemyOut = false;
    bool isRoomLeft = false;
    bool EndGame = false;
    bool Destroying = false;
    bool Disconnected = false;

    // --- the panel's other parts, set by the builder
    // Per slot: its root (hidden while empty), its "Add" button, and the user id
    // that button asks to befriend (empty: none).
    std::array<engine::Ref<engine::RectTransform>, kSlotCount> Slots;
    std::array<engine::Ref<engine::Button>, kSlotCount> AddButtons;
    std::array<std::string, kSlotCount> FriendIDs;
    engine::Ref<engine::Button> AcceptButton;
    engine::Ref<engine::Image> RankBadge, RankGlow, Banner;
    std::array<engine::Color, kGradeCount> GradeColors{};
    engine::Color WinColor, LoseColor, WinTextColor, LoseTextColor;
    // Slot centres along the row: one fighter a side, and two.
    std::array<float, kSlotCount> SlotsX1vs1{}, SlotsX2vs2{};

    // --- hooks for the screens that come later
    // Where accepting the result leads instead of loading the main menu.
    static inline thread_local std::function<void()> onBackToMenu;
    // The match is played without the game server (a development run that never
    // reached it): the result shows at once and nothing is reported.
    static inline thread_local bool offline = false;
    // Sends a friend request to a user id; the friends screen installs it.
    static inline thread_local std::function<void(const std::string& userId)> onAddFriend;
    // Whether a user id is a friend already; unset, the sign-in friend list answers.
    static inline thread_local std::function<bool(const std::string& userId)> isFriend;
    // Frees a leaving player's team slot in a custom room; the lobby installs it.
    static inline thread_local std::function<void(const engine::net::Player&)> onClearPlayer;

    // How the screen reaches the game server; an unset member uses SocketServer.
    struct ServerLink {
        std::function<bool()> connected;
        std::function<void(const std::string& message,
                           std::function<void(const std::string& data)> reply)>
            send;
        std::function<void(UserStatus)> changeStatus;
    };
    static inline thread_local ServerLink server;

    // Builds the whole result screen on its own canvas above the fight HUD and
    // returns it; the panel is the first child of the EndMatch object.
    static EndMatch& Create(engine::World& world);

    void Awake() override;
    void OnDestroy() override;

    int CalculateRank(bool isWin, int totalRounds) const;
    void LoadInfo(Controller& player, bool isEnemyOut, bool isLost) override;
    void EndMatchInServer(bool isCompleted, bool isWin, int Index);
    void ServerCallback(const std::string& data);
    void OnShow() override;
    void AFK(Controller& player) override;
    // The player chose to give the match up: as AFK, except that a development run
    // without the game server shows its loss at once instead of quitting.
    void GiveUp(Controller& player);
    bool MatchEnded() const override { return EndGame; }
    bool ResultLoaded() const override { return isLoaded; }
    bool LeavingScene() const override { return Destroying; }
    void SetInfoPlayers();
    void OnAccept();
    void OnAddFriend(int slot);
    void BackToMainScene();
    // Lists the players and opens the panel.
    void ShowPanel();
    bool PanelShown() const;
    // The match has reached its result: the panel is open or opens with the answer.
    bool Shown() const { return isShow || PanelShown(); }
    // The grade LoadInfo gave (0 "C" … 7 "SS"), and whether the player's team won.
    int Grade() const { return grade_; }
    bool Won() const { return won_; }

    void OnLeftRoom() override;
    // Remembers the leaver for the player list: a forfeit's result still names the
    // opponent who left, whom the room (and a custom room's slots) no longer hold.
    void OnPlayerLeftRoom(const engine::net::Player& player) override;
    void OnMasterClientSwitched(const engine::net::Player& newMaster) override;

    // "Rank points : +15": a sign before gains, none before 0 and losses.
    static std::string SignedValue(double value, bool plusForZero = false);
    // A name from outside fit for one label line: valid UTF-8, control characters
    // and runs of spaces as one space, and past `maxCharacters` characters cut
    // with an ellipsis.
    static std::string DisplayName(const std::string& name, size_t maxCharacters = 20);
    // Leaves for the main menu scene, or for what onBackToMenu says.
    static void GoToMenu(engine::World& world);

private:
    // The players who left during this scene, as the session's room list holds them.
    nlohmann::json leavers_ = nlohmann::json::array();

    void ApplyOutcome(bool won);
    void ShowGrade(int grade);
    void FillSlot(int slot, const std::string& id, const std::string& name, int exp,
                  const Picture* picture);
    void LayOutSlots(bool twoVsTwo);
    void ShowInterstitialThenLeave();
    void LeaveScene();
    static bool ServerConnected();
    static void ChangeStatus(UserStatus status);
    void ShowLostConnection();
    friend class Loading;

    int grade_ = 0;
    bool won_ = false;
    bool registered_ = false;
    bool leaving_ = false;
};

// Everybody back to the main menu when a player leaves before the first round.
class Loading {
public:
    static void OnBackToMainScene();
};

}  // namespace game
