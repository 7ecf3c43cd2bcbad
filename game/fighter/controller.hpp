#pragma once
// The central component of a fighter. It holds the fighter's state flags, reads
// the owner's controls, moves the body (walk, jump, push-off from an enemy's
// head, the stuck-in-air fix), keeps it above the ground line, turns it towards
// its enemies, raises and lowers the guard, counts attack presses and hands
// attack ids to the move set, and runs the dash.
//
// Roles: the owned fighter (this client owns its networked object and reads the
// controls), a locally driven fighter (the owned one, or any fighter in a bot
// match) and a remote copy (neither; it follows its owner).
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/animator.hpp"
#include "engine/anim/sprite_renderer.hpp"
#include "engine/audio/audio_clip.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
#include "engine/input/input.hpp"
#include "engine/net/state_stream.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/physics_layers.hpp"
#include "engine/physics/rigidbody.hpp"
#include "game/fighter/fighter_types.hpp"

namespace engine::net {
class NetworkObject;
class Player;
struct MessageInfo;
}  // namespace engine::net

namespace game {

class HealthManager;
class ManaManager;
class DamageManager;
class Config;
class SharedScript;
class AudioManager;
class Triggers;
class Bar;
class _Camera;
class FightDirector;

class Controller : public engine::Component, public engine::net::StateObserver {
public:
    // The standing body box; move sets and hits restore it.
    static constexpr float kBoxOffsetY = -0.2964888f;
    static constexpr float kBoxHeight = 1.829746f;
    // Follow speed of remote copies: normal, and while their owner dashes.
    static constexpr float kSpeedSyncNormal = 8.5f;
    static constexpr float kSpeedSyncDash = 20;

    engine::Ref<engine::Rigidbody> rgb;
    engine::Ref<engine::Animator> anim;
    engine::Ref<HealthManager> hm;
    engine::Ref<Triggers> triggers, triggerHead;
    engine::RoutineHandle TimeOutCheck, StopFlash, WaitNextRequst;
    engine::PhysicsMaterial NonePhysics{0, 0};
    engine::Ref<engine::BoxCollider> box2d;
    engine::Ref<engine::SpriteRenderer> sr;
    engine::Ref<Config> config;
    engine::Ref<SharedScript> ss;
    engine::Ref<DamageManager> dm;
    engine::Ref<ManaManager> mn;
    engine::Ref<AudioManager> am;
    std::function<void(int)> CallbackAttack;
    std::function<void()> CallbackNextRound;
    // Removes what the move set's attacks left in the scene (a repair after focus loss).
    std::function<void()> CallbackClearEffects;
    // Runs first in every frame's update, before the fighter reads its keys, so that
    // a driver pressing them (the autoplay brain) is read in the frame it presses.
    std::function<void()> BeforeOwnerInput;
    engine::Ref<Bar> RightBar, LeftBar;
    // Not siblings, and legitimately missing: a stage without the fight camera (a
    // test's, a demo's) and a fighter outside a match have none; uses check them.
    engine::Ref<_Camera> mc;
    engine::Ref<FightDirector> network;
    std::vector<engine::Ref<engine::Object>> Enemys;
    std::vector<engine::Ref<engine::Object>> DustFlashs;
    engine::Ref<engine::Object> xet, Bottom;
    engine::Vec2 TargetPosition, DefTargetPosition;
    int CurrentAttack = 0;
    int DefCurrentAttack = 0;
    int CurrentAttackJ = 0;
    int StepAttack = 0;
    int CountBreakMoving = 0;
    int NumberWalkup = 0;
    int TotalDamage = 0;
    int TotalTakeDamage = 0;
    int Level = 1;  // the fighter's level in this match (SetPlayerInfo)
    int CountEnemyDisconneted = 0;
    float Speed = 0;
    float Jump = 0;
    float CurrentSpeed = 0;
    float LastCurrentSpeed = 0;
    float SpeedMove = kSpeedSyncNormal;
    float SpeedSync = kSpeedSyncNormal;
    float AutoTeleport = 0;
    float DefAutoTeleport = 0;
    float TimeOutRequest = 0;
    float DefPosX = 0;
    float DirectionFixCanMove = 0;
    float DefPosY = 0;
    bool isGround = false;
    bool isJump = false;
    bool LockController = true;
    bool LockPosition = false;
    bool FrozenPosition = false;
    bool WatchPosition = false;
    bool FisrtGet = false;
    bool UseFlash = false;
    bool TimeCheckFlash = false;
    bool isDefense = false;
    bool isMoving = false;
    bool isWaitStopMoving = false;
    bool UsingTriggerHead = true;
    bool StopChangeScaleX = false;
    bool WaitUsingChangeScaleX = false;
    bool isFly = false;
    bool CheckRequestData = false;
    bool IsDeath = false;
    bool IsWin = false;
    bool IsWinCompleted = false;
    bool isPausePlayer = false;
    bool isinitDustFlash = false;
    bool checkForward = false;
    bool isMovingBack = false;
    bool isPlaying = false;
    bool DontUseAnyKey = false;
    bool DelayFlash = false;
    bool isCheckMoving = false;
    bool EndGame = false;
    bool StartWaitToFixMove = false;
    bool EndWaitToFixMove = false;
    const engine::AudioClip* Sound_Win = nullptr;
    engine::LayerMask GroundMask, LimitMask;
    Characters Name = Characters::SwordMaster;
    engine::KeyCode keyCode = engine::KeyCode::None;
    Teams team = Teams::None;

    // --- roles
    bool IsMine() const;
    bool IsBotMatch() const;
    bool IsLocallyDriven() const { return IsMine() || IsBotMatch(); }
    // Inside `BeforeOwnerInput`: keys pressed now are read in this frame.
    bool KeysStillUnread() const { return keysUnread_; }

    // --- set-up and the frame loops
    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;

    void SetTeam();
    void SetPlayerInfo(int Level);
    void LoadDamages(const nlohmann::json& Damages);
    void SetActivePlayer(bool Active);
    void SetSortingOrder(bool Above);
    void SetLayer(bool CanTrigger);
    void SetTag(bool CanTrigger);

    // --- movement, facing, guard
    void ChangeScale(float NewScale);
    void SetSpeed(float newSpeed, float Scale);
    bool CheckGround() const;
    void ChangeSizeBox2D(float OffsetY, float SizeY);
    void Handlejump();
    void Jumping();
    void SetDefense(bool Defense);
    void _SetDefense(bool Defense);
    void OnFrozenPosition(bool isFrozen, bool isCloneMove);
    void OnFrozenPositionRPC(bool isFrozen, bool isCloneMove);
    void OnTriggerHeadEnemy(bool isTrigger);
    void SetTriggerHead(bool isTrigger);
    void BreakFlashMoving();
    void Check();
    void OnCheckMoving();
    void PlayerMovement();

    // --- attacks
    void StartAttack(int Index);
    void _StartAttack(int Index);
    void EndAttack();
    void HandleAttackJ();
    void ChangeStepAttack(int Step);
    void ResetStepAttack();
    void ResetAttackJ();
    void ResetCurrentAttack();
    void CheckCurrentAttack();

    // --- dash
    void CheckFlash(engine::KeyCode key);
    void StartFlash(engine::KeyCode key);
    void ChangeSpeedSync(float newSpeed, const engine::net::MessageInfo& info);
    void ResetSpeed();
    void ResetOthers();
    void OnTriggerEnemy(bool isTrigger);
    bool CheckPosition();

    // --- remote synchronisation: the owner streams its position and facing and
    // sends a liveness call twice a second; a remote copy follows what it receives
    // and reports its owner silent after `TimeOutRequest` seconds without either.
    void WriteState(engine::net::StateWriter& writer) override;
    void ReadState(engine::net::StateReader& reader, const engine::net::MessageInfo& info) override;
    engine::Routine CheckRequset();
    void RequestCallback();
    engine::Routine WaitNextRequest();
    void NotRequestData();
    void CloneMovement();
    // The end of a copy's own knock-back: it follows again, from x.
    void UnlockPosition(float X);

    // --- the round cycle: the won round, the round end sent to every client, the
    // loser's stand-up counted from every client, the intro and the reset.
    // Where the round's winner walks: Direction 2 (stay) when it stands 6 or more
    // from the loser, else 1 or -1 towards the loser's x + 6 x Direction.
    struct WalkTarget {
        float direction, newX;
    };
    static WalkTarget WinnerWalk(float x, float loserX, float wallLeft, float wallRight);
    void OnPauseMatch();
    void NextRound(float PositionX, float NewX, float Direction,
                   const engine::net::MessageInfo& info);
    void CountWalkup();
    void OnShowIntro(bool More);
    void OnNextRound();
    engine::Routine Intro();
    void StartIntro();
    // --- players leaving, pause and focus
    void SetAFK();
    void SetOtherPlayerLost();
    void OnPlayerLeft(const engine::net::Player& leaver);
    void ResetToDefault();
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;
    void OnDestroy() override;

private:
    bool keysUnread_ = false;
    void WonRound();
    void StartNextRound();
    // More than two fighters: 2 vs 2.
    bool IsTeamMatch() const;
    // The round is over for this fighter (won, or dead) and it is not yet reset.
    bool AwaitsNextRound() const;
    // The fighter this client owns; null when none.
    Controller* OwnFighter() const;
    std::vector<Controller*> LosersToStandUp() const;
    engine::Routine RoundEnd(float NewX, float Direction, float delay);
    engine::Routine WalkClear(float NewX, float Direction);
    void LeaveLifelessBody();
    bool EndGameGuard() const;
    // Timed routines; the handles of the first two are the fields of the same name.
    engine::Routine StopFlashRoutine();
    engine::Routine TimeOutCheckRoutine();
    engine::Routine WaitNextUseFlash();
    engine::Routine HandleDustFlash();
    engine::Routine WaitToFixMove();

    void FindReferences();
    void SetUpRole();
    void RegisterRemoteCalls();
    void RegisterClipEvents();
    void SetUpSync();
    void RestartLivenessWait();
    void KeepAboveGroundLine();
    // A remote copy follows its owner's reports unless it holds still.
    void FollowOwner();
    void ReadOwnerInput();
    void KeepFacingEnemy();
    void ReadAttackKeys();
    void StuckInAirFix();
    void ResetFixMove();
    bool PushOffEnemyHead();
    // The head area overlaps an enemy (reported whether or not it is honoured).
    bool headOnEnemy_ = false;
    void DropDust();
    bool IsAttacking() const { return CurrentAttack != 0; }
    bool IsHit() const;
    bool IsTutorialOrBot() const;
    // The fighter the player fights against in a tutorial or bot match (created second).
    bool IsSecondFighter() const;
    std::string DashTargetTag() const;
    int ManaCost(int attackId) const;
    float ScaleX() const { return transform().LocalScale().x; }
    void SetScaleX(float x);
    engine::Vec2 Position2() const { return transform().Position().xy(); }
    engine::Vec2 Velocity() const;
    void SetVelocity(engine::Vec2 v);
    void SetConstraints(engine::Constraints c);
    double NetworkTime() const;
    engine::net::NetworkObject* View() const;

    // The collider under the feet found by this frame's ground test.
    engine::Ref<engine::Collider> groundCollider_;
    engine::RoutineHandle fixMoveWait_, intro_, roundEnd_;
    // How the body looks, kept for the lifeless copy: when the fighter object goes,
    // its sprite child and animator go first.
    struct BodyLook {
        engine::Vec2 size{1, 1}, pivot{0.5f, 0.5f};
        engine::Vec3 localPosition;
        engine::Color color = engine::Color::White();
        int sortingOrder = 0;
        std::shared_ptr<const engine::AnimatorController> controller;
    } bodyLook_;
    void RememberBodyLook();
    bool secondFighter_ = false;
    bool warnedBadState_ = false;
};

}  // namespace game
