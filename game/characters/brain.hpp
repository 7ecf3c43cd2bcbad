#pragma once
// The computer's fighter in a match against the bot. Several times a second the
// brain decides whether its fighter walks up, dashes, jump-kicks, fights, retreats,
// pauses or spends mana on a skill, and carries the choice out through the same
// controller entry points a player's keys reach. The choices are kept apart from
// how they reach the fighter (`BrainDriver`), so that another brain can play a
// player's fighter by pressing its keys.
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/anim/animator.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
#include "engine/physics/rigidbody.hpp"

namespace game {

class Controller;
class HealthManager;
class ManaManager;
class SharedScript;
class Config;

// How a brain's choices reach its fighter. Directions are -1 (left) and 1 (right).
class BrainDriver {
public:
    virtual ~BrainDriver() = default;
    // No walking from now on.
    virtual void Stop(Controller& self) = 0;
    // Stand still, facing the enemy.
    virtual void Stand(Controller& self) = 0;
    // Walk that way, facing the way it goes.
    virtual void Walk(Controller& self, float direction) = 0;
    // Walk that way, facing the enemy (backwards when going away from it).
    virtual void WalkFacingEnemy(Controller& self, float direction) = 0;
    virtual void Dash(Controller& self, float direction) = 0;
    virtual void Jump(Controller& self) = 0;
    // One press of the attack key: the next step of the combo.
    virtual void PressAttack(Controller& self) = 0;
    // Starts a mana attack (4, 13 or 14) as its key does; false when the mana does
    // not suffice.
    virtual bool UseSkill(Controller& self, int attackId) = 0;
    // A driver that presses keys decides before its fighter reads them each frame.
    virtual bool PressesKeys() const { return false; }
};

// The bot's own fighter: the controller's entry points directly. Attacks 4 and 13
// are paid here; attack 14 is only checked, as its move set charges it on accepting.
class ControllerDriver : public BrainDriver {
public:
    void Stop(Controller& self) override;
    void Stand(Controller& self) override;
    void Walk(Controller& self, float direction) override;
    void WalkFacingEnemy(Controller& self, float direction) override;
    void Dash(Controller& self, float direction) override;
    void Jump(Controller& self) override;
    void PressAttack(Controller& self) override;
    bool UseSkill(Controller& self, int attackId) override;
};

// The player's virtual keys, pressed as a player's thumbs would (autoplay). A press
// made before the fighter reads its keys is read in the same frame, as a key that
// went down before the frame; one made later (by a timed action) in the next.
// A muted driver decides alike but presses nothing: a replay plays the recorded
// keys while the brain still draws what it drew when the match was recorded.
class KeyDriver : public BrainDriver {
public:
    explicit KeyDriver(bool pressKeys = true) : pressKeys_(pressKeys) {}
    void Stop(Controller& self) override;
    void Stand(Controller& self) override;
    void Walk(Controller& self, float direction) override;
    // Keys always turn the fighter the way it walks.
    void WalkFacingEnemy(Controller& self, float direction) override;
    void Dash(Controller& self, float direction) override;
    void Jump(Controller& self) override;
    void PressAttack(Controller& self) override;
    bool UseSkill(Controller& self, int attackId) override;
    bool PressesKeys() const override { return true; }

private:
    bool pressKeys_;
};

// The values a designer tunes (assets/Characters/Brain.json). Times are seconds of
// game time drawn from a span; "1 in n" odds are n.
struct BrainTuning {
    struct Span {
        float min = 0, max = 0;
    };
    float DistanceStopWalk = 1;
    float TimeRateAction = 0.5f;
    float Attack4SwordMaster = 5;
    float Attack4Shadow = 99;
    Span StartDelay{0.2f, 0.5f};
    int FarRetreat = 6;
    Span DashRange{1.5f, 9};
    int DashOdds = 2;
    Span FarPause{0.3f, 0.6f};
    int CloseOdds = 6;
    int CloseOddsWary = 7;
    int WaryAfterHits = 5;
    Span DelayedAttack{0.1f, 0.8f};
    int PauseBelowHits = 10;
    int SkillsAboveHits = 12;
    int KeepHitsOdds = 3;
    Span JumpKickDelay{0.1f, 0.3f};
    Span RetreatWalk{0.2f, 1.0f};
    Span RetreatPause{0.15f, 0.3f};
    // A stronger bot decides and reacts sooner: from level 1 (the values above) to
    // `level` (these) the times move in even steps, and stay there beyond it.
    struct LevelTop {
        int level = 10;
        float TimeRateAction = 0.5f;
        Span StartDelay, FarPause, DelayedAttack, RetreatPause;
    };
    std::optional<LevelTop> Top;

    // The values for a bot of `level`.
    BrainTuning AtLevel(int level) const;

    // The members of `doc` that are present and sound; every other value keeps its
    // default and is logged with `source`.
    static BrainTuning Load(const nlohmann::json& doc, const std::string& source);
    // "Characters/Brain.json", read once per client thread.
    static const BrainTuning& Shared();
};

class Brain : public engine::Component {
public:
    enum class Actions { None = 0, Walk = 1, Flash = 2, Jupingkick = 3 };
    struct Distances {
        float Attack4 = 0;  // the farthest the player may be for attack 4
    };

    engine::Ref<Controller> ctl;
    engine::Ref<engine::Rigidbody> rgb;
    engine::Ref<HealthManager> hm;
    engine::Ref<ManaManager> mn;
    engine::Ref<SharedScript> ss;
    engine::Ref<Config> config;
    engine::Ref<engine::Animator> anim;
    engine::Ref<HealthManager> phm;
    Distances distances;
    engine::Ref<engine::Object> player;
    bool GrabNew = false;
    bool EndAction = true;
    bool FirstAttack = false;
    bool FirstStart = false;
    bool CanPlay = false;
    int CountTakeDamage = 0;
    float Distance = 0;
    float DistanceStopWalk = 1;
    float TimeRateAction = 0.5f;
    double NextTime = 0;
    Actions currentAction = Actions::None;

    // The bot's brain: it fights the fighter tagged "Player" with its own controller.
    Brain();
    // A brain that fights the fighter tagged `targetTag` through `driver`.
    Brain(std::unique_ptr<BrainDriver> driver, std::string targetTag);
    ~Brain() override;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    // The fighter was hit: its combo starts over and the hit is counted.
    void OnTakeDamage();
    Distances GetDistances() const;

    // One frame: whether the brain plays, its decision, and the running movement.
    void Think();
    bool HandleValues();
    void GrabAction();
    void HandleActions();

    // Timed actions. Each clears `EndAction` while it runs and sets it at its end;
    // starting one ends the one running, and a hit ends them all.
    void HandleGoBack();
    void SlowlyBrain(float MinTime, float MaxTime);
    void UseOtherSkills();
    // The close decision's late attack press.
    void DelayAttack();

    BrainDriver& driver() { return *driver_; }
    void SetDriver(std::unique_ptr<BrainDriver> driver) { driver_ = std::move(driver); }
    const BrainTuning& tuning() const { return tuning_; }

private:
    engine::Routine StartDelay();
    engine::Routine DelayedAttack(float seconds);
    engine::Routine WatchDash();
    engine::Routine JumpKick();
    engine::Routine GoBack();
    engine::Routine Pause(float MinTime, float MaxTime);
    engine::Routine Skills();

    // One decision; false when it ended early (the frame's last step is skipped).
    bool Decide();
    bool DecideFar(float d);
    bool DecideClose(bool open, int odds);
    void AfterDecision(bool open, int odds);
    void Walk();
    void StartAction(engine::Routine routine);
    void DropAction();
    void WaitForRound();
    bool RoundRunning() const;
    bool ConnectionLost() const;
    bool CanDecide() const;

    bool IsHit() const;
    bool IsDead() const;
    bool IsAttacking() const;
    bool IsDashing() const;
    bool PlayerOpen() const;
    bool PlayerHit() const;
    int Mana() const;
    int Cost(int attackId) const;
    void RefreshDistance();
    // Towards the player for a dash (left when level with it) and away from it.
    float DashTowards() const { return Distance >= 0 ? -1.f : 1.f; }
    float AwayFromPlayer() const { return Distance < 0 ? -1.f : 1.f; }

    void ApplyLevel();
    void FindTarget();
    bool TargetIsOpponent() const;
    bool TargetNeedsReplacing() const;
    static bool Dead(const Controller& c);

    std::unique_ptr<BrainDriver> driver_;
    std::string targetTag_;
    BrainTuning tuning_;
    int appliedLevel_ = 0;
    engine::RoutineHandle action_;
};

}  // namespace game
