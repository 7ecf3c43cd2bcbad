// The round cycle of one fighter, as every client runs it: the won round (win
// pose, the round end sent to all), the winner's walk clear of the loser, the
// loser's stand-up once every client has finished the round end, the intro and
// the reset for the next round; players leaving, pause and focus repair, and
// the lifeless body left on the stage by a destroyed fighter.
#include <cmath>

#include "engine/anim/animator.hpp"
#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/net/network_object.hpp"
#include "engine/net/player.hpp"
#include "engine/net/room_client.hpp"
#include "game/fighter/animation_mirror.hpp"
#include "game/fighter/bar.hpp"
#include "game/fighter/camera.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/fight_director.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/fighter/result_screen.hpp"
#include "game/fighter/shared_script.hpp"
#include "game/fighter/sibling_check.hpp"
#include "game/server/library.hpp"

namespace game {

using engine::Vec2;
using engine::Vec3;
using engine::net::MessageInfo;
using engine::net::NetworkObject;
using engine::net::RoomClient;
using engine::net::RpcTarget;

namespace {

// Carries a fighter from a won round into the next. WonRound sends NextRound to all clients, where
// RoundEnd waits, then either shows the result of a decided match or walks the winner away and
// reports through CountWalkup. With enough reports in, the loser plays its stand-up; OnShowIntro
// resets the fighters and starts Intro, which lasts until the director has the round underway.
// IsWin, IsDeath and the health manager's isDeath mark a fighter as waiting until OnNextRound
// clears them. The rest handles leaving players, repairs state and leaves a body behind.
constexpr float kClearDistance = 6;  // a winner this far from the loser does not walk
constexpr float kWallRoom = 8;       // the loser needs this much room to a wall
constexpr float kNoWalk = 2;         // the Direction that means "stay"
constexpr float kRoundEndDelay = 2;  // seconds, less the call's travel time
constexpr float kWalkStep = 0.2f;    // units per frame, whatever the frame time
constexpr float kSparkleEvery = 0.1f;
constexpr float kSparkleSpread = 0.5f;
constexpr float kIntroShakeStrength = 0.2f;
constexpr const char* kGameplayScene = "Gameplay";

// The result may be null, and callers test it before use.
AnimationMirror* MirrorOf(engine::Object& o) {
    return o.GetComponent<AnimationMirror>();
}

bool ResultLoaded() {
    return ResultScreen::instance && ResultScreen::instance->ResultLoaded();
}

}  // namespace

// --- the won round (per-frame step 3, grounded and not attacking)

void Controller::WonRound() {
    DUEL_CHECK(ss);
    DUEL_CHECK(anim);
    // In 2 vs 2 both winners get here: the round is marked on the bars once.
    if (network && network->MarkRoundResult()) {
        if (RightBar) RightBar->SetWinOrLose(!IsMine());
        if (LeftBar) LeftBar->SetWinOrLose(IsMine());
    }
    // This step runs again every frame, and IsWinCompleted, set further down, is what keeps the
    // round end from being sent more than once. The walk is worked out here and sent along, so
    // that the clients use one target instead of deriving their own from slightly different
    // positions.
    if (IsLocallyDriven() && !IsWinCompleted) {
        Controller* enemy = ss->GetEnemy();
        float x = Position2().x;
        WalkTarget walk{kNoWalk, 0};
        if (enemy)
            walk = WinnerWalk(x, enemy->Position2().x, Library::WallLeft, Library::WallRight);
        if (NetworkObject* view = View())
            view->RPC("NextRound", RpcTarget::AllViaServer, x, walk.newX, walk.direction);
    }
    if (IsWinCompleted) return;
    // A copy's mirror stays frozen through the win pose until OnNextRound or ResetToDefault
    // releases it.
    if (!IsMine())
        if (auto* mirror = MirrorOf(object())) mirror->FrozenAnimation = true;
    // Running routines and the attack are ended before the pose is played, so that they do not
    // play over it.
    if (ss->CallbackStopRoutines) ss->CallbackStopRoutines();
    EndAttack();
    anim->Play("Win");
    IsWinCompleted = true;
    isPausePlayer = true;
    SetVelocity({});
}

// Picks the side of the loser on which the winner ends up, 6 units away. With walls at -10 and 10
// and the loser at 0, a winner at 1 goes right to 6 and one at -1 goes left to -6. With the loser
// at 5 only 5 units remain on the right, so a winner at 6 crosses over to -1. If the left is too
// short as well, the answer is right.
Controller::WalkTarget Controller::WinnerWalk(float x, float xe, float wallLeft, float wallRight) {
    if (std::fabs(x - xe) >= kClearDistance) return {kNoWalk, 0};
    float direction = 1;
    if (!(wallRight - xe >= kWallRoom && x >= xe)) direction = xe - wallLeft < kWallRoom ? 1 : -1;
    return {direction, xe + kClearDistance * direction};
}

// --- the round end

bool Controller::EndGameGuard() const {
    return ResultScreen::instance && ResultScreen::instance->MatchEnded();
}

void Controller::NextRound(float PositionX, float NewX, float Direction, const MessageInfo& info) {
    // A call that arrives after the match has ended is dropped before it can lock the controls or
    // start another round end.
    if (EndGameGuard()) return;
    OnPauseMatch();
    // A copy may lag behind its owner, so its x is set to the sent one and the walk starts from
    // the same place; height and depth stay as they are.
    if (!IsLocallyDriven()) {
        Vec3 p = transform().Position();
        transform().SetPosition({PositionX, p.y, p.z});
    }
    double now = NetworkTime();
    // Both times are cut to whole seconds before subtracting: sent at 10.2 and handled at 10.9
    // leaves the full 2 s, sent at 10.2 and handled at 11.4 leaves 1 s. A result of zero or less
    // means no wait in RoundEnd.
    float delay = kRoundEndDelay - static_cast<float>(static_cast<int64_t>(now) -
                                                      static_cast<int64_t>(info.sentServerTime));
    // A repeated call replaces the pending round end; two of them would each report to CountWalkup
    // and upset its count.
    StopCoroutine(roundEnd_);
    roundEnd_ = StartCoroutine(RoundEnd(NewX, Direction, delay));
}

void Controller::OnPauseMatch() {
    DUEL_CHECK(ss);
    DUEL_CHECK(anim);
    if (IsMine()) {
        // A dash still running is ended through ResetOthers, which disarms its strike area and
        // brings the follow speed back to normal.
        if (UseFlash) {
            StopCoroutine(StopFlash);
            ResetOthers();
        }
        isMoving = false;
        isWaitStopMoving = false;
        LockController = true;
    }
    ss->StopScript();
    LockController = true;
    if (network) network->SetUI(false);
    if (LeftBar) LeftBar->ZeroBar();
    if (RightBar) RightBar->ZeroBar();
    isJump = false;
    anim->SetFloat("Jumping", 0);
}

engine::Routine Controller::RoundEnd(float NewX, float Direction, float delay) {
    // Decided once, before the wait, so that loading and showing the result follow the same
    // answer.
    bool matchOver = network && network->MatchWinner() != Teams::None;
    if (matchOver && ResultScreen::instance) {
        // The player's own fighter; with two fighters that is this winner's enemy
        // when the winner is not the player's, but in 2 vs 2 it may be a teammate.
        Controller* player = IsMine() ? this : OwnFighter();
        if (!player && ss) player = ss->GetEnemy();
        if (player) ResultScreen::instance->LoadInfo(*player, false, false);
    }
    // The result is loaded before this wait and shown after it.
    if (delay > 0) co_await engine::Wait(delay);
    if (matchOver) {
        if (ResultScreen::instance) ResultScreen::instance->OnShow();
        co_return;
    }
    // The flag keeps a second dust loop from running beside one that is still active.
    if (!isinitDustFlash) StartCoroutine(HandleDustFlash());
    DUEL_CHECK_ROUTINE(anim);
    isGround = true;
    anim->SetBool("Ground", true);
    // Only a winner walks and reports; a fighter whose IsWin was cleared during the wait stops
    // here.
    if (!IsWin) co_return;
    StopChangeScaleX = false;
    anim->Play("Idle");
    if (Direction != kNoWalk) co_await WalkClear(NewX, Direction);
    anim->SetFloat("Speed", 0);
    anim->Play("Idle");
    // Each client that finishes the walk sends one report, which CountWalkup on the same fighter
    // adds up. Buffering lets a client that joins later receive it too.
    if (NetworkObject* view = View()) view->RPC("CountWalkup", RpcTarget::AllBufferedViaServer);
}

engine::Routine Controller::WalkClear(float NewX, float Direction) {
    DUEL_CHECK_ROUTINE(anim);
    while (true) {
        Vec3 p = transform().Position();
        if (p.x == NewX) break;
        ChangeScale(Direction);
        // The value is positive when the fighter walks the way it faces and negative when it walks
        // backwards, which is how DropDust reads it.
        anim->SetFloat("Speed", Direction * ScaleX());
        // The clamp shortens the last step to what is left, so the walk settles on NewX instead of
        // swinging around it: from 5.5 to 6 it goes 0.2, 0.2, 0.1.
        float step = std::clamp(NewX - p.x, -kWalkStep, kWalkStep);
        transform().SetPosition({p.x + step, p.y, p.z});
        co_await engine::NextFrame();
    }
}

// Waits for as many reports as there are players in the room, so that the loser rises only when
// the clients have finished walking. With two players the first report returns early and the
// second goes on, resetting the count for the next round. A bot match continues at the first
// report, and outside a room one player is assumed.
void Controller::CountWalkup() {
    ++NumberWalkup;
    auto* client = object().world().TryGet<RoomClient>();
    int players = client && client->InRoom() ? static_cast<int>(client->PlayerList().size()) : 1;
    if (NumberWalkup < players && !IsBotMatch()) return;
    NumberWalkup = 0;
    for (Controller* loser : LosersToStandUp()) {
        if (loser->anim) loser->anim->Play("Walkup3");
        Vec3 scale = loser->transform().LocalScale();
        // The loser is turned to face opposite to the winner: a winner with ScaleX 1 gives it -1.
        loser->transform().SetLocalScale({-ScaleX(), scale.y, scale.z});
    }
}

// Counts the fighters present at the moment of the call, so the answer can change when one is
// removed.
bool Controller::IsTeamMatch() const {
    return object().world().FindObjectsOfType<Controller>().size() > 2;
}

// OnNextRound clears all three flags, which turns this false and marks the fighter as already
// reset.
bool Controller::AwaitsNextRound() const {
    DUEL_CHECK(hm, IsWin || IsDeath);
    return IsWin || IsDeath || hm->isDeath;
}

Controller* Controller::OwnFighter() const {
    for (Controller* c : object().world().FindObjectsOfType<Controller>())
        if (c->IsMine()) return c;
    return nullptr;
}

// One enemy stands up in 1 vs 1. In 2 vs 2 the whole beaten team does, at the
// first winner's report (a dead winner sends none); later reports find nobody.
std::vector<Controller*> Controller::LosersToStandUp() const {
    DUEL_CHECK(ss, {});
    if (!IsTeamMatch()) {
        Controller* enemy = ss->GetEnemy();
        return enemy ? std::vector<Controller*>{enemy} : std::vector<Controller*>{};
    }
    std::vector<Controller*> losers;
    // A fighter already in its stand-up is left out, because playing the state again would restart
    // it.
    for (Controller* c : object().world().FindObjectsOfType<Controller>())
        if (c != this && ss->IsOpponent(*c) && c->AwaitsNextRound() &&
            !(c->anim && c->anim->IsInState("Walkup3")))
            losers.push_back(c);
    return losers;
}

// --- the next round

void Controller::OnShowIntro(bool More) {
    DUEL_CHECK(ss);
    // In 2 vs 2 the first fighter to stand up brings every fighter into the new
    // round; a second stand-up finishing later must not reset them again.
    bool teamMatch = IsTeamMatch();
    if (teamMatch && !AwaitsNextRound()) return;
    StartNextRound();
    // Without More only this fighter is restarted; with it, the others that are still waiting
    // follow.
    if (!More) return;
    SetLayer(true);
    SetTag(true);
    if (teamMatch) {
        for (Controller* c : object().world().FindObjectsOfType<Controller>())
            if (c != this && c->AwaitsNextRound()) c->StartNextRound();
    } else if (Controller* enemy = ss->GetEnemy()) {
        enemy->StartNextRound();
    }
}

void Controller::StartNextRound() {
    StartIntro();
    // This shake has no end of its own; the Intro of the client's own fighter stops it once the
    // round is underway.
    if (mc) mc->ShakeCamera(_Camera::kEndlessShake, kIntroShakeStrength);
    OnNextRound();
}

void Controller::OnNextRound() {
    DUEL_CHECK(ss);
    DUEL_CHECK(hm);
    DUEL_CHECK(mn);
    DUEL_CHECK(anim);
    if (network) network->SetUI(true);
    SetLayer(true);
    SetTag(true);
    ss->Dropping = false;
    hm->CurrentHealth = hm->TotalHealth;
    hm->IsHit = false;
    hm->UnLockHit();
    hm->DontRPCDeath = false;
    hm->isDeath = false;
    hm->deathCounted = false;
    // A round opens with half the mana: a total of 100 gives 50.
    mn->CurrentMana = mn->TotalMana / 2;
    DontUseAnyKey = IsDeath = isPausePlayer = IsWinCompleted = IsWin = false;
    CurrentAttackJ = CurrentAttack = 0;
    CurrentSpeed = 0;
    if (CallbackNextRound) CallbackNextRound();
    anim->SetInteger("Hit", 0);
    anim->SetInteger("Attacks", 0);
    anim->SetFloat("Speed", 0);
    Bar* bar = nullptr;
    if (IsMine()) {
        // Called for the client's own fighter only, so resetting several fighters does not repeat
        // it for each of them.
        if (network) network->ResetNetwork();
        bar = RightBar.Get();
    } else {
        if (auto* mirror = MirrorOf(object())) {
            mirror->FrozenAnimation = false;
            mirror->IsLockAnimation = true;
        }
        OnFrozenPosition(false, false);
        // CloneMovement holds the copy still while its target equals this remembered one. Without
        // that it would go on gliding towards a position reported before the reset.
        DefTargetPosition = TargetPosition;
        isCheckMoving = true;
        LockPosition = false;
        hm->SetUI(true);
        bar = LeftBar.Get();
    }
    if (bar) {
        bar->CurrentRIndex = 255;
        bar->CurrentGIndex = 0;
    }
    StopChangeScaleX = false;
    // The reset leaves the controls locked, since the intro is still to play.
    LockController = true;
}

void Controller::StartIntro() {
    // A second call restarts the intro rather than letting two loops emit sparkles side by side.
    StopCoroutine(intro_);
    intro_ = StartCoroutine(Intro());
}

engine::Routine Controller::Intro() {
    DUEL_CHECK_ROUTINE(anim);
    DUEL_CHECK_ROUTINE(ss);
    DUEL_CHECK_ROUTINE(xet);
    StopCoroutine(StopFlash);
    isMoving = false;
    SetActivePlayer(true);
    if (IsMine() && mc) mc->ShakeCamera(_Camera::kEndlessShake, kIntroShakeStrength);
    xet->SetActive(true);
    anim->Play("Intro");
    engine::RandomSource& random = object().world().random();
    // Also goes on while there is no director, so the intro has no time limit of its own.
    while (!network || !network->RoundUnderway()) {
        Vec2 at{random.Range(0.f, kSparkleSpread), random.Range(0.f, kSparkleSpread)};
        const char* name = random.Range(0, 2) == 0 ? "Dom sang do" : "Dom sang xanh";
        ss->Instances(name, true, at, 0, false);  // parented: a local offset
        co_await engine::Wait(kSparkleEvery);
    }
    // Animations are released only after the loop, so that the mirror does not disturb the intro
    // pose.
    if (auto* mirror = MirrorOf(object())) mirror->UnblockAnimation();
    anim->Play("Idle");
    if (IsMine() && mc) mc->StopShakeAnimation();
    xet->SetActive(false);
    DontUseAnyKey = false;
}

// --- players leaving

void Controller::SetAFK() {
    // Giving up counts only in a running fight: not once a result is loaded, in another scene or
    // after the match has ended.
    if (ResultLoaded() || object().world().ActiveSceneName() != kGameplayScene || EndGameGuard())
        return;
    DontUseAnyKey = true;
    if (ResultScreen::instance) ResultScreen::instance->AFK(*this);
}

void Controller::SetOtherPlayerLost() {
    // Runs on the other clients: their opponent of this fighter gives up.
    DUEL_CHECK(ss);
    if (Controller* enemy = ss->GetEnemy()) enemy->SetAFK();
}

void Controller::OnPlayerLeft(const engine::net::Player& leaver) {
    if (ResultLoaded() || object().world().ActiveSceneName() != kGameplayScene || EndGameGuard())
        return;
    const int32_t* value = leaver.Get("Team").As<int32_t>();
    Teams leaverTeam = value ? TeamFromProperty(*value) : Teams::None;
    NetworkObject* view = View();
    if (!IsMine()) {
        // The departing owner's team is noted on its copy while it can still be read;
        // LeaveLifelessBody later compares it with the match winner.
        if (view && view->OwnerActorNr() == leaver.ActorNumber() && team == Teams::None)
            team = leaverTeam;
        return;
    }
    // A teammate leaving does not count towards the win.
    if (leaverTeam == team) return;
    ++CountEnemyDisconneted;
    auto* client = object().world().TryGet<RoomClient>();
    int maxPlayers = client && client->CurrentRoom() ? client->CurrentRoom()->maxPlayers : 2;
    // Half the room has to leave: with 2 places the first opponent's departure ends the match,
    // with 4 the first returns here and the second ends it. Without a room, 2 places are assumed.
    if (CountEnemyDisconneted < maxPlayers / 2) return;
    IsWin = true;
    if (ResultScreen::instance) {
        ResultScreen::instance->LoadInfo(*this, true, false);
        ResultScreen::instance->OnShow();
    }
    if (view) view->RPC("SetOtherPlayerLost", RpcTarget::OthersBuffered);
}

// --- pause and focus

void Controller::OnApplicationPause(bool paused) {
    if (paused) ResetToDefault();
}

void Controller::OnApplicationFocus(bool focused) {
    if (focused) ResetToDefault();
}

void Controller::ResetToDefault() {
    auto* client = object().world().TryGet<RoomClient>();
    // Outside a room there is nothing to repair, so the fighter is treated as having given up.
    if (!client || !client->InRoom()) {
        SetAFK();
        return;
    }
    bool mine = IsMine();
    if (mine && isDefense) SetDefense(false);
    auto* mirror = MirrorOf(object());
    if (mirror) mirror->FrozenAnimation = false;
    DUEL_CHECK(ss);
    DUEL_CHECK(anim);
    DUEL_CHECK(hm);
    // What follows touches the time scale, every fighter's effects and every health manager, so it
    // is left to the client's own fighter and runs once per client.
    if (!mine || IsBotMatch() || ss->Dropping) return;
    engine::World& world = object().world();
    for (Controller* fighter : world.FindObjectsOfType<Controller>())
        if (fighter->CallbackClearEffects) fighter->CallbackClearEffects();
    anim->SetUpdateMode(engine::AnimatorUpdateMode::Normal);
    anim->SetSpeed(1);
    engine::Time::SetTimeScale(1);
    UsingTriggerHead = true;
    CurrentAttackJ = CurrentAttack = 0;
    _StartAttack(0);
    if (mc) mc->UnLockAtPosition(mc->transform().Position());
    anim->SetFloat("Speed", 0);
    anim->SetFloat("Jumping", 0);
    anim->SetInteger("Hit", 0);
    if (ss->CallbackStopRoutines) ss->CallbackStopRoutines();
    EndAttack();
    for (HealthManager* h : world.FindObjectsOfType<HealthManager>())
        h->BlockHit = false;
    // The locks are lifted only in a running round; during the intro or the round end they must
    // hold, or the player could act too early.
    if (network && network->RoundUnderway()) {
        hm->UnLockHit();
        hm->BlockHit = false;
        if (mirror) mirror->UnblockAnimation();
        DontUseAnyKey = LockController = LockPosition = false;
    }
    OnFrozenPosition(false, false);
    // Ends the pause after a dash strike at once, so the next double tap counts.
    DelayFlash = false;
}

// --- the body left behind

void Controller::OnDestroy() {
    // While the scene is being left no body is made, since it would be a new object in a stage
    // that is going away.
    if (ResultScreen::instance && !ResultScreen::instance->LeavingScene()) LeaveLifelessBody();
}

// Copies the look by value ahead of time, because the renderer and animator may be gone when
// OnDestroy needs them.
void Controller::RememberBodyLook() {
    DUEL_CHECK(sr);
    DUEL_CHECK(anim);
    bodyLook_.size = sr->size;
    bodyLook_.pivot = sr->pivot;
    bodyLook_.color = sr->color;
    bodyLook_.sortingOrder = sr->sortingOrder;
    bodyLook_.localPosition = sr->transform().LocalPosition();
    bodyLook_.controller = anim->SharedController();
}

void Controller::LeaveLifelessBody() {
    engine::World& world = object().world();
    // No stored animation set means that RememberBodyLook has not saved a look, so there is
    // nothing to show.
    if (!bodyLook_.controller) return;
    engine::Object* clone = world.CreateObject("clone");
    clone->transform().SetPosition(transform().Position());
    clone->transform().SetLocalScale(transform().LocalScale());
    engine::Object* sprites = world.CreateObject("Sprites", &clone->transform());
    auto& renderer = sprites->AddComponent<engine::SpriteRenderer>();
    renderer.sortingLayer = "Player";
    renderer.sortingOrder = bodyLook_.sortingOrder;
    renderer.size = bodyLook_.size;
    renderer.pivot = bodyLook_.pivot;
    renderer.color = bodyLook_.color;
    sprites->transform().SetLocalPosition(bodyLook_.localPosition);
    auto& body = clone->AddComponent<engine::Animator>();
    body.SetSpriteRenderer(&renderer);
    body.SetController(bodyLook_.controller);
    // Teams::None is excluded because an undecided match also reports None as its winner, and a
    // fighter without a team would then pass for a winner.
    bool won = IsWin || (network && team != Teams::None && network->MatchWinner() == team);
    // The win pose starts from its beginning, while the death starts at its end, so the body
    // already lies there instead of falling again.
    if (won)
        body.Play("Win", -1, 0);
    else
        body.Play("Death", -1, 1);
}

}  // namespace game
