#include "game/fighter/health_manager.hpp"

#include <algorithm>
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/net/network_object.hpp"
#include "engine/net/room_client.hpp"
#include "game/fighter/animation_mirror.hpp"
#include "game/fighter/audio_manager.hpp"
#include "game/fighter/camera.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/damage_manager.hpp"
#include "game/fighter/damage_number.hpp"
#include "game/fighter/fight_director.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/fighter/shared_script.hpp"
#include "game/fighter/sibling_check.hpp"
#include "game/fighter/world_text.hpp"
#include "game/server/library.hpp"

namespace game {

using engine::Constraints;
using engine::net::MessageInfo;
using engine::net::NetworkObject;
using engine::net::RoomClient;
using engine::net::RpcTarget;

namespace {

constexpr Constraints kFreezeXAndRotation =
    Constraints::FreezePositionX | Constraints::FreezeRotation;
// The fighter's clip names for a blow taken on the guard and for a knock-out.
constexpr const char* kGuardSound = "guard block";
constexpr const char* kKnockOutSound = "KO";
// Each client plays it on its own copy, as every client applies the hit.
void PlayOwnSound(engine::Object& fighter, const char* name) {
    if (auto* am = fighter.GetComponent<AudioManager>()) am->PlayAudio(name, 0, 1);
}

constexpr int kGuardDivisor = 5;    // a raised guard lets a fifth of the damage through
constexpr float kGuardedKnock = 3;  // and slides the fighter a third as far
constexpr const char* kTutorialOpponentName = "BOT";
constexpr float kKnockSlideTime = 0.3f;
constexpr float kNumberScaleBase = 105;  // a roll of 105 % shows the number at its own size
constexpr int kGroundHit = 1, kAirHit = 3;

// Attacks whose animation a hit cuts off; the finishers and the dash strike play on.
bool CutByHit(int attackId) {
    switch (attackId) {
        case 1:
        case 2:
        case 4:
        case 6:
        case 7:
        case 9:
        case 10:
            return true;
        default:
            return false;
    }
}

}  // namespace

void HealthManager::Awake() {
    engine::Object& self = object();
    anim = self.GetComponent<engine::Animator>();
    rgb = self.GetComponent<engine::Rigidbody>();
    ctl = self.GetComponent<Controller>();
    mc = self.world().FindObjectOfType<_Camera>();
    ss = self.GetComponent<SharedScript>();
    mn = self.GetComponent<ManaManager>();
    if (engine::Transform* sprites = transform().Find("Sprites"))
        sr = sprites->object().GetComponent<engine::SpriteRenderer>();
    if (engine::Transform* ui = transform().Find("UI")) UI = &ui->object();
    if (engine::Transform* health = transform().Find("UI/Bar/Health"))
        HealthBar = &health->object();
    if (NetworkObject* view = View()) {
        view->RegisterRpc("_TakeDamage", this, &HealthManager::_TakeDamage);
        view->RegisterRpc("SetDeath", this, &HealthManager::SetDeath);
        view->RegisterRpc("_UseBlockHit", this, &HealthManager::_UseBlockHit);
    }
}

void HealthManager::Start() {
    NetworkObject* view = View();
    if (!view || view->IsMine()) return;
    ShowOverheadBar();
}

// A fighter not owned shows its bar with its player's nickname above it.
void HealthManager::ShowOverheadBar() {
    if (engine::Transform* bar = transform().Find("UI/Bar")) bar->object().SetActive(true);
    engine::Transform* name = transform().Find("UI/Bar/Name");
    WorldText* label = name ? name->object().GetComponent<WorldText>() : nullptr;
    auto* client = object().world().TryGet<RoomClient>();
    if (!label || !client) return;
    DUEL_CHECK(ctl);
    const engine::net::Player* player = client->FindPlayer(View()->OwnerActorNr());
    if (ctl->IsBotMatch()) player = Library::BotPlayer ? &*Library::BotPlayer : nullptr;
    // The tutorial's only fighter not owned here is the opponent, shown as the bot.
    if (ctl->network && ctl->network->IsTutorialMatch()) {
        label->text = kTutorialOpponentName;
        return;
    }
    if (player) label->text = player->NickName();
}

void HealthManager::LateUpdate() {
    if (UI) UI->transform().SetLocalScale(transform().LocalScale());
    NetworkObject* view = View();
    if (!HealthBar || (view && view->IsMine()) || TotalHealth <= 0) return;
    engine::Vec3 scale = HealthBar->transform().LocalScale();
    scale.x = static_cast<float>(CurrentHealth) / static_cast<float>(TotalHealth);
    HealthBar->transform().SetLocalScale(scale);
}

NetworkObject* HealthManager::View() const {
    return object().GetComponent<NetworkObject>();
}

NetworkObject* HealthManager::FindView(int viewId) const {
    auto* client = object().world().TryGet<RoomClient>();
    return client ? client->FindView(viewId) : nullptr;
}

HealthManager* HealthManager::HealthOfView(int viewId) const {
    NetworkObject* view = FindView(viewId);
    return view ? view->object().GetComponent<HealthManager>() : nullptr;
}

bool HealthManager::SentHere(const MessageInfo& info) const {
    auto* client = object().world().TryGet<RoomClient>();
    return client && client->InRoom() && info.sender == client->LocalActorNumber();
}

// --- sending a hit

void HealthManager::TakeDamage(int Player, bool isPlusMana, bool StopHit,
                               const std::vector<int32_t>& Damage, uint8_t Hit, float TimeHit,
                               int ScaleX, bool isShake, engine::Vec2 Knock, float Shake,
                               float TimeShake, float TimeKnock, uint8_t Priority) {
    SendHit(RpcTarget::AllBufferedViaServer, Player, isPlusMana, StopHit, Damage, Hit, TimeHit,
            ScaleX, isShake, Knock, Shake, TimeShake, TimeKnock, Priority);
}

void HealthManager::TakeDamageAsynchronous(int Player, bool isPlusMana,
                                           const std::vector<int32_t>& Damage, uint8_t Hit,
                                           float TimeHit, int ScaleX, bool isShake,
                                           engine::Vec2 Knock, float Shake, float TimeShake,
                                           float TimeKnock, uint8_t Priority) {
    SendHit(RpcTarget::AllBuffered, Player, isPlusMana, false, Damage, Hit, TimeHit, ScaleX,
            isShake, Knock, Shake, TimeShake, TimeKnock, Priority);
}

// The hit-stun and the guard run on each client's own frame timing, so a blow
// judged again on arrival could count on one client and not on another: it is
// judged once, here, and a void blow is not sent at all.
void HealthManager::SendHit(RpcTarget target, int Player, bool isPlusMana, bool StopHit,
                            const std::vector<int32_t>& Damage, uint8_t Hit, float TimeHit,
                            int ScaleX, bool isShake, engine::Vec2 Knock, float Shake,
                            float TimeShake, float TimeKnock, uint8_t Priority) {
    NetworkObject* view = View();
    if (!view || Damage.size() != 2) {
        engine::Log::Warn("fighter: a hit needs a fighter in the room and a damage pair");
        return;
    }
    std::optional<int> taken = DecideTaken(Player, StopHit, std::max(Damage[0], 0));
    if (!taken) return;
    CanBeDeath = HealthFloor <= 0 && CurrentHealth - *taken <= 0;
    view->RPC("_TakeDamage", target, Player, isPlusMana, StopHit, Damage, Hit, TimeHit, ScaleX,
              isShake, Knock, Shake, TimeShake, TimeKnock, Priority, *taken);
}

std::optional<int> HealthManager::DecideTaken(int player, bool stopHit, int damage) const {
    const HealthManager* attacker = HealthOfView(player);
    DUEL_CHECK(ctl, std::nullopt);
    if (stopHit && attacker && attacker->IsHit) return std::nullopt;
    if (ctl->IsWin || ctl->IsDeath) return std::nullopt;
    if (attacker && (attacker->CurrentHealth <= 0 || (attacker->ctl && attacker->ctl->IsDeath)))
        return kVoidBlow;
    return ctl->isDefense ? damage / kGuardDivisor : damage;
}

// --- applying a hit, on every client

void HealthManager::_TakeDamage(int Player, bool isPlusMana, bool StopHit,
                                const std::vector<int32_t>& Damage, uint8_t Hit, float TimeHit,
                                int ScaleX, bool isShake, engine::Vec2 Knock, float Shake,
                                float TimeShake, float TimeKnock, uint8_t Priority, int Taken,
                                const MessageInfo& info) {
    if (Damage.size() != 2) {
        engine::Log::Warn("fighter: a hit without its damage pair from player {} is dropped",
                          info.sender);
        return;
    }
    // The late blow of an attacker already down takes nothing; the copy only drops
    // the pose of an earlier hit.
    if (Taken == kVoidBlow) {
        DUEL_CHECK(anim);
        anim->SetInteger("Hit", 0);
        return;
    }
    // A peer cannot heal with a negative hit, take more than the blow, nor turn the
    // victim into a mirror image.
    int damage = std::max(Damage[0], 0);
    HitInfo hit{Player,
                isPlusMana,
                StopHit,
                damage,
                Damage[1],
                Hit,
                TimeHit,
                ScaleX < 0 ? -1 : 1,
                isShake,
                Knock,
                Shake,
                TimeShake,
                TimeKnock,
                Priority,
                std::clamp(Taken, 0, damage)};
    ApplyHit(hit, SentHere(info));
}

void HealthManager::ApplyHit(const HitInfo& hit, bool sentHere) {
    DUEL_CHECK(ctl);
    DUEL_CHECK(anim);
    DUEL_CHECK(ss);
    if (ctl->IsDeath) {
        anim->Play("Death", -1, 1);
        return;
    }
    // The attacker's client has judged the blow; every client takes what it says,
    // whatever its own view of the stun, the guard or the round.
    CurrentHealth = std::max(CurrentHealth - hit.taken, HealthFloor);
    Controller* enemy = ss->GetEnemy();
    if (enemy && enemy->hm && enemy->hm->CurrentHealth <= 0) {
        anim->SetInteger("Hit", 0);
        return;
    }
    NetworkObject* attackerView = FindView(hit.player);
    HealthManager* attacker = HealthOfView(hit.player);
    if (ctl->IsWin) return;
    if (ctl->isFly) ctl->LockController = false;
    // A death announced during a throw or a priority reaction plays now; the hit
    // itself lands on a dead fighter and is void.
    if (isDeath && !isPriority && !BlockHit) {
        OnDeath(true, attackerView);
        return;
    }
    CountBlow(hit, sentHere, attacker, enemy);
    ShowBlow(hit, attacker);
    if (!BlockHit) CutAttackAnimation();
    GiveMana(hit, attacker);
    CheckDeath(hit, sentHere);
    if (BlockHit || React(hit, sentHere)) UnLockHit();
}

// The blow's damage goes to the attacker's total (in 2 vs 2 the victim's nearest
// enemy need not be the one who struck); a bot's shot names nobody.
void HealthManager::CountBlow(const HitInfo& hit, bool sentHere, HealthManager* attacker,
                              Controller* enemy) {
    if (!ctl->IsMine() && ctl->IsBotMatch() && CallbackTakeDamage) CallbackTakeDamage();
    HealthManager* credited = attacker ? attacker : enemy ? enemy->hm.Get() : nullptr;
    if (sentHere && credited) credited->CountTotalDamage(hit.taken);
    if (ctl->IsLocallyDriven()) ctl->TotalTakeDamage += hit.taken;
    // A hit restarts a stopped game clock.
    if (engine::Time::TimeScale() == 0) engine::Time::SetTimeScale(1);
    ShowTakeHP(hit.damage, static_cast<float>(hit.percent));
}

void HealthManager::ShowBlow(const HitInfo& hit, HealthManager* attacker) {
    const HitFeel& blow = attacker ? attacker->feel : feel;
    float strength = blow.Strength(hit.knock, hit.shake);
    // The victim turns to face its attacker (scaleX): the blow meets that side.
    engine::Vec3 at =
        transform().Position() +
        engine::Vec3{blow.contact.x * static_cast<float>(hit.scaleX), blow.contact.y, 0};
    if (engine::Templates::Find(blow.spark))
        if (engine::Object* spark = object().world().Instantiate(blow.spark, at)) {
            float size = blow.SparkScale(strength);
            spark->transform().SetLocalScale({size * static_cast<float>(hit.scaleX), size, 1});
        }
    int frames = blow.StopFrames(strength);
    if (frames <= 0) return;
    DUEL_CHECK(anim);
    anim->HoldFrames(frames);
    if (attacker && attacker->anim) attacker->anim->HoldFrames(frames);
}

void HealthManager::CutAttackAnimation() {
    DUEL_CHECK(anim);
    if (CutByHit(anim->GetInteger("Attacks"))) anim->SetInteger("Attacks", 0);
    anim->SetUpdateMode(engine::AnimatorUpdateMode::Normal);
}

// Mana comes from the undivided damage: a guard does not lessen it.
void HealthManager::GiveMana(const HitInfo& hit, HealthManager* attacker) {
    DUEL_CHECK(mn);
    if (hit.isPlusMana && attacker && attacker->mn)
        attacker->mn->PlusMana(hit.damage, TotalHealth, false);
    mn->PlusMana(hit.damage, TotalHealth, true);
}

// Every client marks the death as announced, so a second client's late hit on the
// dead fighter can never announce it again.
void HealthManager::CheckDeath(const HitInfo& hit, bool sentHere) {
    if (CurrentHealth > 0) return;
    if (!DontRPCDeath && sentHere) {
        DUEL_CHECK(anim);
        anim->SetSpeed(1);
        if (NetworkObject* view = View())
            view->RPC("SetDeath", RpcTarget::AllBufferedViaServer, hit.player, view->ViewID());
    }
    DontRPCDeath = true;
    CurrentHealth = 0;
}

bool HealthManager::React(const HitInfo& hit, bool sentHere) {
    DUEL_CHECK(anim, false);
    DUEL_CHECK(ss, false);
    ctl->ResetOthers();
    if (hit.timeShake != 0 && mc) mc->ShakeCamera(hit.timeShake, hit.shake);
    bool fromBehind = transform().LocalScale().x * static_cast<float>(hit.scaleX) < 0;
    if (fromBehind || hit.priority == kPriorityHit) ctl->isDefense = false;
    bool guarded = ctl->isDefense;
    if (guarded) PlayOwnSound(object(), kGuardSound);
    anim->SetSpeed(1);
    if (hit.isShake) anim->Play("Shake", 1, 0);
    if (!guarded) {
        if (hit.priority == kPriorityClear)
            isPriority = false;
        else if (isPriority)
            return false;  // a priority reaction runs; lesser hits only take health
        if (hit.priority == kPriorityHit) isPriority = true;
        transform().SetLocalScale({static_cast<float>(hit.scaleX), 1, 1});
        if (hit.shake == kNoReaction) return false;
        ctl->CurrentAttack = 0;
        anim->SetInteger("Attacks", 0);
        anim->Play("Hits");
        anim->SetInteger("Hit", hit.hit == kGroundHit && !ctl->isGround ? kAirHit : hit.hit);
    }
    if (CallbackHit) CallbackHit();
    IsHit = true;
    if (ctl->IsLocallyDriven()) ss->StopMovePlayerNonRgb();
    KnockBack(hit, guarded);
    BreakAll();
    if (guarded) return true;
    RestartBreakHit(hit.timeHit);
    if (ctl->IsLocallyDriven()) ctl->ResetCurrentAttack();
    if (sentHere) {
        StopCoroutine(CloseNextAttack);
        CloseNextAttack = StartCoroutine(CloseNextAttackRoutine());
    }
    ctl->ChangeSizeBox2D(Controller::kBoxOffsetY, Controller::kBoxHeight);
    return false;
}

void HealthManager::KnockBack(const HitInfo& hit, bool guarded) {
    DUEL_CHECK(ss);
    DUEL_CHECK(rgb);
    if ((hit.knock.x == 0 && hit.knock.y == 0) || ctl->IsDeath) return;
    float away = -static_cast<float>(hit.scaleX);
    if (hit.timeKnock != 0) {
        rgb->constraints = Constraints::FreezeRotation;
        ss->MovingPlayer(away * hit.knock.x, hit.timeKnock, true);
    } else {
        float knock = guarded ? hit.knock.x / kGuardedKnock : hit.knock.x;
        ss->MovePlayerNonRgb(away * knock, kKnockSlideTime);
    }
}

void HealthManager::BreakAll() {
    DUEL_CHECK(ctl);
    if (ctl->CurrentAttack == 0) return;
    ctl->CurrentAttack = 0;
    ctl->_StartAttack(0);
}

// --- hit-stun and the combo window

void HealthManager::UnLockHit() {
    RestartBreakHit(0);
}

void HealthManager::RestartBreakHit(float time) {
    StopCoroutine(BreakHit);
    BreakHit = StartCoroutine(BreakHitRoutine(time));
}

engine::Routine HealthManager::BreakHitRoutine(float time) {
    co_await engine::Wait(time);
    isPriority = false;
    IsHit = false;
    DUEL_CHECK_ROUTINE(anim);
    DUEL_CHECK_ROUTINE(ctl);
    DUEL_CHECK_ROUTINE(rgb);
    anim->SetInteger("Hit", 0);
    ctl->UsingTriggerHead = true;
    if (isDeath) {
        PlayHeldBackDeath();
        co_return;
    }
    ctl->SetTag(true);
    ctl->SetLayer(true);
    ctl->OnFrozenPosition(false, false);
    if (FightDirector::instance && FightDirector::instance->RoundUnderway()) {
        ctl->DontUseAnyKey = false;
        ctl->LockController = false;
        ctl->LockPosition = false;
    }
    if (!ctl->IsLocallyDriven()) rgb->constraints = kFreezeXAndRotation;
}

engine::Routine HealthManager::CloseNextAttackRoutine() {
    WaitNextAttack = true;
    co_await engine::Wait(kComboWindow);
    WaitNextAttack = false;
}

void HealthManager::CountTotalDamage(int Damage) {
    DUEL_CHECK(ctl);
    ctl->TotalDamage += Damage;
}

// --- death

// The killer's client saw the health reach 0; every copy is at 0 from here on,
// also one that has not taken the killing blow yet.
// The round is decided as the announcement arrives, in the same order on every
// client; the death itself may play later, once a throw lets go.
void HealthManager::SetDeath(int ViewID, int /*Mine*/) {
    DUEL_CHECK(ctl);
    if (!isDeath) PlayOwnSound(object(), kKnockOutSound);
    isDeath = true;
    DontRPCDeath = true;
    CurrentHealth = 0;
    killerViewId_ = ViewID;
    FightDirector* director = FightDirector::instance;
    if (director) director->SetTimeScale(*ctl);
    if (director && !deathCounted && !ctl->IsDeath) {
        deathCounted = true;
        director->SetDeath(*ctl, KillerIsMine(ViewID));
    }
    if (!isPriority && !BlockHit) OnDeath(true, FindView(ViewID));
}

bool HealthManager::KillerIsMine(int killerViewId) const {
    NetworkObject* killer = FindView(killerViewId);
    return ctl->IsBotMatch() || (killer && killer->IsMine());
}

void HealthManager::OnDeath(bool FullAnimation, NetworkObject* view) {
    DUEL_CHECK(ctl);
    DUEL_CHECK(anim);
    DUEL_CHECK(rgb);
    DUEL_CHECK(ss);
    // The round is its team's: a blow that was on its way, or a skill that ends at
    // no health, must not lay the winner down (its round would never end).
    if (ctl->IsWin) return;
    // Death may be played again (a late hit, the wake-up of a thrown fighter); the
    // director counts it once, when it is announced or else the first time.
    bool counted = ctl->IsDeath || deathCounted;
    anim->SetSpeed(1);
    ctl->IsDeath = true;
    ctl->SetLayer(false);
    ctl->SetTag(false);
    StopAllCoroutines();
    rgb->constraints = kFreezeXAndRotation;
    if (!ctl->IsLocallyDriven())
        if (auto* mirror = object().GetComponent<AnimationMirror>()) {
            mirror->FrozenAnimation = true;
            mirror->BlockAnimation("Attacks");
        }
    if (ss->CallbackStopRoutines) ss->CallbackStopRoutines();
    ctl->DefCurrentAttack = 0;
    ctl->CurrentAttack = 0;
    ctl->ResetCurrentAttack();
    ctl->EndAttack();
    anim->SetInteger("Attacks", 0);
    anim->SetFloat("Speed", 0);
    anim->Play("Death", -1, FullAnimation ? 0.f : 1.f);
    if (!counted && FightDirector::instance) {
        deathCounted = true;
        FightDirector::instance->SetDeath(*ctl, KillerIsMine(view ? view->ViewID() : -1));
    }
    SetUI(false);
}

void HealthManager::UseBlockHit(bool isUse) {
    if (NetworkObject* view = View()) view->RPC("_UseBlockHit", RpcTarget::All, isUse);
}

// On a copy nothing else ends a skill that blocked hits: a death announced
// meanwhile plays when the owner lets the block go.
void HealthManager::_UseBlockHit(bool isUse) {
    BlockHit = isUse;
    if (!isUse) PlayHeldBackDeath();
}

// A death announced during a priority reaction or while hits were blocked was held
// back; it plays once neither holds it any more.
void HealthManager::PlayHeldBackDeath() {
    DUEL_CHECK(ctl);
    if (isDeath && !ctl->IsDeath && !BlockHit && !isPriority)
        OnDeath(true, FindView(killerViewId_));
}

// --- overhead interface

void HealthManager::SetUI(bool isVisible) {
    if (isVisible) CloseTakeHP();
    if (UI) UI->SetActive(isVisible);
}

void HealthManager::ShowTakeHP(int Damage, float percent) {
    if (!UI || !UI->ActiveSelf()) return;
    WorldText* text = nullptr;
    for (auto& t : TakeHPs)
        if (t && t->transform().Parent() && !t->transform().Parent()->object().ActiveSelf()) {
            text = t.Get();
            break;
        }
    if (!text && !TakeHPs.empty()) text = TakeHPs.front().Get();
    if (!text || !text->transform().Parent()) return;
    std::string number = "-" + std::to_string(Damage);
    bool critical = static_cast<int>(percent) == DamageManager::kCritical;
    text->text = critical ? "Critical\n" + number : number;
    engine::Object& parent = text->transform().Parent()->object();
    float scale = percent / kNumberScaleBase;
    parent.transform().SetLocalScale({scale, scale, 1});
    parent.SetActive(true);
    if (auto* number = text->object().GetComponent<DamageNumber>()) number->Show(critical);
}

void HealthManager::CloseTakeHP() {
    for (auto& t : TakeHPs)
        if (t && t->transform().Parent()) t->transform().Parent()->object().SetActive(false);
}

}  // namespace game
