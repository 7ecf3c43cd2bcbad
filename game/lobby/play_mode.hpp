#pragma once
// The play panel, a pop-up over the main menu: the mode list, the play button,
// the penalty check, the random search with its timer and bot fall-back, the
// players found in slots 1-4 and the start of the match on every client.
//
// Its look comes from assets/ui/play_mode.json (PlayMode::Create builds it); the
// rooms are handled by the RoomManager on the same object.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/random.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "engine/net/player.hpp"
#include "game/lobby/room_manager.hpp"
#include "game/server/game_types.hpp"

namespace engine {
class Button;
class Image;
class Object;
class Text;
class World;
}  // namespace engine

namespace game {

// How long a search may take before the bot steps in, and whether a room is
// searched at all (not with a ping above kMaxSearchPing).
struct SearchTimeout {
    bool searchRoom = true;
    std::optional<int> seconds;  // unset: no bot fall-back, the search waits
};

// A text time "yyyy-MM-dd HH:mm:ss" as seconds since 1970-01-01 00:00:00.
std::optional<int64_t> ParseServerTime(const std::string& text);
// Seconds as "mm:ss" with the total minutes (5400 s reads "90:00"); 0 below zero.
std::string MinutesSeconds(int64_t seconds);

class PlayMode : public engine::Component {
public:
    static constexpr const char* kLayout = "ui/play_mode.json";
    static constexpr int kMaxSearchPing = 320;
    static constexpr float kStartDelay = 2;
    static constexpr float kResetDelay = 1;
    static constexpr float kMatchBackgroundTimeout = 30;
    static constexpr int kBotActor = 90;

    static inline thread_local PlayMode* instance = nullptr;

    // --- the panel, set by the builder
    engine::Ref<engine::Text> time, TextMode, textFindMatch, textCancel, Title, playLabel;
    engine::Ref<engine::Image> playBt;
    engine::Ref<engine::Button> ButtonPlay, ButtonCancel, ButtonClose;
    engine::Ref<engine::Object> Avatars, playModeUI, LoadMatch, SearchPanel;
    engine::Color Bt_Green{0.25f, 0.75f, 0.37f, 1}, Bt_Orange{0.95f, 0.6f, 0.2f, 1};
    engine::Color OpenColor = engine::Color::White(), ClosedColor{1, 0.84f, 0.31f, 1};
    engine::Vec2 ArrowOpen{-58, 2.5f}, ArrowClosed{-58, -3.0f};
    engine::Vec2 IconHost{-98, 0}, IconGuest{-118, 0};
    std::string PlaceholderAvatar = "EndMatch/Avatar";

    RoomManager* rooms = nullptr;

    Modes mode = Modes::_1vs1;
    bool Show = false;
    bool inCustomRoom = false;
    bool CancelCustomRoom = false;
    bool isReady = false;
    bool PlayerReady = false;
    bool IsPlayWithBot = false;
    int CountTime = 0;
    int TimeoutFindMacth = 0;
    std::string tempMode;
    std::vector<std::string> infoBot;

    // Where the ping and the count of connected players come from; unset, the
    // room service's.
    std::function<int()> pingSource;
    std::function<int()> playersSource;

    // Builds the pop-up on its own canvas; its root object closes it when destroyed.
    static PlayMode& Create(engine::World& world);

    // --- buttons
    void OneVsOne();
    void FindMatch();
    void SetFindMatch(bool set);
    void OnClickChangeMode(const std::string& newMode);
    void ShowChooseMode();
    void ChangeModeUI(const std::string& newMode, bool isHide);
    void SetChoosedCustom();
    void OnClose();

    // --- the penalty check
    void CheckPunish();
    // The reply of GetAlertCallback: "null", or the punishment's JSON object.
    void CallbackPunish(const std::string& reply);
    void CloseMsgboxPunish();

    // --- searching
    static SearchTimeout DecideTimeout(bool useBot, int ping, int playersOnline,
                                       engine::RandomSource& random);
    bool GetTimeout();
    void PlayWithBot();
    // The bot's picture (drawn by assets/sprites/generate_bot_avatars.py).
    static std::string BotAvatarPath(const std::string& nickname);

    // --- the match
    void OnStartMatch(const std::vector<engine::net::Player>& otherPlayers);
    void OnReadyToStartCustom(const std::vector<engine::net::Player>& otherPlayers);
    void SetAvatar(const engine::net::Player& player, bool isShowAvatar);
    void SetInfoMatchUI(bool isActive);
    void StartMatch();
    void OnCreateCustoRoom(Modes newMode, Maps map, std::function<void()> CallbackJoinedRoom);

    // --- the play button's face
    void HandleBtPlayInCustomRoom(bool handleCustom);
    void HandleChangeBtName();

    // Back from a room (the room manager's leave callback).
    void OnLeaveRoom(bool isReady);
    // The room was full and somebody left before the match began.
    void OnSomeoneLeft();
    // A room could not be made or joined.
    void OnRoomFailed();

    void Awake() override;
    void OnDestroy() override;

private:
    void StartSearch();
    void ResetPanel();
    void CallbackJoinedBotRoom();
    void ChangeStatus(UserStatus status);
    void ShowPunish(const std::string& json, int64_t remaining);
    bool IsGuest() const;
    int Ping() const;
    int PlayersOnline() const;
    engine::Routine SearchTimer();
    engine::Routine PunishCountdown(std::string text, int64_t now, int64_t end);
    engine::Routine ResetAfterLeave(bool isReady);
};

}  // namespace game
