#pragma once
// A body simulated by the world's physics: it carries the colliders of its
// object and of its children, moves its transform after each physics step, and
// jumps to wherever code puts the transform (teleport). Fields may change at any
// time; they reach the simulation before the next step or query. Disabling the
// component takes the body and its colliders out of the simulation.
#include <cstdint>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"

class b2Body;

namespace engine {

class Collider;
class Physics;

enum class BodyType : uint8_t {
    Dynamic,    // moved by gravity, forces and contacts
    Kinematic,  // moved by its velocity only; its solid colliders touch dynamic bodies alone
    Static,     // never moves unless its transform is set
};

// Axes a dynamic body may not move along. Box2D only knows a fixed rotation, so
// frozen positions are restored after every step: they never drift, not even
// under impulses or contacts.
enum class Constraints : uint8_t {
    None = 0,
    FreezePositionX = 1,
    FreezePositionY = 2,
    FreezePosition = 3,
    FreezeRotation = 4,
    FreezeAll = 7,
};
constexpr Constraints operator|(Constraints a, Constraints b) {
    return static_cast<Constraints>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr bool HasAll(Constraints set, Constraints flags) {
    return (static_cast<uint8_t>(set) & static_cast<uint8_t>(flags)) == static_cast<uint8_t>(flags);
}

class Rigidbody : public Component {
public:
    BodyType bodyType = BodyType::Dynamic;
    float gravityScale = 1;
    // Impulses and forces are divided by this mass; the colliders only place the
    // centre of mass. Triggers add nothing to it.
    float mass = 1;
    Constraints constraints = Constraints::None;

    // Velocity in units per second. Set before the body exists (a template being
    // built), it is given to the body when it joins the simulation.
    Vec2 Velocity() const;
    void SetVelocity(Vec2 velocity);
    // Degrees per second, counter-clockwise.
    float AngularVelocity() const;
    void SetAngularVelocity(float degreesPerSecond);
    // An instant change of momentum (velocity += impulse / mass).
    void AddImpulse(Vec2 impulse);
    // A force applied during the next step; dropped while out of the simulation.
    void AddForce(Vec2 force);
    void WakeUp();
    bool IsAwake() const;
    bool InSimulation() const { return body_ != nullptr || sensorOnly_; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class Physics;
    void Refresh() const;

    b2Body* body_ = nullptr;   // solved by Box2D
    bool sensorOnly_ = false;  // or moved by the physics service: it carries only triggers
    Physics* physics_ = nullptr;
    bool dying_ = false;
    // What the simulation was last given, to notice changed fields and moved transforms.
    BodyType appliedType_ = BodyType::Dynamic;
    float appliedGravityScale_ = 1;
    float appliedMass_ = 1;
    Constraints appliedConstraints_ = Constraints::None;
    // The place last written to or read from the transform; a sensor-only body's place.
    Vec2 syncedPosition_;
    float syncedRotation_ = 0;
    uint64_t syncedVersion_ = 0;
    Vec2 frozenPosition_;  // where frozen axes are held during a step
    // Velocities while Box2D does not hold them: out of the simulation, or sensor-only.
    Vec2 velocity_;
    float angularVelocity_ = 0;  // degrees per second
    Vec2 force_;
    std::vector<Collider*> attached_;  // colliders whose fixtures ride on this body
};

}  // namespace engine
