#pragma once
// Colliders: shapes on an object that touch other colliders. A collider rides on
// the nearest Rigidbody of its object or of its parents (a fighter's trigger
// areas on child objects move with the fighter's body); without one it is a
// static shape that jumps with its transform. The shape follows the transform's
// scale, so a fighter turned with x scale -1 mirrors its boxes.
//
// Trigger and collision notices go to the components of the collider's own
// object, after the physics step in which they happened:
//   OnTriggerEnter / OnTriggerExit   once when an overlap with a trigger begins / ends
//                                     (also when either side is disabled or destroyed)
//   OnTriggerStay                    every step while it lasts, the first one included
//   OnCollisionEnter                 once when two solid colliders start touching
#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"

class b2Body;
class b2Fixture;

namespace engine {

class Physics;
class Rigidbody;
class Transform;

// Surface of a collider. Contacts mix friction as sqrt(a * b) and take the larger
// bounciness, so a zero-friction material makes its body slide along everything.
struct PhysicsMaterial {
    float friction = 0.4f;
    float bounciness = 0;
    constexpr bool operator==(const PhysicsMaterial&) const = default;
};

// An axis-aligned box in world units.
struct Bounds {
    Vec2 center;
    Vec2 size;
    Vec2 Extents() const { return size * 0.5f; }
    Vec2 Min() const { return center - Extents(); }
    Vec2 Max() const { return center + Extents(); }
};

// What a collider receives with OnCollisionEnter.
struct Collision {
    Collider* collider = nullptr;     // the other object's collider
    Collider* ownCollider = nullptr;  // the receiving object's collider
    Rigidbody* rigidbody = nullptr;   // the body `collider` rides on; null when static
    Vec2 normal;                      // from the other collider towards the receiver
    std::array<Vec2, 2> points{};
    int pointCount = 0;
    Vec2 relativeVelocity;  // other's velocity minus own, as they met
};

class Collider : public Component {
public:
    // A shape in its object's own units, before the transform's scale.
    struct LocalBox {
        Vec2 center;
        Vec2 size;
        bool operator==(const LocalBox&) const = default;
    };

    Vec2 offset;
    bool isTrigger = false;
    PhysicsMaterial material;

    virtual LocalBox Shape() const = 0;

    // The body this collider moves with; null for a static collider.
    Rigidbody* AttachedRigidbody() const;
    bool InSimulation() const { return fixture_ != nullptr || sensor_ >= 0; }
    // Box around the shape where the transform puts it now.
    Bounds WorldBounds() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class Physics;

    // The transform placed in a fixture, in the frame of the body it rides on.
    struct Placement {
        Vec2 center;
        Vec2 halfSize;
        float angle = 0;  // radians
        bool trigger = false;
        PhysicsMaterial material;
        bool operator==(const Placement&) const = default;
    };

    Physics* physics_ = nullptr;
    uint32_t id_ = 0;
    b2Fixture* fixture_ = nullptr;  // in Box2D
    int sensor_ = -1;               // or on a sensor-only body: its index among the sensors
    b2Body* staticBody_ = nullptr;  // own body while no Rigidbody carries this collider
    Rigidbody* home_ = nullptr;     // the Rigidbody it belongs to, in or out of the simulation
    bool listed_ = false;           // enabled and tracked by the physics
    std::vector<const Transform*> parents_;  // ancestors when homed, to notice re-parenting
    Placement placed_;
    LocalBox placedShape_;
    uint64_t syncedVersions_ = 0;  // transform versions when the placement was last checked
    int appliedLayer_ = 0;
};

}  // namespace engine
