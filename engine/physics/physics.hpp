#pragma once
// The physics of one world, on Box2D. Created on first use (a Rigidbody or a
// Collider being enabled, or World::Get<Physics>()). Each physics step of the
// frame (0.02 s of scaled time) it
//   1. hands changed fields, layers and moved transforms to Box2D (teleports),
//   2. steps the Box2D world,
//   3. restores the frozen axes of constrained bodies,
//   4. writes the bodies' places back to their transforms,
//   5. sends the trigger and collision notices gathered in the step.
// Queries see the transforms as code left them: they hand changes over first.
//
// A body that carries only triggers (a projectile) pushes nothing and is pushed by
// nothing, so it does not go through Box2D's solver: the service moves it and tests
// its triggers against every collider itself, which costs a fraction of a Box2D body.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/physics_layers.hpp"
#include "engine/physics/rigidbody.hpp"

class b2Body;
class b2Fixture;
class b2World;
struct b2Transform;

namespace engine {

struct RaycastHit {
    Collider* collider = nullptr;
    Vec2 point;
    Vec2 normal;         // the surface's normal, facing the cast
    float distance = 0;  // along the cast; 0 when the cast starts inside the collider
    float fraction = 0;  // distance over the cast's length
    explicit operator bool() const { return collider != nullptr; }
};

class Physics : public Service {
public:
    explicit Physics(World& world);
    ~Physics() override;

    static Physics& Current() { return World::Current().Get<Physics>(); }
    static Physics& Of(World& world) { return world.Get<Physics>(); }

    Vec2 Gravity() const;
    void SetGravity(Vec2 gravity);
    // Whether queries find trigger colliders (assets/physics/settings.json).
    bool queriesHitTriggers = true;

    // Queries take layer masks and find colliders of objects on those layers.
    // The collider overlapping the circle that lies nearest its centre; null when none.
    Collider* OverlapCircle(Vec2 center, float radius, LayerMask mask = LayerMask::Everything());
    // The nearest hit along the ray, and all hits by distance. A ray that starts
    // inside a collider hits it at distance 0.
    RaycastHit Raycast(Vec2 origin, Vec2 direction, float distance,
                       LayerMask mask = LayerMask::Everything());
    std::vector<RaycastHit> RaycastAll(Vec2 origin, Vec2 direction, float distance,
                                       LayerMask mask = LayerMask::Everything());
    // A box of `size` centred on `origin`, turned by `angle` degrees, swept along
    // `direction` for `distance`; colliders it overlaps at the start are hit at 0.
    RaycastHit BoxCast(Vec2 origin, Vec2 size, float angle, Vec2 direction, float distance,
                       LayerMask mask = LayerMask::Everything());
    std::vector<RaycastHit> BoxCastAll(Vec2 origin, Vec2 size, float angle, Vec2 direction,
                                       float distance, LayerMask mask = LayerMask::Everything());

    void OnPhase(Phase phase) override;

private:
    friend class Collider;
    friend class Rigidbody;
    class Callbacks;
    struct Sensor;
    struct SensedBox;

    // An overlap (trigger) or touch (solid) between two colliders, by their ids.
    struct Pair {
        uint64_t key;
        uint32_t a, b;  // a < b
        bool trigger;
        bool announced;  // the enter notice went out
    };
    struct Notice {
        enum class Kind : uint8_t { TriggerExit, TriggerEnter, TriggerStay, CollisionEnter };
        Kind kind = Kind::TriggerStay;
        uint64_t key = 0;
        uint32_t a = 0, b = 0;
        Vec2 normal;  // from a towards b
        std::array<Vec2, 2> points{};
        int pointCount = 0;
        Vec2 velocityOfB;  // b's velocity relative to a
    };
    struct Impact {
        uint64_t key;
        uint32_t a;
        Vec2 velocityA, velocityB;
    };

    // Component hooks.
    void EnableBody(Rigidbody& rb);
    void DisableBody(Rigidbody& rb);
    void DestroyBody(Rigidbody& rb);
    void EnableCollider(Collider& c);
    void DisableCollider(Collider& c);
    void DestroyCollider(Collider& c);

    void LoadSettings();
    void Step();
    void Sync();
    void SyncBody(Rigidbody& rb);
    static bool SameParents(const Collider& c, uint64_t& versions);
    void SyncCollider(Collider& c);
    void ApplyMass(Rigidbody& rb);
    void HoldFrozenAxes();
    void RestoreFrozenAxes(Rigidbody& rb);
    void WriteBack(Rigidbody& rb);
    static b2Transform PoseOf(const Rigidbody& rb);
    void MoveSensorBody(Rigidbody& rb);
    void MakeSolverBody(Rigidbody& rb);
    void MakeSensorBody(Rigidbody& rb);
    static bool CarriesOnlyTriggers(const Rigidbody& rb);

    static Collider::Placement PlacementOf(const Collider& c, const Transform& anchor);
    Rigidbody* FindHome(const Collider& c) const;
    void Rehome(Collider& c);
    void AttachTo(Collider& c, Rigidbody& rb);
    void Detach(Collider& c);
    void CreateFixture(Collider& c, b2Body& body, const Transform& anchor);
    void AddSensor(Collider& c, Rigidbody& rb);
    void RemoveSensor(Collider& c);
    void LeaveSimulation(Collider& c);
    void EndOverlaps(Collider& c);

    static Notice MakeNotice(Notice::Kind kind, const Pair& pair);
    void GatherNotices();
    void SenseOverlaps(std::vector<Pair>& out);
    void SendNotices();
    void SendTriggerNotice(Notice::Kind kind, Collider& receiver, Collider& other);
    void SendCollisionEnter(const Notice& n, Collider& receiver, Collider& other, bool receiverIsA);
    Pair* FindPair(uint64_t key);
    Collider* FindCollider(uint32_t id) const;

    template <typename Fn>
    void ForEachCandidate(Vec2 lower, Vec2 upper, LayerMask mask, Fn&& fn);
    static void SortHits(std::vector<RaycastHit>& hits);
    std::vector<RaycastHit> CastRay(Vec2 origin, Vec2 direction, float distance, LayerMask mask,
                                    bool all);
    std::vector<RaycastHit> CastBox(Vec2 origin, Vec2 size, float angle, Vec2 direction,
                                    float distance, LayerMask mask, bool all);

    const PhysicsLayers& layers_;
    std::unique_ptr<Callbacks> callbacks_;
    std::unique_ptr<b2World> b2world_;
    int velocityIterations_ = 8;
    int positionIterations_ = 3;

    uint32_t nextColliderId_ = 1;
    std::vector<Collider*> colliders_;  // enabled at least once and not destroyed, by id
    std::vector<Rigidbody*> bodies_;    // bodies in the simulation
    std::vector<Sensor> sensors_;       // the colliders of sensor-only bodies

    std::vector<Pair> pairs_;  // touching after the last step, by key
    std::vector<Pair> scratchPairs_;
    std::vector<Impact> impacts_;
    std::vector<Notice> notices_;
    std::vector<b2Fixture*> found_;
    std::vector<SensedBox> sensedBoxes_;
};

}  // namespace engine
