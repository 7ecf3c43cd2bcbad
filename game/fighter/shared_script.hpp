#pragma once
// Services both move sets and the fighter core use: the enemy lookup, effects
// spawned on every client by their index in the fighter's effect list, timed
// moves that never leave the stage, placing the enemy for a grab, and the
// thrown-down sequence (flight into a wall, bounce, fall, lying, wake-up) whose
// wake-up the owner announces and a remote copy repairs when that call is lost.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/world.hpp"
#include "engine/net/state_stream.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/fighter_types.hpp"

namespace game {

class HealthManager;
class Triggers;
class AudioManager;
class _Camera;

class SharedScript : public engine::Component {
public:
    // Rotation 361 spawns an effect mirrored.
    static constexpr float kMirrored = 361;
    // A remote copy waits this long for its owner's wake-up call.
    static constexpr float kWakeUpRepair = 2;

    engine::Ref<engine::Rigidbody> rgb;
    engine::Ref<engine::Animator> anim;
    engine::Ref<Triggers> triggers;
    engine::Ref<Controller> ctl;
    engine::Ref<HealthManager> hm;
    engine::Ref<_Camera> mc;  // the stage's; a test's stage may have none
    engine::Ref<engine::BoxCollider> box2d;
    engine::Ref<AudioManager> am;
    std::function<void()> CallbackStopRoutines;
    // Template paths of the fighter's effects; an effect's name is the last part.
    std::vector<std::string> Effects;
    engine::Ref<engine::Object> ObjectCache;
    float TimeWakeup = 0.3f;
    bool isTriggerAttack3BG = false;
    bool isTriggerAttack8BG = false;
    bool WaitServerCallback = false;
    bool Dropping = false;
    engine::RoutineHandle __MovePlayerNonRgb;
    bool IsDropAttack3BG = false;

    void Awake() override;

    // --- the enemy
    // With teams known, the fighters of the other team are the enemies (in 2 vs 2 a
    // teammate is never one); while either team is unknown, every other fighter is.
    bool IsOpponent(const Controller& other) const;
    // The nearest living enemy, else the first enemy, else the first other fighter;
    // null when alone. With one other fighter, that one.
    Controller* GetEnemy() const;
    template <typename T>
    T* GetEnemyWithComponent() const {
        Controller* enemy = GetEnemy();
        return enemy ? enemy->object().GetComponent<T>() : nullptr;
    }
    // A component of the player's own fighter (tagged "Player").
    template <typename T>
    T* GetMine() const {
        engine::Object* mine = object().world().FindWithTag(tags::kPlayer);
        return mine ? mine->GetComponent<T>() : nullptr;
    }
    // The nearest enemy that can be hit now: on the other team and still tagged;
    // while the teams are unknown, the first fighter tagged "Enemy" (seen from the
    // owned fighter) or "Player" (from the others).
    engine::Object* GetCurrentEnemy() const;
    int GetCurrentAttack() const;
    int GetCurrentEnemyAttack() const;
    Characters GetCurrentEnemyName() const;
    // The enemy is on the layer that can be hit now.
    bool CanAttack() const;
    // False while this fighter is thrown, or its enemy plays a throw finisher.
    bool CheckHitClear() const;
    // The enemy (GetEnemy() without one) stands less than 2 from a wall; Distance is unused.
    bool CheckDistanceWalls(float Distance, engine::Transform* enemy = nullptr) const;

    // --- effects
    void InstancesRPC(const std::string& nameEffect, bool SetParent, engine::Vec2 Position,
                      float Rotation, bool WithoutParent);
    void OptimizationInstances(uint8_t IndexEffect, bool SetParent, engine::Vec2 Position,
                               float Rotation, bool WithoutParent);
    engine::Object* Instances(const std::string& nameEffect, bool SetParent, engine::Vec2 Position,
                              float Rotation, bool WithoutParent);
    // The template path of the first effect of that name; empty when none.
    std::string GetEffect(const std::string& NameEffect) const;

    // --- movement
    // Holds the velocity for TimeOut seconds of game time, then sets the constraints.
    engine::RoutineHandle MovePlayer(engine::Vec2 speed, float TimeOut,
                                     engine::Constraints constraints2D);
    // Slides the body PointX / 15 along x without physics, stopping at the walls.
    void MovePlayerNonRgb(float PointX, float time);
    void StopMovePlayerNonRgb();
    // Knock-back push at Speed for TimeStop / 0.01 frames.
    void MovingPlayer(float Speed, float TimeStop, bool lockPosition);
    // Remote call: the owner's push ended at X.
    void UnlockPosition(float X);
    // Puts the body back between the walls; false when it had to.
    bool CheckWall();
    // Moves the enemy in front of this fighter with touching boxes, standing on the
    // floor when AutoY.
    void AICaculatePosition(engine::Transform& PlayerPosition, bool AutoY);
    void OnPausePlayer(bool set);

    // --- the thrown-down sequence
    void DropAttack8BG(float ScaleX, float TimeWakeup);
    void DropAttack3BG(float TimeWakeup);
    void OnTriggers(bool isTrigger);
    void AutoWakeUp(float TimeWakeup);
    void HandleWakeUp();
    // Remote call: stand up after Time seconds less the call's travel time.
    void WalkUp(float Time, const engine::net::MessageInfo& info);
    void WaitaCallback();
    void AutoBreakHit(float TimeOut);
    // Called by the end of the wake-up animation.
    void ResetDefault();
    void StopScript();

private:
    engine::Routine MovePlayerRoutine(engine::Vec2 speed, float timeOut,
                                      engine::Constraints constraints2D);
    engine::Routine SlideRoutine(float PointX);
    engine::Routine PushRoutine(float speed, float timeStop);
    engine::Routine FlyIntoWall(float scaleX);
    engine::Routine WakeUpRoutine(float lying);
    engine::Routine AutoBreakHitRoutine(float timeOut);
    void HitWall();
    void HitGround();
    void StartWakeUp(float lying);
    void PlaySound(const std::string& name, float volume);
    void Shake(float time, float strength);
    void SetVelocity(engine::Vec2 v);
    void SetConstraints(engine::Constraints c);
    bool IsMine() const;
    double NetworkTime() const;
    float DistanceX(const Controller& other) const;

    engine::RoutineHandle wakeUp_;
    // Laid down and waiting for the owner's wake-up call. A fighter laid down
    // without being hit (a special that met a guarded or protected target) takes
    // the call all the same, or it would stay lying and untargetable.
    bool wakeUpPending_ = false;
};

}  // namespace game
