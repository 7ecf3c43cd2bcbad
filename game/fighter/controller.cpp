/*
 * Runs one fighter on this client, either simulated here or as a copy that follows its owner's
 * reports. Awake gathers the components, settles which side the fighter is on and registers the
 * remote calls and clip events. Each Update probes the ground, then either follows the owner or
 * goes through the physics fixes and the keys, which set CurrentSpeed; PlayerMovement turns that
 * into velocity and animator values. LateUpdate uses the ground state found there for the guard
 * and the double-checked keys. Jump, guard and freezing go out as remote calls, so the other
 * copies act on them too.
 */
#include "game/fighter/controller.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/net/network_object.hpp"
#include "engine/net/room_client.hpp"
#include "engine/physics/physics.hpp"
#include "game/fighter/audio_manager.hpp"
#include "game/fighter/bar.hpp"
#include "game/fighter/camera.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/damage_manager.hpp"
#include "game/fighter/fight_director.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/fighter/mirror_palette.hpp"
#include "game/fighter/shared_script.hpp"
#include "game/fighter/sibling_check.hpp"
#include "game/fighter/triggers.hpp"
#include "game/server/library.hpp"

namespace game {

using engine::Constraints;
using engine::Input;
using engine::KeyCode;
using engine::LayerMask;
using engine::PhysicsLayers;
using engine::Vec2;
using engine::Vec3;
using engine::net::MessageInfo;
using engine::net::NetworkObject;
using engine::net::RoomClient;
using engine::net::RpcTarget;

namespace {

constexpr float kGroundProbeRadius = 0.1f;
constexpr float kGroundLineSlack = 0.1f;  // sinking this far below the ground line lifts
constexpr float kFixMoveWait = 0.3f;      // seconds resting in the air before the fix
constexpr float kFixMoveSpeed = 20;
constexpr float kFixMoveFall = -10;
constexpr float kHeadRayLength = 2;
constexpr float kHeadDefaultSpeed = 10;  // push-off speed base when the fighter never walked
constexpr int kHeadFramesAfterLeaving = 2;
// Resting bodies keep tiny speeds and drifts; below these the fighter counts as still.
constexpr float kStillSpeed = 1e-3f;
constexpr float kStillDrift = 1e-3f;

constexpr Constraints kFreezeXAndRotation =
    Constraints::FreezePositionX | Constraints::FreezeRotation;

int Layer(std::string_view name) {
    return PhysicsLayers::NameToLayer(name);
}

}  // namespace

// --- roles

NetworkObject* Controller::View() const {
    return object().GetComponent<NetworkObject>();
}

// A fighter without a network object counts as not owned.
bool Controller::IsMine() const {
    NetworkObject* view = View();
    return view && view->IsMine();
}

bool Controller::IsBotMatch() const {
    return network && network->IsBotMatch();
}

bool Controller::IsTutorialOrBot() const {
    return network && (network->IsBotMatch() || network->IsTutorialMatch());
}

bool Controller::IsSecondFighter() const {
    return secondFighter_;
}

bool Controller::IsHit() const {
    DUEL_CHECK(hm, false);
    return hm->IsHit;
}

// --- set-up

void Controller::Awake() {
    // The order matters: IsTutorialOrBot reads network, GroundMask and SetUpRole read
    // secondFighter_, and SetActivePlayer and SetUpRole use components fetched by FindReferences.
    network = FightDirector::instance;
    isPlaying = true;
    FindReferences();
    secondFighter_ = IsTutorialOrBot() && network->CreatesSecondFighter();
    // Fighters stand on their opponents' heads, never on their own body: the
    // opponent of a tutorial or bot match is on layer "Enemy" although this client
    // created (and at this point still owns) it.
    bool otherSide = !IsMine() || secondFighter_;
    GroundMask = LayerMask::OfLayer(Layer(layers::kGround)) |
                 LayerMask::OfLayer(Layer(otherSide ? layers::kPlayer : layers::kEnemy));
    LimitMask = LayerMask::OfLayer(Layer(layers::kLimit));
    if (engine::Transform* t = transform().Find("Xet")) xet = &t->object();
    if (engine::Transform* t = transform().Find("Bottom")) Bottom = &t->object();
    SetActivePlayer(false);
    DustFlashs.clear();
    if (engine::Transform* flash = transform().Find("Flash"))
        for (int i = 0; i < flash->ChildCount(); ++i)
            DustFlashs.emplace_back(&flash->GetChild(i)->object());
    DefAutoTeleport = AutoTeleport;
    SetUpRole();
    RegisterRemoteCalls();
    RegisterClipEvents();
    SetUpSync();
    ApplyMirrorPalettes(object().world());
}

void Controller::FindReferences() {
    engine::Object& self = object();
    rgb = self.GetComponent<engine::Rigidbody>();
    anim = self.GetComponent<engine::Animator>();
    hm = self.GetComponent<HealthManager>();
    box2d = self.GetComponent<engine::BoxCollider>();
    config = self.GetComponent<Config>();
    ss = self.GetComponent<SharedScript>();
    sr = self.GetComponentInChildren<engine::SpriteRenderer>(true);
    dm = self.GetComponent<DamageManager>();
    mn = self.GetComponent<ManaManager>();
    am = self.GetComponent<AudioManager>();
    engine::World& world = self.world();
    mc = world.FindObjectOfType<_Camera>();
    if (engine::Object* bar = world.Find("Left Bar")) LeftBar = bar->GetComponent<Bar>();
    if (engine::Object* bar = world.Find("Right Bar")) RightBar = bar->GetComponent<Bar>();
    if (engine::Transform* t = transform().Find("Triggers"))
        triggers = t->object().GetComponent<Triggers>();
    if (engine::Transform* t = transform().Find("TEnemy"))
        triggerHead = t->object().GetComponent<Triggers>();
}

// Picks one of two sides. Copies of a remote fighter and the second fighter created here become
// the enemy with the right bar; the client's own fighter becomes the player with the left bar, and
// its keys stay off through DontUseAnyKey. The head area watches for the tag of the opposite side.
void Controller::SetUpRole() {
    engine::Object& self = object();
    auto head = [this](bool isTrigger) { OnTriggerHeadEnemy(isTrigger); };
    if (!IsMine() || secondFighter_) {
        self.tag = tags::kEnemy;
        self.layer = Layer(layers::kEnemy);
        SetSortingOrder(false);
        DUEL_CHECK(box2d);
        box2d->material = NonePhysics;
        // The bot's fighter is simulated here and may be pushed sideways.
        SetConstraints(IsBotMatch() ? Constraints::FreezeRotation : kFreezeXAndRotation);
        if (RightBar) RightBar->SetupBar(*this, std::string(CharacterName(Name)));
        if (secondFighter_ && triggerHead)
            triggerHead->SetTrigger(std::string(tags::kPlayer), Layer(layers::kNone), head, false);
        // network needs no test here, as IsBotMatch is true only when it is set.
        if (IsBotMatch()) network->AdoptBotFighter(*this);
        return;
    }
    self.tag = tags::kPlayer;
    self.layer = Layer(layers::kPlayer);
    SetSortingOrder(false);
    SetConstraints(kFreezeXAndRotation);
    DontUseAnyKey = true;
    StartCoroutine(CheckRequset());
    DUEL_CHECK(triggerHead);
    triggerHead->SetTrigger(std::string(tags::kEnemy), Layer(layers::kNone), head, false);
    if (LeftBar) LeftBar->SetupBar(*this, std::string(CharacterName(Name)));
}

void Controller::RegisterRemoteCalls() {
    // The names must match those passed to RPC by the sender, such as "Jumping" in Handlejump.
    // Without a network object nothing is registered, and the senders test for one as well.
    NetworkObject* view = View();
    if (!view) return;
    view->RegisterRpc("Jumping", this, &Controller::Jumping);
    view->RegisterRpc("_SetDefense", this, &Controller::_SetDefense);
    view->RegisterRpc("OnFrozenPosition", this, &Controller::OnFrozenPosition);
    view->RegisterRpc("SetTriggerHead", this, &Controller::SetTriggerHead);
    // The lambda holds a Ref and tests it, so a call that arrives after the controller is gone
    // does nothing.
    view->RegisterRpc("ChangeSpeedSync", [alive = engine::Ref<Controller>(this)](
                                             float newSpeed, const MessageInfo& info) {
        if (alive) alive->ChangeSpeedSync(newSpeed, info);
    });
    view->RegisterRpc("NextRound",
                      [alive = engine::Ref<Controller>(this)](float x, float newX, float direction,
                                                              const MessageInfo& info) {
                          if (alive) alive->NextRound(x, newX, direction, info);
                      });
    view->RegisterRpc("CountWalkup", this, &Controller::CountWalkup);
    view->RegisterRpc("SetOtherPlayerLost", this, &Controller::SetOtherPlayerLost);
}

// Methods the clips call. "SetSpeed" takes "speed" or "speed,scale".
void Controller::RegisterClipEvents() {
    DUEL_CHECK(anim);
    anim->RegisterEvent(
        "EndAttack", [this](const engine::AnimEventArg&) { EndAttack(); }, this);
    anim->RegisterEvent(
        "Check", [this](const engine::AnimEventArg&) { Check(); }, this);
    anim->RegisterEvent(
        "OnCheckMoving", [this](const engine::AnimEventArg&) { OnCheckMoving(); }, this);
    anim->RegisterEvent(
        "BreakFlashMoving", [this](const engine::AnimEventArg&) { BreakFlashMoving(); }, this);
    anim->RegisterEvent(
        "OnShowIntro", [this](const engine::AnimEventArg& arg) { OnShowIntro(arg.Float() != 0); },
        this);
    anim->RegisterEvent(
        "SetSpeed",
        [this](const engine::AnimEventArg& arg) {
            // Both values start from defaults that sscanf overwrites as far as it gets: "6,-1"
            // gives speed 6 and scale -1, while "6" keeps the present facing. A text that does not
            // begin with a number yields less than 1 and is dropped with a warning.
            float speed = arg.Float(), scale = ScaleX();
            if (arg.IsString() && std::sscanf(arg.String().c_str(), "%f,%f", &speed, &scale) < 1) {
                engine::Log::Warn("fighter: clip event SetSpeed has the argument '{}'",
                                  arg.String());
                return;
            }
            SetSpeed(speed, scale);
        },
        this);
}

void Controller::Start() {
    RememberBodyLook();
    SetTeam();
    // The opponent finds the player by tag, which SetUpRole gives during Awake, so this lookup has
    // to wait for Start.
    if (IsTutorialOrBot() && !IsMine()) {
        Enemys.clear();
        if (engine::Object* player = object().world().FindWithTag(tags::kPlayer))
            Enemys.emplace_back(player);
    }
}

void Controller::SetTeam() {
    NetworkObject* view = View();
    auto* client = object().world().TryGet<RoomClient>();
    if (!view || !client) return;
    const engine::net::Player* player = client->FindPlayer(view->OwnerActorNr());
    // In a bot match the opponent's team comes from BotPlayer, not from the owner of its network
    // object. When there is no player, or its "Team" is not an int32, team keeps its value.
    if (!IsMine() && IsBotMatch()) player = Library::BotPlayer ? &*Library::BotPlayer : nullptr;
    const int32_t* value = player ? player->Get("Team").As<int32_t>() : nullptr;
    if (value) team = TeamFromProperty(*value);
}

void Controller::SetPlayerInfo(int Level) {
    this->Level = Level;
    LockController = true;
    DUEL_CHECK(config);
    DUEL_CHECK(anim);
    if (config->Levels.empty()) return;
    // Levels below 1 would select no set at all; they take the first one.
    int last = static_cast<int>(config->Levels.size()) - 1;
    // Two levels share a set: levels 1 and 2 give index 0, 3 and 4 give index 1, and levels past
    // the end take the last set. The 64-bit sum keeps the largest int from overflowing at + 1.
    int64_t index = std::clamp<int64_t>((int64_t{Level} + 1) / 2 - 1, 0, last);
    anim->LoadController(config->Levels[static_cast<size_t>(index)]);
}

void Controller::LoadDamages(const nlohmann::json& Damages) {
    DUEL_CHECK(config);
    if (!Damages.is_array()) return;
    // Overwrites only what the data supplies: the table never grows, and entries that are absent
    // or not integers keep the value they had.
    for (size_t i = 0; i < config->Damages.size() && i < Damages.size(); ++i)
        if (Damages[i].is_number_integer()) config->Damages[i] = Damages[i].get<int>();
}

void Controller::SetActivePlayer(bool Active) {
    DUEL_CHECK(sr);
    sr->SetEnabled(Active);
    if (engine::Transform* ui = transform().Find("UI")) ui->object().SetActive(Active);
}

void Controller::SetSortingOrder(bool Above) {
    DUEL_CHECK(sr);
    // The result runs from 0 to 3, and being raised outweighs ownership: a raised copy has 2, the
    // client's own lowered fighter 1. bodyLook_ is given the same number so the two stay in step.
    sr->sortingOrder = (Above ? 2 : 0) + (IsMine() ? 1 : 0);
    bodyLook_.sortingOrder = sr->sortingOrder;
}

void Controller::SetLayer(bool CanTrigger) {
    // On the bone layer the fighter is outside the opponent's GroundMask, so the opponent's ground
    // probe no longer counts it as something to stand on.
    std::string_view name = !CanTrigger ? layers::kBone
                            : IsMine()  ? layers::kPlayer
                                        : layers::kEnemy;
    object().layer = Layer(name);
}

void Controller::SetTag(bool CanTrigger) {
    std::string_view name = !CanTrigger ? tags::kUntagged : IsMine() ? tags::kPlayer : tags::kEnemy;
    object().tag = name;
}

// --- small physics and network helpers

Vec2 Controller::Velocity() const {
    DUEL_CHECK(rgb, Vec2{});
    return rgb->Velocity();
}

void Controller::SetVelocity(Vec2 v) {
    DUEL_CHECK(rgb);
    rgb->SetVelocity(v);
}

void Controller::SetConstraints(Constraints c) {
    DUEL_CHECK(rgb);
    rgb->constraints = c;
}

void Controller::SetScaleX(float x) {
    // Only the sign of x is used, so the scale is 1 or -1 whatever size is passed in; 0 faces
    // right.
    transform().SetLocalScale({x < 0 ? -1.f : 1.f, 1, 1});
}

double Controller::NetworkTime() const {
    auto* client = object().world().TryGet<RoomClient>();
    // Without a room client the world's own clock stands in.
    return client ? client->ServerTime() : object().world().Now();
}

// --- the frame loops

void Controller::Update() {
    // The hook comes before the returns for death, pause and a won round, so it runs in those
    // frames too. keysUnread_ is true just while it runs, which lets code called from it tell that
    // this frame's keys have not been read.
    if (BeforeOwnerInput) {
        keysUnread_ = true;
        BeforeOwnerInput();
        keysUnread_ = false;
    }
    DUEL_CHECK(anim);
    DUEL_CHECK(am);
    KeepAboveGroundLine();
    if (IsDeath || isPausePlayer) return;
    // isGround still holds the last frame's result here. A winner in the air is therefore probed
    // once more below, and WonRound is called in the frame after the one that finds the landing.
    bool wonInAir = IsWin && !IsAttacking() && !isGround;
    if (IsWin && !IsAttacking() && isGround) {
        WonRound();
        return;
    }

    // Without a Bottom object the fighter is never on the ground. The collider is kept as well as
    // the flag, because an enemy's head counts as ground and later steps must tell it from the
    // floor.
    groundCollider_ = Bottom ? engine::Physics::Of(object().world())
                                   .OverlapCircle(Bottom->transform().Position().xy(),
                                                  kGroundProbeRadius, GroundMask)
                             : nullptr;
    isGround = static_cast<bool>(groundCollider_);
    if (wonInAir) {
        // The winner falls on in the falling pose and takes the win pose once landed;
        // a copy falls along its owner's reports, or it would hang where the round ended.
        anim->SetFloat("Jumping", -1);
        anim->SetBool("Ground", isGround);
        if (!IsLocallyDriven()) FollowOwner();
        return;
    }

    if (!IsMine() && IsTutorialOrBot() && !IsHit() && !IsAttacking() && !UseFlash &&
        CurrentSpeed == 0)
        KeepFacingEnemy();
    // Turning is released only by the real floor, not by landing on an enemy. isGround is tested
    // first, which guarantees that groundCollider_ is set.
    if (WaitUsingChangeScaleX && isGround && groundCollider_->object().CompareTag(tags::kGround)) {
        StopChangeScaleX = false;
        WaitUsingChangeScaleX = false;
    }
    CheckCurrentAttack();

    if (!IsLocallyDriven()) {
        // A remote copy moves after its owner's reports, not after its own input.
        anim->SetBool("Ground", isGround);
        FollowOwner();
        return;
    }
    // While time is slowed or stopped, the locally driven fighter gets no fixes, input or new
    // velocity.
    if (engine::Time::TimeScale() != 1) return;
    // A fighter with no speed is held sideways so that bodies leaning on it cannot shift it; one
    // that walks has to be freed or its velocity would have no effect.
    if (!FrozenPosition && !IsHit())
        SetConstraints(CurrentSpeed == 0 ? kFreezeXAndRotation : Constraints::FreezeRotation);

    // Both fixes stand before the return for locked input, so a fighter stuck in the air or on a
    // head gets free even while its keys are off.
    StuckInAirFix();
    if (PushOffEnemyHead()) return;
    anim->SetBool("Ground", isGround);
    if (IsHit() || (LockController && IsMine()) || isDefense || DontUseAnyKey) return;

    if (isGround && isJump) {
        am->PlayAudioRPC("tieng cham chan", 0, 1);
        isJump = false;
    }
    // The speed is cleared each frame and set again by a held key, so letting go stops the
    // fighter. A running air fix is left out, since its push is carried in CurrentSpeed from frame
    // to frame.
    if (!UseFlash && !IsHit() && IsMine() && DirectionFixCanMove == 0) CurrentSpeed = 0;
    if (IsMine() && !IsAttacking() && !UseFlash && !isFly) ReadOwnerInput();

    if (CurrentSpeed != 0) LastCurrentSpeed = CurrentSpeed;
    PlayerMovement();
}

void Controller::FollowOwner() {
    // A copy frozen with isCloneMove, kept in WatchPosition, still follows its owner; one frozen
    // without it stays put.
    if (!LockPosition && FisrtGet && (!FrozenPosition || WatchPosition)) CloneMovement();
}

void Controller::KeepAboveGroundLine() {
    DUEL_CHECK(box2d);
    // The lowest centre at which the body box stands on the ground line. With the line at -2, a
    // box 2 high and an offset of 0.5, it is -2 + 1 + 0.5 = -0.5. The fighter is lifted only below
    // -0.6, so small sinking from contacts does not make it jitter.
    float lowest =
        Library::GroundPointY + std::fabs(box2d->size.y * 0.5f) + std::fabs(box2d->offset.y);
    Vec3 p = transform().Position();
    if (p.y < lowest - kGroundLineSlack) transform().SetPosition({p.x, lowest, p.z});
}

void Controller::ReadOwnerInput() {
    // Holding W stops walking but not turning to the enemy. With A and D both held, A wins.
    bool guardHeld = Input::GetKey(KeyCode::W);
    if (Input::GetKey(KeyCode::A) && !guardHeld) {
        ChangeScale(-1);
        CurrentSpeed = -Speed;
    } else if (Input::GetKey(KeyCode::D) && !guardHeld) {
        ChangeScale(1);
        CurrentSpeed = Speed;
    } else if (!IsHit()) {
        KeepFacingEnemy();
    }
    if (Input::GetKeyDown(KeyCode::Space)) Handlejump();
    ReadAttackKeys();
}

void Controller::PlayerMovement() {
    DUEL_CHECK(anim);
    Vec2 v = Velocity();
    anim->SetFloat("Jumping", v.y);
    // Multiplying by the facing turns world speed into forward or backward: walking left at -5
    // while facing right gives -5, facing left gives 5. Check reads the sign the same way on
    // copies.
    anim->SetFloat("Speed", CurrentSpeed * ScaleX());
    v.x = CurrentSpeed;
    // An air dash glides down at half its horizontal speed.
    if (isFly) v.y = -std::fabs(CurrentSpeed * 0.5f);
    SetVelocity(v);
}

void Controller::LateUpdate() {
    DUEL_CHECK(anim);
    // An attack that starts while the guard is up takes over the pose and drops the guard, as
    // Update would otherwise keep returning early on isDefense.
    if (isDefense && anim->GetInteger("Attacks") != 0) {
        anim->Play("Attacks");
        isDefense = false;
    }
    bool mine = IsMine();
    // The release is read ahead of the returns below, so a hit or slowed time cannot swallow it
    // and leave the guard raised.
    if (mine && Input::GetKeyUp(KeyCode::W)) SetDefense(false);
    if (IsWinCompleted || (DontUseAnyKey && IsLocallyDriven())) return;

    // Keys do not set CurrentSpeed on a copy, so its dust goes by the animator's speed.
    float speed = IsLocallyDriven() ? CurrentSpeed : anim->GetFloat("Speed");
    if (!isinitDustFlash && isGround && CheckPosition() && speed != 0)
        StartCoroutine(HandleDustFlash());

    if (!mine || IsAttacking() || IsHit() || engine::Time::TimeScale() != 1 || IsDeath || IsWin ||
        isPausePlayer)
        return;
    bool guardHeld = Input::GetKey(KeyCode::W);
    if (Input::GetKeyDown(KeyCode::A) && !guardHeld) CheckFlash(KeyCode::A);
    if (Input::GetKeyDown(KeyCode::D) && !guardHeld) CheckFlash(KeyCode::D);
    if (isGround && Input::GetKeyDown(KeyCode::W)) SetDefense(true);
}

// --- facing

void Controller::ChangeScale(float NewScale) {
    // NewScale is expected to be 1 or -1 and is a wish, not a command. With the fighter at x 0 and
    // an enemy at 3, ChangeScale(1) faces right; ChangeScale(-1) finds nobody on the left and
    // faces right too, so the fighter backs away from its enemy.
    if (StopChangeScaleX || isDefense || !network || !network->EnemiesKnown()) return;
    // Enemies that are gone must leave the list first, since the loop dereferences each entry.
    std::erase_if(Enemys, [](const engine::Ref<engine::Object>& e) { return !e; });
    float x = transform().Position().x;
    for (const auto& enemy : Enemys) {
        float dx = enemy->transform().Position().x - x;
        // Straight above or below an enemy there is no side to choose, so the facing stays as it
        // is.
        if (dx == 0) return;
        if ((NewScale == -1 && dx < 0) || (NewScale == 1 && dx > 0)) {
            SetScaleX(NewScale);
            return;
        }
    }
    // No enemy that way: face the other way and walk backwards.
    SetScaleX(-NewScale);
}

// With nobody listed the facing stays: turning "away from no enemy" on every idle
// frame would flip the fighter back and forth each frame.
void Controller::KeepFacingEnemy() {
    // Asking for the present facing keeps it while an enemy is on that side and turns the fighter
    // round once none is.
    if (!Enemys.empty()) ChangeScale(ScaleX());
}

void Controller::SetSpeed(float newSpeed, float Scale) {
    // The speed is set even when ChangeScale refuses to turn, and its sign is a world direction,
    // not relative to the facing.
    ChangeScale(Scale);
    CurrentSpeed = newSpeed;
}

// --- ground, body box, jump

bool Controller::CheckGround() const {
    // Probes afresh instead of using isGround, which dates from the last Update and may be stale
    // when a caller asks between frames.
    if (!Bottom) return false;
    return engine::Physics::Of(object().world())
               .OverlapCircle(Bottom->transform().Position().xy(), kGroundProbeRadius,
                              GroundMask) != nullptr;
}

void Controller::ChangeSizeBox2D(float OffsetY, float SizeY) {
    DUEL_CHECK(box2d);
    box2d->offset.y = OffsetY;
    box2d->size.y = SizeY;
}

void Controller::Handlejump() {
    // isJump bars a second request until Update has seen the fighter on the ground and cleared it.
    if (!isGround || isJump) return;
    isJump = true;
    DUEL_CHECK(am);
    am->PlayAudioRPC("jump", 0, 1);
    if (NetworkObject* view = View()) view->RPC("Jumping", RpcTarget::All);
}

void Controller::Jumping() {
    // A hit may land between the key press and this call, in which case the jump is dropped.
    // Otherwise only the vertical speed changes, so a running jump keeps its pace.
    if (IsHit()) return;
    SetVelocity({Velocity().x, Jump});
}

// --- guard

// Raising needs a fighter that stands, is not hit and not attacking. Lowering is
// asked for whenever the guard is let go, in the air or in a hit too: refusing it
// there would leave the guard up after W was released.
void Controller::SetDefense(bool Defense) {
    DUEL_CHECK(hm);
    if (hm->isDeath || IsAttacking()) return;
    if (Defense && (IsHit() || !CheckGround())) return;
    if (NetworkObject* view = View()) view->RPC("_SetDefense", RpcTarget::AllViaServer, Defense);
}

void Controller::_SetDefense(bool Defense) {
    // The conditions are tested again because an attack or a hit may have begun since SetDefense
    // sent the request.
    if (IsAttacking()) return;
    if (Defense && (IsHit() || UseFlash)) return;
    isDefense = Defense;
    // Outside a running round the flag is still stored, but the pose and the velocity are left
    // alone.
    if (IsWin || !network || !network->RoundUnderway()) return;
    DUEL_CHECK(anim);
    if (Defense)
        anim->Play("Defense");
    else if (!IsAttacking() && !IsDeath && !IsHit())
        anim->Play("Idle");
    // Update returns before PlayerMovement while the guard is up, so without this the last walking
    // speed would carry the fighter on.
    if (IsLocallyDriven()) SetVelocity({});
}

// --- frozen body, head area, clip hooks

void Controller::OnFrozenPosition(bool isFrozen, bool isCloneMove) {
    // A repeated message changes nothing, not even WatchPosition, which keeps the value from the
    // call that changed the state.
    if (isFrozen == FrozenPosition) return;
    SetConstraints(isFrozen ? Constraints::FreezeAll : kFreezeXAndRotation);
    FrozenPosition = isFrozen;
    WatchPosition = isCloneMove;
}

void Controller::OnFrozenPositionRPC(bool isFrozen, bool isCloneMove) {
    if (NetworkObject* view = View())
        view->RPC("OnFrozenPosition", RpcTarget::All, isFrozen, isCloneMove);
}

void Controller::OnTriggerHeadEnemy(bool isTrigger) {
    // Recorded even while the head area is switched off, so that PushOffEnemyHead can catch up
    // once it is on again. Leaving the enemy only asks for the push to stop; it runs a few frames
    // longer to get clear.
    headOnEnemy_ = isTrigger;
    if (!UsingTriggerHead) {
        isMoving = false;
        return;
    }
    if (isTrigger) {
        isMoving = true;
        CountBreakMoving = 0;
    } else {
        isWaitStopMoving = true;
    }
}

void Controller::SetTriggerHead(bool isTrigger) {
    UsingTriggerHead = isTrigger;
}

void Controller::BreakFlashMoving() {
    isMovingBack = false;
    // Clearing checkForward makes the next push look for a wall again. headOnEnemy_ is left alone,
    // as it reports contact and not the push.
    checkForward = false;
    isMoving = false;
    isWaitStopMoving = false;
    CountBreakMoving = 0;
}

void Controller::Check() {
    DUEL_CHECK(anim);
    if (IsLocallyDriven()) return;
    float speed = anim->GetFloat("Speed");
    if (speed == 0) {
        if (!(IsDeath && IsWin)) anim->Play("Idle");
    } else {
        anim->Play(speed > 0 ? "Walk" : "Back");
    }
}

void Controller::OnCheckMoving() {
    DefTargetPosition = TargetPosition;
    isCheckMoving = true;
}

// --- standing on an enemy

// Pushes the fighter off an enemy's head at twice its last speed, backwards when
// a wall is close on that side and it does not stand on the floor; true while it
// acts, so the frame's input is skipped.
bool Controller::PushOffEnemyHead() {
    // A fighter that came to stand on an enemy while its head area was not honoured
    // (a throw) had no push-off, and the area reports no second entry: without this
    // it would stand there for good, out of reach of the enemy's blows below it.
    if (UsingTriggerHead && headOnEnemy_ && !isMoving && !isWaitStopMoving) {
        isMoving = true;
        CountBreakMoving = 0;
    }
    if (!IsAttacking() && isMoving) {
        // The direction is chosen once per push and kept, or the fighter could swing to and fro as
        // the ray gains and loses the wall. The ray points away from the stage centre, towards the
        // nearer side's limit.
        if (!checkForward) {
            Vec2 direction{transform().Position().x >= 0 ? 1.f : -1.f, 0};
            bool wall =
                static_cast<bool>(engine::Physics::Of(object().world())
                                      .Raycast(Position2(), direction, kHeadRayLength, LimitMask));
            bool onFloor = groundCollider_ && groundCollider_->object().CompareTag(tags::kGround);
            isMovingBack = wall && !onFloor;
            checkForward = true;
        }
        // A fighter that never walked and faces left gets -10 here, so it is pushed at -20, or at
        // 20 when it has to go back. LastCurrentSpeed is not updated during the push, so the
        // doubling does not build up from frame to frame.
        if (LastCurrentSpeed == 0) LastCurrentSpeed = ScaleX() * kHeadDefaultSpeed;
        CurrentSpeed = 2 * LastCurrentSpeed * (isMovingBack ? -1.f : 1.f);
        PlayerMovement();
        // Counting starts once contact is lost, and the push ends in the third such frame.
        if (isWaitStopMoving && ++CountBreakMoving > kHeadFramesAfterLeaving) BreakFlashMoving();
        return true;
    }
    // Update zeroes the speed each frame only for the client's own fighter. For the bot, a forward
    // push left over in the air is known by being exactly twice LastCurrentSpeed, and is cleared
    // here.
    if (!IsMine() && IsBotMatch() && !isGround && !UseFlash &&
        CurrentSpeed == 2 * LastCurrentSpeed) {
        ChangeScale(1);
        CurrentSpeed = 0;
    }
    return false;
}

// --- stuck in the air

void Controller::ResetFixMove() {
    DirectionFixCanMove = 0;
    StartWaitToFixMove = false;
    EndWaitToFixMove = false;
    // A wait still pending must not end a later one early.
    StopCoroutine(fixMoveWait_);
}

engine::Routine Controller::WaitToFixMove() {
    co_await engine::Wait(kFixMoveWait);
    EndWaitToFixMove = true;
}

// A fighter resting in the air (on a corner of another body, say) for 0.3 s is
// pushed towards the stage centre until it lands.
void Controller::StuckInAirFix() {
    DUEL_CHECK(hm);
    bool moving = Velocity().Length() > kStillSpeed;
    // Movement cancels the wait only while no push is running; otherwise the fix would see its own
    // push as movement and end itself before the landing.
    if (isGround || IsAttacking() || (moving && DirectionFixCanMove == 0) || IsHit() || IsDeath ||
        hm->isDeath) {
        ResetFixMove();
        return;
    }
    // The first resting frame only starts the timer, and later frames pass once it has run out.
    // Any frame that resets in between makes the fighter wait the full time again.
    if (!StartWaitToFixMove) {
        StartWaitToFixMove = true;
        fixMoveWait_ = StartCoroutine(WaitToFixMove());
        return;
    }
    if (!EndWaitToFixMove) return;
    Vec3 p = transform().Position();
    if (DirectionFixCanMove == 0) {
        // The height and direction are taken once, at the start of the push: at x 3 the speed is
        // -20, at x 0 or less it is 20.
        DefPosY = p.y;
        DirectionFixCanMove = p.x > 0 ? -kFixMoveSpeed : kFixMoveSpeed;
    }
    // The downward speed is given again only while the fighter hangs at the remembered height.
    // Once it sinks, it falls by itself, and CurrentSpeed carries it sideways until the landing
    // resets the fix.
    if (!isMoving && std::fabs(p.y - DefPosY) < kStillDrift) {
        // Update may have frozen x in this same frame because the speed was 0, so it is freed
        // before the push.
        SetConstraints(Constraints::FreezeRotation);
        CurrentSpeed = DirectionFixCanMove;
        // The fall is set first because PlayerMovement reads the velocity back and replaces its x:
        // the body ends up with -20 or 20 sideways and -10 down.
        SetVelocity({Velocity().x, kFixMoveFall});
        PlayerMovement();
    }
}

}  // namespace game
