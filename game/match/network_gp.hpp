#pragma once
// The match director: one per match scene ("Gameplay", "Bot", "Tutorial"). It
// builds the stage named by the room, counts the clients arriving in the scene,
// creates the local fighter (and the bot's), gathers the other fighters' data
// from the game server, runs the "Ready" and "Fight" banners with the ready
// handshake between clients, counts deaths and won rounds, slows time at each
// death and hands the end of the match to the result screen.
//
// Every client runs the same round logic on the same stream of buffered remote
// calls, so all of them reach the same counts without further synchronisation.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/audio_clip.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "engine/net/room_callbacks.hpp"
#include "game/fighter/fight_director.hpp"
#include "game/fighter/fighter_types.hpp"
#include "game/server/game_types.hpp"

namespace engine {
class Text;
class Image;
class Transform;
}  // namespace engine
namespace engine::net {
class NetworkObject;
struct MessageInfo;
}  // namespace engine::net

namespace game {

class Controller;
class MainAudio;
class Bar;
class _Camera;
class UiPulse;

class NetworkGP : public engine::Component,
                  public engine::net::RoomCallbacks,
                  public FightDirector {
public:
    static inline thread_local NetworkGP* instance = nullptr;
    static constexpr float kDeathTimeScale = 0.3f;
    static constexpr float kDeathSlowMotion = 0.5f;  // seconds of game time
    static constexpr int kWinsForMatch = 2;
    static constexpr int kBotHealthBase = 500000;
    static constexpr int kBotHealthPerLevel = 20000;
    static constexpr int kFixedHealth = 520000;  // tutorial and test fighters
    static constexpr const char* kWaitingGrey = "#9F9B9BFF";

    // --- scene references (set by the scene builder before Awake); a test's or a
    // demo's stage may leave any of them out, so every use checks its own
    engine::Ref<engine::Text> text;        // ping
    engine::Ref<engine::Text> TotalRound;  // "1/3"
    engine::Ref<UiPulse> TotalRoundAnim;   // its "Total Round" animation
    engine::Ref<engine::Text> waiting;
    engine::Ref<MainAudio> ma;
    std::vector<engine::Ref<Bar>> bars;
    engine::Ref<_Camera> mc;
    engine::Ref<engine::Image> iconRightBar;
    engine::RoutineHandle _WaitingEnemy;
    std::vector<engine::Ref<Controller>> ctls;
    engine::Ref<engine::Object> LockScene, Ready, Fight;
    engine::Ref<engine::Text> ReadyText;        // the label of the "Ready" banner
    engine::Ref<engine::Object> controlsPanel;  // the touch-controls panel
    const engine::AudioClip* AudioFight = nullptr;
    const engine::AudioClip* AudioSpecial = nullptr;
    std::vector<const engine::AudioClip*> AudioRounds;
    // Each stage's music clip name by the stage's name (loaded only for the stage
    // played: a track is megabytes once decoded); a stage without one keeps the scene's.
    std::map<std::string, std::string, std::less<>> StageMusic;
    // The tutorial's tip at each round start.
    std::function<void()> OnTutorialTip;

    // --- scene settings
    bool TestScene = false;
    bool UseLockScene = true;
    bool isTutorial = false;
    bool isBot = false;
    // Off in test stages that stand fighters up by hand: the director then only
    // counts deaths and runs the slow motion.
    bool directs = true;

    // --- state
    bool isConnect = false;
    bool isStartGame = false;  // enemies are known; banners may start
    bool isWin = false;        // the current round is decided
    bool CheckPlayers = false;
    bool CountPlayers = false;
    bool isLockScene = false;
    bool isReady = false;
    bool isFight = false;
    bool ReadyFightCompleted = false;
    bool isSetTimeSacale = false;
    bool StartMatch = false;  // a round is being fought
    bool didPlayed = false;
    bool FisrtRound = true;
    bool OnNextRound = false;  // every client has reported "Fight"
    bool hasPlayer = false;
    bool isCreatedPlayer = false;  // the next fighter created is the bot's
    Teams teamWin = Teams::None;
    int CountReturnInfo = 0;
    int GreenDeath = 0;
    int RedDeath = 0;
    int CountRound = 1;
    int CountRedWon = 0;
    int CountGreenWon = 0;
    int NumberPlayerReady = 0;
    // The round whose result the HUD bars show already (each round is marked once,
    // however many fighters won it).
    int MarkedRound = 0;
    // An opponent's stream has gone silent; the director waits for it to come back.
    bool isWaitingEnemy = false;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // --- what fighters see of the match
    const engine::LifeHandle& Life() const override { return Component::Life(); }
    bool IsBotMatch() const override { return isBot; }
    bool IsTutorialMatch() const override { return isTutorial; }
    bool CreatesSecondFighter() const override { return isCreatedPlayer; }
    bool EnemiesKnown() const override { return isStartGame; }
    bool RoundUnderway() const override { return StartMatch; }
    Teams MatchWinner() const override { return teamWin; }
    bool ServerConnectionLost() const override;
    void AdoptBotFighter(Controller& bot) override;
    bool MarkRoundResult() override;

    // --- operations other components call
    void SetUI(bool Active) override;
    void PlayAudioReadyOrFight(bool isReady);
    void StartWaitingEnemy(engine::net::NetworkObject* view) override;
    void StopWaitingEnemy() override;
    void ResetNetwork() override;
    void SetDeath(Controller& player, bool isMine) override;
    void SetTimeScale(Controller& enemy) override;
    void OnServerDisconnected(int type);
    void CountTeamWin(const std::string& team, int Count);
    void StartRound();
    // The bot's level: the player's shifted by the draw (-2..2), at least 1; its health.
    static int BotLevel(int playerLevel, int drawn);
    static int BotHealth(int level) { return level * kBotHealthPerLevel + kBotHealthBase; }
    // The room's size and how many clients are in it (a bot match holds one).
    int MaxPlayers() const;
    int PlayerCount() const;

    // --- room notices
    void OnJoinedRoom() override;
    void OnRoomPropertiesUpdate(const engine::net::Table& changed) override;
    void OnPlayerLeftRoom(const engine::net::Player& player) override;
    void OnDisconnected(engine::net::DisconnectCause cause) override;

private:
    void SetUpStage();
    void PlayStageMusic(std::string_view stage);
    void SetUpGroundAndWalls();
    void Arrive();
    void RequestOwnCharacter();
    void OnOwnCharacter(const std::string& data);
    void BeginMatchClock();
    void CreateBot(int playerLevel);
    Controller* InitPlayer(const std::string& Name, int Level, int Health,
                           const nlohmann::json* Damages);
    void CountFighters();
    void RequestNextOtherPlayer();
    void OnOtherPlayer(const std::string& data);
    void AllFighterDataIn();
    void SetUpTutorialOrTest();
    engine::Routine FindEnemies();
    engine::Routine WaitingEnemy();
    engine::Routine WaitingDots();
    engine::Routine _SetTimeScale(engine::Ref<Controller> enemy);
    void CountPlayerReady(const engine::net::MessageInfo& info);
    void StepBanners();
    void ShowPing();
    engine::net::NetworkObject* View() const;

    std::vector<int> pendingInfo_;  // view ids still to ask the game server about
    engine::RoutineHandle slowMotion_, dots_;
    bool waitingRecorded_ = false;
    bool registered_ = false;
};

}  // namespace game
