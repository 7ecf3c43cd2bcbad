#pragma once
// The custom room: a private room of up to four friends. Its creator (the master
// client) picks the mode and the stage, invites friends (Invite), kicks players
// and starts the match once every guest is ready; guests toggle their ready
// state. Slots 1-4 show each player's level, name, rank and character; slot 0 is
// the placeholder while not in a room. After a match every member comes back to
// the same room from the main menu, with the match's room properties reset.
//
// What the members tell each other (ready states, the stage, characters, the
// start) travels as relayed calls through the game server, addressed by the
// player property "ID"; the server passes them between members it saw invited
// into the room, friends or not. The room itself is the play panel's RoomManager.
//
//   PlayMode& play = PlayMode::Create(world);
//   Custom& room = Custom::Create(play);  // over the play panel, on its canvas
//   room.ShowPanel();
//   room.OnShow();                        // the mode and stage pop-up
//
// Its look is assets/ui/custom.json.
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "engine/net/player.hpp"
#include "engine/net/room_client.hpp"
#include "game/lobby/room_manager.hpp"
#include "game/server/game_types.hpp"
#include "game/server/rpc_handler.hpp"

namespace engine {
class Button;
class Image;
class Object;
class Text;
class World;
}  // namespace engine

namespace game {

class PlayMode;

// Marks a stage button of the pop-up with its stage.
class StageObject : public engine::Component {
public:
    Maps stage = Maps::None;
};

class Custom : public engine::net::RoomCallbacksComponent, public RpcHandler {
public:
    static constexpr const char* kLayout = "ui/custom.json";
    static constexpr const char* kObjectName = "Custom";
    static constexpr float kStartCheckSeconds = 1.5f;
    static constexpr int kSlots = 5;  // 0 the placeholder, 1-4 the players

    static inline thread_local Custom* instance = nullptr;

    Custom() : RpcHandler("Custom") {}

    // --- hooks the main menu installs: the character pictures of the slots,
    // the menu's left buttons, and the friend list's pop-up.
    static inline thread_local std::function<void(engine::Image& icon, const std::string& character,
                                                  int level)>
        drawCharacter;
    static inline thread_local std::function<void(bool active)> setActiveLeftButtons;
    static inline thread_local std::function<void()> closePopups;
    static inline thread_local std::function<void()> reloadFriends;
    // The next opening of the menu's "CustomRoom" entry shows the room without
    // the creation pop-up (a guest on its way in).
    static inline thread_local bool openQuietly = false;
    // The menu's own entry opened the room: closing it closes the play panel too.
    void OpenedFromMenu() { openedFromMenu_ = true; }

    // --- the screen, set by the builder
    engine::Ref<engine::Button> create, PlayBt, Close, ClosePanel, InviteBt, IconStage;
    engine::Ref<engine::Text> StageSelect, createLabel, stageLabel;
    engine::Ref<engine::Image> stageIcon;
    engine::Ref<engine::Object> Popup, stages, Cover;
    std::array<engine::Ref<engine::Object>, kSlots> Slots;
    // The "waiting for a player" look under each player slot (index 0 unused).
    std::array<engine::Ref<engine::Object>, kSlots> EmptySlots;
    std::array<engine::Ref<engine::Button>, 2> modeButtons;  // 1vs1, 2vs2
    engine::Color Selected{0.3f, 0.8f, 0.4f, 1}, Unselected = engine::Color::White();
    engine::Color MineLevel{0.3f, 0.85f, 0.4f, 1}, OtherLevel{0.9f, 0.3f, 0.3f, 1};
    // Slot positions by mode (slot 1 first).
    std::array<engine::Vec2, 4> Positions1vs1{}, Positions2vs2{};

    PlayMode* play = nullptr;

    Modes mode = Modes::_1vs1;
    Maps CurrentStage = Maps::None;
    int CurrentIndex = -1;
    Maps TempStage = Maps::None;
    int TempIndex = -1;
    bool isCreating = false;
    bool isMaster = false;
    bool isLeave = false;
    bool isStarting = false;
    std::map<std::string, int> IndexOfIDs;
    std::map<std::string, bool> PlayersReady;
    // Who holds each slot (index 0 unused).
    struct SlotPlayer {
        std::string ID, Name;
        int Rank = 0;
    };
    std::array<SlotPlayer, kSlots> SlotPlayers;

    // Builds the screen on the play panel's canvas, hidden.
    static Custom& Create(PlayMode& play);
    // The screen of the play panel, made when it has none.
    static Custom& Ensure(PlayMode& play);
    // A custom room this client was in before a match waits to be re-entered.
    static bool RejoinPending(engine::World& world);
    // The slot of a player: from "Team" and "I" (no "Team": slot 1).
    static int SlotOf(const engine::net::Player& player);
    // "Lv.05", "Lv.100".
    static std::string LevelText(int level);
    // Where a slot's "Ready" marker sits beside its name.
    static float ReadyMarkerX(int slot, float nameX, float nameWidth, float preferredWidth,
                              float markerWidth);

    // --- the screen over the play panel
    void ShowPanel();
    bool PanelShown() const;

    // --- controls
    void OnShow();
    void OnClose();
    void SelectStage(int Index);
    void ChangePlayMode(Modes NewMode);
    void CreateCustomRoom();
    void OnKickPlayer(const std::string& ID, const std::string& Name);
    void OnLeaveCustomRoom();
    void OnInviteFriends();

    // --- used by the play panel, invitations and the bag
    void OnStartCustomMatch();
    void OnReady(bool isReady);
    void OnLeftCustomRoom();
    void OnClientJoinedRoom();
    void HandlePlayerChangedCharacter(const std::string& Character, int CharLevel);
    void CallbackJoinedRoom();
    void OnRejoinCustomRoom();

    // --- pushed calls (relayed from the other members, or the server's answer)
    void CallbackReady(const std::string& ID, bool isReady);
    void CallbackNewStage(int stage);
    void CallbackStartMatch();
    void OnPlayerChangedCharacter(const std::string& ID, const std::string& Character,
                                  int CharLevel);
    void RequestCallbackOtherClientsReady(const std::string& ID);
    void CallbackReadyToMine(const std::string& ID);
    void GetOtherUserCharacter(int Slot, const std::string& ID, const std::string& Character,
                               int CharLevel);

    // --- slots
    void OnCreateClientSlot(const engine::net::Player& player, bool isMine);
    void OnCreateSlots(int Index, const std::string& ID, const std::string& Name, int Level,
                       int Rank, bool isMine);
    void OnShowSlots(int Index, const std::string& character, int CharLevel);
    void SetInfoCurrentStageUI();

    // Every guest ready and the room full: the master may start.
    bool ReadyToStart() const;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void OnPlayerEnteredRoom(const engine::net::Player& player) override;
    void OnPlayerLeftRoom(const engine::net::Player& player) override;
    void OnPlayerPropertiesUpdate(const engine::net::Player& player,
                                  const engine::net::Table& changed) override;
    void OnMasterClientSwitched(const engine::net::Player& newMaster) override;

private:
    engine::net::RoomClient& Client() const;
    bool InCustomRoom() const;
    bool IsGuest() const;
    std::string OwnID() const;
    const engine::net::Player* FindPlayerByID(const std::string& ID) const;
    void SendTo(const std::string& ID, const char* method, std::vector<nlohmann::json> args);
    void SendToOthers(const char* method, const std::vector<nlohmann::json>& args);
    void ChangeCurrentStage();
    void HighlightStage();
    void HighlightMode();
    void HideSlot(int Index);
    void ShowKickButtons();
    void LayOutSlots();
    bool TwoVsTwoRoom() const;
    // In a room, its free places show the waiting look.
    void ShowEmptySlots();
    void UnreadyGuest();
    void UpdateMasterPlayButton();
    void UsePanelPlayButton(bool use);
    void ChangeStatus(UserStatus status);
    void RegisterCalls();
    engine::Routine StartRoutine();

    // The play panel's own play button, given back when the screen closes.
    struct PlayButton {
        engine::Ref<engine::Button> button;
        engine::Ref<engine::Image> image;
        engine::Ref<engine::Text> label;
    };
    std::optional<PlayButton> panelButton_;
    std::string modeBefore_;
    // Opened by the menu's own entry: closing goes back to the menu, not to the
    // play panel the room is built on.
    bool openedFromMenu_ = false;
    engine::RoutineHandle starting_;
};

// The press effect of the screen's buttons: while held the picture turns opaque
// and grows to 1.2, and eases back when released.
class CustomBt : public engine::Component {
public:
    static constexpr float kAlphaRate = 0.15f;
    static constexpr float kScaleRate = 0.25f;
    static constexpr float kPressedScale = 1.2f;

    engine::Ref<engine::Image> image;
    float CurrentA = 1;
    bool OnChange = false;

    void OnKeyDown() { OnChange = true; }
    void OnKeyUp() { OnChange = false; }
    void Start() override;
    void Update() override;
};

}  // namespace game
