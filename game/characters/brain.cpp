/*
 * Runs a computer-controlled fighter: each frame it may pick an action, and it carries that out
 * through a driver that either calls the Controller directly or presses keys. Think applies the
 * level's tuning, finds a target, lets HandleValues decide whether play is on, and then chooses in
 * GrabAction and acts in HandleActions. Longer actions are coroutines that hold EndAction false
 * while they run, which keeps new decisions out; GrabNew and NextTime set when the next one is
 * due. The tuning comes from a JSON file laid over built-in values, and part of it shifts with the
 * fighter's level.
 */
#include "game/characters/brain.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/fight_director.hpp"
#include "game/fighter/fighter_types.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/fighter/shared_script.hpp"
#include "game/fighter/sibling_check.hpp"

namespace game {

using engine::Random;
using nlohmann::json;

namespace {

constexpr const char* kTuningFile = "Characters/Brain.json";
// The skills the brain may use, in the order it lists them.
constexpr int kSkills[] = {attack::kHeld, attack::kSpecialO, attack::kSpecialL};

float Draw(BrainTuning::Span span) {
    return Random::Range(span.min, span.max);
}

// 1 in `odds`.
bool OneIn(int odds) {
    // The integer range leaves out its upper end, so odds of 1 always succeed and odds of 4
    // succeed when 0 comes up among 0 to 3.
    return Random::Range(0, odds) == 0;
}

// --- reading the tuning file

class TuningReader {
public:
    // Both arguments are kept by reference, so the document and the name must outlive the reader.
    TuningReader(const json& doc, const std::string& source) : doc_(doc), source_(source) {}

    void NonNegative(const char* key, float& out) { Number(doc_, key, key, out); }
    void Number(const json& doc, const char* key, const std::string& name, float& out) {
        const json* v = Find(doc, key, name);
        if (!v) return;
        // The check is made on the value narrowed to float, because a number such as 1e39 is
        // finite as a double but not as a float.
        if (v->is_number() && std::isfinite(v->get<float>()) && v->get<float>() >= 0)
            out = v->get<float>();
        else
            Bad(name);
    }
    // Odds start at 1 because OneIn needs a range with at least one number in it; hit counts may
    // be 0.
    void Odds(const char* key, int& out) { Count(key, 1, out); }
    void Hits(const char* key, int& out) { Count(key, 0, out); }
    void Span(const char* key, BrainTuning::Span& out) {
        const json* v = Find(doc_, key, key);
        if (!v) return;
        if (v->is_array() && v->size() == 2 && (*v)[0].is_number() && (*v)[1].is_number()) {
            float lo = (*v)[0].get<float>(), hi = (*v)[1].get<float>();
            // Equal ends are accepted and fix the value, as in [0.5, 0.5]; a reversed or negative
            // pair is refused whole.
            if (std::isfinite(lo) && std::isfinite(hi) && 0 <= lo && lo <= hi) {
                out = {lo, hi};
                return;
            }
        }
        Bad(key);
    }
    // The values at the top level; each missing one stays as at level 1.
    void ByLevel(BrainTuning& t) {
        // The section is optional, so its absence is not logged, unlike a missing key that goes
        // through Find.
        auto it = doc_.find("ByLevel");
        if (it == doc_.end()) return;
        const json level = it->is_object() ? it->value("Level", json()) : json();
        // A top level of at least 2 keeps the divisor in AtLevel above zero.
        if (!level.is_number_integer() || level.get<int64_t>() < 2 || level.get<int64_t>() > 1000) {
            Bad("ByLevel");
            return;
        }
        // The copy starts from what has been read into t so far, which is why Load must call
        // ByLevel after the plain values.
        BrainTuning::LevelTop top{static_cast<int>(level.get<int64_t>()),
                                  t.TimeRateAction,
                                  t.StartDelay,
                                  t.FarPause,
                                  t.DelayedAttack,
                                  t.RetreatPause};
        // A second reader on the nested object lets the same span checks serve the top-level
        // values.
        TuningReader inner(*it, source_);
        if (it->contains("TimeRateAction"))
            inner.Number(*it, "TimeRateAction", "ByLevel.TimeRateAction", top.TimeRateAction);
        inner.OptionalSpan("StartDelay", top.StartDelay);
        inner.OptionalSpan("FarPause", top.FarPause);
        inner.OptionalSpan("DelayedAttack", top.DelayedAttack);
        inner.OptionalSpan("RetreatPause", top.RetreatPause);
        t.Top = top;
    }
    // Asks first whether the key exists, since Find would warn about a value that may rightly be
    // left out.
    void OptionalSpan(const char* key, BrainTuning::Span& out) {
        if (doc_.contains(key)) Span(key, out);
    }
    void Attack4(BrainTuning& t) {
        const json* v = Find(doc_, "Attack4", "Attack4");
        if (!v) return;
        if (!v->is_object()) {
            Bad("Attack4");
            return;
        }
        Number(*v, "SwordMaster", "Attack4.SwordMaster", t.Attack4SwordMaster);
        Number(*v, "Shadow", "Attack4.Shadow", t.Attack4Shadow);
    }

private:
    // The pointer leads into the document itself and is good only while that document lives and
    // stays unchanged.
    const json* Find(const json& doc, const char* key, const std::string& name) {
        auto it = doc.find(key);
        if (it != doc.end()) return &*it;
        engine::Log::Warn("brain: '{}' has no '{}'; the built-in value stays", source_, name);
        return nullptr;
    }
    void Count(const char* key, int minimum, int& out) {
        const json* v = Find(doc_, key, key);
        if (!v) return;
        // The range is tested as a 64-bit number before the value is read as int, so an oversized
        // count is refused rather than cut down.
        if (v->is_number_integer() && v->get<int64_t>() >= minimum && v->get<int64_t>() <= 1000000)
            out = v->get<int>();
        else
            Bad(key);
    }
    void Bad(const std::string& name) {
        engine::Log::Warn("brain: '{}' of '{}' is unusable; the built-in value stays", name,
                          source_);
    }

    const json& doc_;
    const std::string& source_;
};

}  // namespace

// Starts from the built-in values and overwrites them key by key, so one bad or missing entry
// costs only itself and is logged.
BrainTuning BrainTuning::Load(const json& doc, const std::string& source) {
    BrainTuning t;
    if (!doc.is_object()) {
        engine::Log::Warn("brain: '{}' is not an object; the built-in values stay", source);
        return t;
    }
    TuningReader r(doc, source);
    r.NonNegative("DistanceStopWalk", t.DistanceStopWalk);
    r.NonNegative("TimeRateAction", t.TimeRateAction);
    r.Attack4(t);
    r.Span("StartDelay", t.StartDelay);
    r.Odds("FarRetreat", t.FarRetreat);
    r.Span("DashRange", t.DashRange);
    r.Odds("DashOdds", t.DashOdds);
    r.Span("FarPause", t.FarPause);
    r.Odds("CloseOdds", t.CloseOdds);
    r.Odds("CloseOddsWary", t.CloseOddsWary);
    r.Hits("WaryAfterHits", t.WaryAfterHits);
    r.Span("DelayedAttack", t.DelayedAttack);
    r.Hits("PauseBelowHits", t.PauseBelowHits);
    r.Hits("SkillsAboveHits", t.SkillsAboveHits);
    r.Odds("KeepHitsOdds", t.KeepHitsOdds);
    r.Span("JumpKickDelay", t.JumpKickDelay);
    r.Span("RetreatWalk", t.RetreatWalk);
    r.Span("RetreatPause", t.RetreatPause);
    r.ByLevel(t);
    return t;
}

namespace {

float Toward(float from, float to, float share) {
    return from + (to - from) * share;
}

BrainTuning::Span Toward(BrainTuning::Span from, BrainTuning::Span to, float share) {
    return {Toward(from.min, to.min, share), Toward(from.max, to.max, share)};
}

}  // namespace

// Moves five of the values in a straight line from level 1 to the top level; the others are the
// same at every level. With a top level of 11, level 6 gives a share of 5/10, so a TimeRateAction
// going from 1.0 to 0.5 becomes 0.75. Levels outside the range are clamped to its ends.
BrainTuning BrainTuning::AtLevel(int level) const {
    BrainTuning t = *this;
    if (!Top || Top->level <= 1) return t;
    float share =
        std::clamp(static_cast<float>(level - 1) / static_cast<float>(Top->level - 1), 0.f, 1.f);
    t.TimeRateAction = Toward(TimeRateAction, Top->TimeRateAction, share);
    t.StartDelay = Toward(StartDelay, Top->StartDelay, share);
    t.FarPause = Toward(FarPause, Top->FarPause, share);
    t.DelayedAttack = Toward(DelayedAttack, Top->DelayedAttack, share);
    t.RetreatPause = Toward(RetreatPause, Top->RetreatPause, share);
    return t;
}

const BrainTuning& BrainTuning::Shared() {
    // Read once per thread and kept, so later changes to the file are not seen by a thread that
    // has already loaded it.
    static thread_local std::optional<BrainTuning> shared;
    if (!shared) {
        std::optional<json> doc = engine::Resources::ReadJson(kTuningFile);
        shared = doc ? Load(*doc, kTuningFile) : BrainTuning{};
    }
    return *shared;
}

// --- the controller driver

void ControllerDriver::Stop(Controller& self) {
    self.CurrentSpeed = 0;
}

void ControllerDriver::Stand(Controller& self) {
    // With one enemy, trying the right first turns the fighter towards it either way.
    self.ChangeScale(1);
    self.CurrentSpeed = 0;
}

void ControllerDriver::Walk(Controller& self, float direction) {
    self.CurrentSpeed = direction * self.Speed;
    self.ChangeScale(direction);
}

// The speed follows the direction but the facing does not, which lets the fighter back away with
// its eyes on the enemy.
void ControllerDriver::WalkFacingEnemy(Controller& self, float direction) {
    self.CurrentSpeed = direction * self.Speed;
    self.ChangeScale(1);
}

void ControllerDriver::Dash(Controller& self, float direction) {
    self.StartFlash(direction < 0 ? engine::KeyCode::A : engine::KeyCode::D);
}

void ControllerDriver::Jump(Controller& self) {
    self.Handlejump();
}

// As the J key: only on the ground (in an air dash the combo would start in "Fly"
// and hold the fighter there).
void ControllerDriver::PressAttack(Controller& self) {
    if (self.isGround) self.HandleAttackJ();
}

// Returns whether the attack was started. Without a mana manager or a config nothing can be
// priced, so the answer is no.
bool ControllerDriver::UseSkill(Controller& self, int attackId) {
    if (!self.mn || !self.config) return false;
    int cost = Config::At(self.config->Manas, attack::Entry(attackId));
    // The L special only has its mana checked here, while the other skills pay through UseMana at
    // once.
    bool paid = attackId == attack::kSpecialL ? self.mn->CheckMana(cost) : self.mn->UseMana(cost);
    if (paid) self.StartAttack(attackId);
    return paid;
}

// --- the key driver

namespace {

using engine::Input;
using engine::InputSource;
using engine::KeyCode;

Input& InputOf(Controller& self) {
    return Input::Of(self.object().world());
}

// If the fighter has yet to read this frame's keys the tap counts now; otherwise this frame's
// reading is past and the tap is set for the next one.
void Tap(Controller& self, KeyCode key) {
    if (self.KeysStillUnread())
        InputOf(self).TapNow(key);
    else
        InputOf(self).ScriptTap(key, self.object().world().FrameCount() + 1);
}

void HoldKey(Controller& self, KeyCode key, bool pressed) {
    if (self.KeysStillUnread())
        InputOf(self).SetKeyNow(InputSource::Autoplay, key, pressed);
    else
        InputOf(self).SetKey(InputSource::Autoplay, key, pressed);
}

void ReleaseWalk(Controller& self) {
    HoldKey(self, KeyCode::A, false);
    HoldKey(self, KeyCode::D, false);
}

void HoldWalk(Controller& self, float direction) {
    // The opposite key is let go first, so a change of direction does not leave both held.
    HoldKey(self, direction < 0 ? KeyCode::D : KeyCode::A, false);
    HoldKey(self, direction < 0 ? KeyCode::A : KeyCode::D, true);
}

// The second tap of a dash comes two frames after the first.
constexpr int kDashTapGap = 2;

}  // namespace

// With pressKeys_ off, this driver's movement and attack calls do nothing.
void KeyDriver::Stop(Controller& self) {
    if (pressKeys_) ReleaseWalk(self);
}

void KeyDriver::Stand(Controller& self) {
    if (pressKeys_) ReleaseWalk(self);
}

void KeyDriver::Walk(Controller& self, float direction) {
    if (pressKeys_) HoldWalk(self, direction);
}

void KeyDriver::WalkFacingEnemy(Controller& self, float direction) {
    if (pressKeys_) HoldWalk(self, direction);
}

void KeyDriver::Dash(Controller& self, float direction) {
    if (!pressKeys_) return;
    // A walk key still held down could not give the fresh presses that a double tap needs.
    ReleaseWalk(self);
    KeyCode key = direction < 0 ? KeyCode::A : KeyCode::D;
    int64_t frame = self.object().world().FrameCount();
    // This must name the frame in which Tap lands, so that the gap is right. At frame 100 with
    // keys unread the taps fall on 100 and 102; with keys already read, on 101 and 103.
    int64_t first = self.KeysStillUnread() ? frame : frame + 1;
    Tap(self, key);
    InputOf(self).ScriptTap(key, first + kDashTapGap);
}

void KeyDriver::Jump(Controller& self) {
    if (pressKeys_) Tap(self, KeyCode::Space);
}

void KeyDriver::PressAttack(Controller& self) {
    if (pressKeys_) Tap(self, KeyCode::J);
}

// Only compares the mana with the cost and takes nothing itself. It returns true for an affordable
// skill even when pressKeys_ is off, so Skills counts that as a use.
bool KeyDriver::UseSkill(Controller& self, int attackId) {
    KeyCode key = attackId == attack::kHeld       ? KeyCode::K
                  : attackId == attack::kSpecialO ? KeyCode::O
                                                  : KeyCode::L;
    int cost = self.config ? Config::At(self.config->Manas, attack::Entry(attackId)) : 0;
    if (!self.mn || self.mn->CurrentMana < cost) return false;
    if (pressKeys_) Tap(self, key);
    return true;
}

// --- set-up

Brain::Brain() : Brain(nullptr, std::string(tags::kPlayer)) {}

Brain::Brain(std::unique_ptr<BrainDriver> driver, std::string targetTag)
    : driver_(std::move(driver)), targetTag_(std::move(targetTag)) {
    // Guarantees a driver from here on; the rest of the class uses driver_ without testing it.
    if (!driver_) driver_ = std::make_unique<ControllerDriver>();
}

Brain::~Brain() = default;

void Brain::Awake() {
    engine::Object& self = object();
    ctl = self.GetComponent<Controller>();
    rgb = self.GetComponent<engine::Rigidbody>();
    hm = self.GetComponent<HealthManager>();
    mn = self.GetComponent<ManaManager>();
    ss = self.GetComponent<SharedScript>();
    config = self.GetComponent<Config>();
    anim = self.GetComponent<engine::Animator>();
    // Comes after ctl is found, since the level is read from it, and before GetDistances, which
    // reads the tuning.
    ApplyLevel();
    DUEL_CHECK(hm);
    hm->CallbackTakeDamage = [alive = engine::Ref<Brain>(this)] {
        // A brain switched off leaves its fighter alone.
        if (alive && alive->Enabled()) alive->OnTakeDamage();
    };
    FindTarget();
    // Taking this once is enough: AtLevel leaves the Attack4 values alone, so a later change of
    // level does not affect them.
    distances = GetDistances();
    if (driver_->PressesKeys())
        ctl->BeforeOwnerInput = [alive = engine::Ref<Brain>(this)] {
            if (alive && alive->Enabled()) alive->Think();
        };
}

// The opponent may be created after this fighter (a player's autoplay brain
// wakes before the bot's fighter exists), so the search is repeated until found.
// With the teams known the target is the nearest living fighter of the other
// team (in 2 vs 2 every fighter this client does not own is tagged "Enemy", the
// teammate too); a dead target is kept while no other opponent lives.
void Brain::FindTarget() {
    // Player and phm are replaced together, and both end up null when nothing is found;
    // RoundRunning then reports false and the fighter stands.
    DUEL_CHECK(ctl);
    Controller* pick = nullptr;
    if (ctl->team != Teams::None) {
        float best = 0;
        for (Controller* c : object().world().FindObjectsOfType<Controller>()) {
            if (c == ctl.Get() || c->team == Teams::None || c->team == ctl->team || Dead(*c))
                continue;
            // Only the horizontal gap counts when the nearest opponent is picked.
            float d = std::fabs(c->transform().Position().x - transform().Position().x);
            if (!pick || d < best) {
                pick = c;
                best = d;
            }
        }
    }
    // With no living opponent found, a current target that still counts as an opponent stays. Only
    // without one does the search fall back to the tag.
    if (!pick && player && TargetIsOpponent()) return;
    engine::Object* found = pick ? &pick->object() : object().world().FindWithTag(targetTag_);
    player = found;
    phm = found ? found->GetComponent<HealthManager>() : nullptr;
}

bool Brain::TargetIsOpponent() const {
    DUEL_CHECK(ctl, static_cast<bool>(player));
    auto* target = player ? player->GetComponent<Controller>() : nullptr;
    // A target without a Controller has no team to compare, so its mere existence makes it an
    // opponent.
    if (!target) return static_cast<bool>(player);
    // As long as either team is unknown the target counts as an opponent.
    return ctl->team == Teams::None || target->team == Teams::None || target->team != ctl->team;
}

// Stays true while the target is dead, so Think searches again each frame and switches as soon as
// another opponent is available.
bool Brain::TargetNeedsReplacing() const {
    auto* target = player ? player->GetComponent<Controller>() : nullptr;
    return !player || !TargetIsOpponent() || (target && Dead(*target));
}

bool Brain::Dead(const Controller& c) {
    return c.IsDeath || (c.hm && c.hm->isDeath);
}

void Brain::OnDestroy() {
    // The fighter's end: it may have gone first.
    if (hm) hm->CallbackTakeDamage = nullptr;
    // The hook was set only for a key-pressing driver, so only then is it this brain's to clear.
    if (ctl && driver_->PressesKeys()) ctl->BeforeOwnerInput = nullptr;
}

Brain::Distances Brain::GetDistances() const {
    DUEL_CHECK(ctl, Distances{tuning_.Attack4SwordMaster});
    bool shadow = ctl->Name == Characters::Shadow;
    return {shadow ? tuning_.Attack4Shadow : tuning_.Attack4SwordMaster};
}

// A hit breaks the combo, so the next attack starts from its first step. The count makes the brain
// warier until AfterDecision clears it.
void Brain::OnTakeDamage() {
    DUEL_CHECK(ctl);
    ctl->CurrentAttackJ = 0;
    ctl->StepAttack = 0;
    ++CountTakeDamage;
}

// --- what the brain reads

bool Brain::IsHit() const {
    DUEL_CHECK(hm, false);
    return hm->IsHit;
}

bool Brain::IsDead() const {
    DUEL_CHECK(hm, false);
    DUEL_CHECK(ctl, false);
    return hm->isDeath || ctl->IsDeath;
}

bool Brain::IsAttacking() const {
    DUEL_CHECK(ctl, false);
    return ctl->CurrentAttack != 0;
}

bool Brain::IsDashing() const {
    DUEL_CHECK(ctl, false);
    return ctl->UseFlash;
}

// The player cannot be hit while its fighter has lost its tag.
bool Brain::PlayerOpen() const {
    return player && player->CompareTag(targetTag_);
}

bool Brain::PlayerHit() const {
    return phm && phm->IsHit;
}

// Without a mana manager this reads 0, which leaves skills that cost mana out of reach.
int Brain::Mana() const {
    DUEL_CHECK(mn, 0);
    return mn->CurrentMana;
}

int Brain::Cost(int attackId) const {
    DUEL_CHECK(config, 0);
    return Config::At(config->Manas, attack::Entry(attackId));
}

void Brain::RefreshDistance() {
    // Signed: positive means the player is to the left. Without a target the last value stays.
    if (player) Distance = transform().Position().x - player->transform().Position().x;
}

// --- one frame

void Brain::Update() {
    // A key-pressing brain thinks from its fighter's update, before the keys are read.
    if (!driver_->PressesKeys()) Think();
}

// The fighter's level may be set after the brain wakes (the director sets it once
// the fighter exists), so it is looked at again every frame.
void Brain::ApplyLevel() {
    int level = ctl ? ctl->Level : 1;
    if (level == appliedLevel_) return;
    appliedLevel_ = level;
    // Always worked out from the shared level 1 values, never from the current tuning_, so
    // repeated level changes do not add up.
    tuning_ = BrainTuning::Shared().AtLevel(level);
    DistanceStopWalk = tuning_.DistanceStopWalk;
    TimeRateAction = tuning_.TimeRateAction;
}

// The target is settled before HandleValues because RoundRunning needs player and phm, and the
// decision comes before HandleActions so that a new choice can take effect in the same frame.
void Brain::Think() {
    ApplyLevel();
    if (TargetNeedsReplacing()) FindTarget();
    if (!HandleValues()) return;
    GrabAction();
    HandleActions();
}

bool Brain::ConnectionLost() const {
    FightDirector* network = ctl->network.Get();
    return network && network->ServerConnectionLost();
}

// Uses ctl unchecked, so callers must have made sure of it, as HandleValues does.
bool Brain::RoundRunning() const {
    FightDirector* network = ctl->network.Get();
    return network && network->RoundUnderway() && !ctl->IsWin && !IsDead() && player && phm &&
           !phm->isDeath;
}

// Nothing the brain started outlives the round: a retreat or a skill running on
// would move or attack a fighter whose round is over.
void Brain::WaitForRound() {
    // FirstStart is set only once a round has been under way, so the clean-up happens once while
    // Stand is repeated every frame of the wait.
    if (FirstStart) {
        StopAllCoroutines();
        EndAction = true;
        currentAction = Actions::None;
        GrabNew = false;
    }
    // Clearing both flags makes the next round begin with a fresh StartDelay.
    FirstStart = false;
    CanPlay = false;
    driver_->Stand(*ctl);
}

bool Brain::HandleValues() {
    DUEL_CHECK(ctl, false);
    // A paused fighter is left as it is: running actions are not cancelled, as WaitForRound would
    // do.
    if (ctl->isPausePlayer) return false;
    // With the game server gone the match can no longer be counted: the bot stands.
    if (!RoundRunning() || ConnectionLost()) {
        WaitForRound();
        return false;
    }
    // Slow motion and a frozen game stop every fighter's decisions, as they stop a
    // player's keys.
    if (engine::Time::TimeScale() != 1) return false;
    // Starts the delay once per round; no decision is made until it has set CanPlay.
    if (!FirstStart) {
        FirstStart = true;
        StartCoroutine(StartDelay());
    }
    if (!CanPlay) return false;
    RefreshDistance();
    return true;
}

// Started outside StartAction, so action_ does not track it. DropAction cannot cut it off either,
// since GrabAction is not reached before CanPlay is true.
engine::Routine Brain::StartDelay() {
    co_await engine::Wait(Draw(tuning_.StartDelay));
    CanPlay = true;
}

void Brain::GrabAction() {
    if (IsHit() && !EndAction) DropAction();
    // A decision that is due but not yet possible stays due, so it is taken in the first frame
    // that CanDecide allows.
    bool due = GrabNew || engine::Time::Now() >= NextTime;
    // Decide returns false when the frame needs nothing more here, and the standing check below is
    // then skipped.
    if (due && CanDecide() && !Decide()) return;
    // Keeps a walking speed from carrying the fighter along during its attack.
    if (IsAttacking() && !IsHit() && !IsDashing()) driver_->Stand(*ctl);
}

bool Brain::CanDecide() const {
    return EndAction && !IsHit() && !IsDead() && !IsDashing() && !IsAttacking() && ctl->isGround;
}

// A hit ends whatever the brain was doing; it stops walking too, so that it does
// not slide on once the hit is over.
void Brain::DropAction() {
    EndAction = true;
    currentAction = Actions::None;
    StopAllCoroutines();
    driver_->Stop(*ctl);
}

// The next regular decision is timed from this one, whatever comes of it. A false result also
// means that AfterDecision was not run.
bool Brain::Decide() {
    currentAction = Actions::None;
    GrabNew = false;
    NextTime = engine::Time::Now() + TimeRateAction;
    float d = std::fabs(Distance);
    bool open = PlayerOpen();
    // More hits than the limit switch the odds: with WaryAfterHits at 3, the fourth hit does it.
    int odds = CountTakeDamage > tuning_.WaryAfterHits ? tuning_.CloseOddsWary : tuning_.CloseOdds;
    // A fighter exactly at the stopping distance counts as close, which agrees with the test in
    // Walk.
    if (d > DistanceStopWalk) {
        if (!DecideFar(d)) return false;
    } else if (!DecideClose(open, odds)) {
        return false;
    }
    AfterDecision(open, odds);
    return true;
}

bool Brain::DecideFar(float d) {
    if (OneIn(tuning_.FarRetreat)) {
        HandleGoBack();
        return false;
    }
    // Being far away re-arms the cautious first approach in DecideClose.
    FirstAttack = true;
    // One time in three each: 0 pauses or uses a skill depending on the hits taken, 1 uses a skill
    // if the mana allows, 2 does neither.
    int choice = Random::Range(0, 3);
    if (!IsDashing() && !IsAttacking()) {
        // The price of the held skill is the gate for all of them; Skills then checks each one
        // against its own cost.
        bool skillAffordable = Mana() >= Cost(attack::kHeld);
        if (choice == 1) {
            if (skillAffordable) UseOtherSkills();
        } else if (choice == 0) {
            // With PauseBelowHits at 2 and SkillsAboveHits at 4, 0 or 1 hits give a pause, 2 to 4
            // give nothing extra, and 5 or more give a skill.
            if (CountTakeDamage < tuning_.PauseBelowHits)
                SlowlyBrain(tuning_.FarPause.min, tuning_.FarPause.max);
            else if (CountTakeDamage > tuning_.SkillsAboveHits && skillAffordable)
                UseOtherSkills();
        }
    }
    if (IsDashing() || IsAttacking() || !ctl->isGround) return false;
    if (tuning_.DashRange.min < d && d < tuning_.DashRange.max && OneIn(tuning_.DashOdds)) {
        currentAction = Random::Range(0, 2) == 0 ? Actions::Flash : Actions::Jupingkick;
        return false;
    }
    // Walk remains the current action, so HandleActions repeats it each frame until the fighter
    // arrives or another decision replaces it.
    currentAction = Actions::Walk;
    return true;
}

bool Brain::DecideClose(bool open, int odds) {
    // Returns true although nothing was done, so that AfterDecision still runs and can retreat
    // from a player who is not open.
    if (IsHit() || IsDead() || IsAttacking() || !ctl->isGround || !open) return true;
    // Just arrived from afar: only a player already reeling is worth the first blow.
    if (FirstAttack) {
        if (PlayerHit()) driver_->PressAttack(*ctl);
        FirstAttack = false;
        return false;
    }
    // With odds of 4, one attack in four is held back for a random time, so the blows do not come
    // in an even rhythm.
    if (OneIn(odds))
        DelayAttack();
    else
        driver_->PressAttack(*ctl);
    return true;
}

void Brain::AfterDecision(bool open, int odds) {
    if (!open) {
        if (OneIn(odds)) HandleGoBack();
    } else if (PlayerHit() && CountTakeDamage != 0 && !OneIn(tuning_.KeepHitsOdds)) {
        CountTakeDamage = 0;
    }
}

void Brain::HandleActions() {
    // A timed action in progress owns the fighter, so the current action waits.
    if (!EndAction) return;
    switch (currentAction) {
        case Actions::Walk:
            Walk();
            break;
        case Actions::Flash:
            if (IsDashing()) break;
            RefreshDistance();
            driver_->Dash(*ctl, DashTowards());
            // Cleared at once so that the dash is ordered a single time rather than every frame.
            currentAction = Actions::None;
            StartAction(WatchDash());
            // The brain decides again as soon as the dash is over instead of waiting for NextTime.
            GrabNew = true;
            break;
        case Actions::Jupingkick:
            if (!IsDashing()) StartAction(JumpKick());
            break;
        case Actions::None:
            break;
    }
}

void Brain::Walk() {
    if (IsHit() || IsDead() || IsDashing() || IsAttacking()) return;
    // On arrival a new decision is asked for straight away, so the fighter does not idle in front
    // of the player.
    if (std::fabs(Distance) <= DistanceStopWalk) {
        driver_->Stand(*ctl);
        currentAction = Actions::None;
        GrabNew = true;
        return;
    }
    driver_->Walk(*ctl, Distance > 0 ? -1.f : 1.f);
}

// --- timed actions

void Brain::StartAction(engine::Routine routine) {
    // There is one timed action at a time. A routine stopped here never reaches its own end, so
    // each routine sets EndAction itself when it starts.
    StopCoroutine(action_);
    action_ = StartCoroutine(std::move(routine));
}

void Brain::DelayAttack() {
    StartAction(DelayedAttack(Draw(tuning_.DelayedAttack)));
}

engine::Routine Brain::DelayedAttack(float seconds) {
    EndAction = false;
    co_await engine::Wait(seconds);
    // If a hit lands during the wait, DropAction stops this routine and the blow never comes.
    driver_->PressAttack(*ctl);
    EndAction = true;
}

// Once the dash is over the fighter stands: nothing else ends the speed it left.
engine::Routine Brain::WatchDash() {
    EndAction = false;
    while (IsDashing())
        co_await engine::NextFrame();
    driver_->Stand(*ctl);
    EndAction = true;
}

engine::Routine Brain::JumpKick() {
    EndAction = false;
    driver_->Jump(*ctl);
    co_await engine::Wait(Draw(tuning_.JumpKickDelay));
    // The player may have passed underneath during the jump, so the direction is taken from fresh
    // positions.
    RefreshDistance();
    driver_->Dash(*ctl, DashTowards());  // in the air: the air dash with its own strike
    EndAction = true;
    currentAction = Actions::None;
    co_await WatchDash();
}

void Brain::HandleGoBack() {
    StartAction(GoBack());
}

// Away from the player by a dash or a walk backwards, then maybe a pause or a skill.
// The dash is let run out before anything else starts, as standing still would
// cut it short.
engine::Routine Brain::GoBack() {
    EndAction = false;
    if (Random::Range(0, 2) == 0) {
        driver_->Dash(*ctl, AwayFromPlayer());
        while (IsDashing())
            co_await engine::NextFrame();
    } else {
        double until = engine::Time::Now() + Draw(tuning_.RetreatWalk);
        while (engine::Time::Now() < until) {
            // The direction is asked for anew each frame, so it follows a player who changes
            // sides.
            driver_->WalkFacingEnemy(*ctl, AwayFromPlayer());
            co_await engine::NextFrame();
        }
    }
    driver_->Stand(*ctl);
    // An equal chance of being free at once, pausing or using a skill; Pause and Skills set
    // EndAction themselves when they finish.
    switch (Random::Range(0, 3)) {
        case 0:
            EndAction = true;
            break;
        case 1:
            co_await Pause(tuning_.RetreatPause.min, tuning_.RetreatPause.max);
            break;
        default:
            co_await Skills();
            break;
    }
}

void Brain::SlowlyBrain(float MinTime, float MaxTime) {
    StartAction(Pause(MinTime, MaxTime));
}

engine::Routine Brain::Pause(float MinTime, float MaxTime) {
    driver_->Stand(*ctl);
    currentAction = Actions::None;
    EndAction = false;
    co_await engine::Wait(Random::Range(MinTime, MaxTime));
    EndAction = true;
}

void Brain::UseOtherSkills() {
    StartAction(Skills());
}

// One of the skills the mana pays for, used a random number of times it affords,
// each use paid just before it starts.
engine::Routine Brain::Skills() {
    EndAction = false;
    struct Candidate {
        int attack, uses;
    };
    Candidate candidates[std::size(kSkills)];
    int count = 0;
    int mana = Mana();
    for (int id : kSkills) {
        int cost = Cost(id);
        if (mana < cost) continue;
        // The held skill is left out when the player is beyond its reach; the other two have no
        // distance limit.
        if (id == attack::kHeld && std::fabs(Distance) > distances.Attack4) continue;
        // A free skill (a table padded with zeros) counts as one use.
        candidates[count++] = {id, cost > 0 ? mana / cost : 1};
    }
    if (count == 0) {
        // Without this the brain would wait forever for an action that never began.
        EndAction = true;
        co_return;
    }
    Candidate pick = candidates[Random::Range(0, count)];
    // The upper end is left out of the range, hence the + 1: with 3 affordable uses this gives 1,
    // 2 or 3.
    int uses = Random::Range(1, pick.uses + 1);
    int used = 0;
    while (!IsHit() && !IsDead()) {
        // A further use waits until the previous attack has ended.
        if (!IsAttacking()) {
            // The mana may have changed since the count was made, so a refusal ends the series
            // early.
            if (!driver_->UseSkill(*ctl, pick.attack)) break;
            ++used;
        }
        // Leaves right after the last use has started. EndAction is then true while that attack
        // still runs, and CanDecide holds back the next decision through IsAttacking.
        if (used >= uses) break;
        co_await engine::NextFrame();
    }
    EndAction = true;
}

}  // namespace game
