/*
 * Sets up the Box2D world behind the physics service, loads its settings over the built-in values
 * and runs a step whenever the PhysicsStep phase arrives. During a step Box2D calls back into
 * Callbacks, which decides by layer which fixtures may meet and records in impacts_ how fast solid
 * pairs were moving.
 */
#include "engine/physics/physics.hpp"

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "engine/physics/physics_box2d.hpp"

namespace engine {
namespace {
constexpr const char* kSettingsAsset = "physics/settings.json";
}  // namespace

// Layer filtering, and the speeds at which solid pairs meet (read by the collision
// notice after the step, when the solver has already separated them).
class Physics::Callbacks : public b2ContactFilter, public b2ContactListener {
public:
    explicit Callbacks(Physics& physics) : physics_(physics) {}

    // Replaces Box2D's own category and mask filter. It reads the layer last handed over, not the
    // object's current one, so a layer change counts only once SyncCollider has applied it and
    // refiltered the fixture.
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        switch (
            physics_.layers_.Contact(ColliderOf(a)->appliedLayer_, ColliderOf(b)->appliedLayer_)) {
            case LayerContact::Collide:
                return true;
            case LayerContact::TriggerOnly:
                // Two solid boxes on such layers pass through each other; one sensor is enough to
                // let the pair through.
                return a->IsSensor() || b->IsSensor();
            default:
                return false;
        }
    }

    void BeginContact(b2Contact* contact) override {
        b2Fixture* fa = contact->GetFixtureA();
        b2Fixture* fb = contact->GetFixtureB();
        if (fa->IsSensor() || fb->IsSensor()) return;
        uint32_t a = ColliderOf(fa)->id_, b = ColliderOf(fb)->id_;
        // PairKey sorts the ids but the velocities stay in fixture order, so `a` records whose
        // comes first: with fixture A as id 7 and B as id 3, the key starts with 3 while velocityA
        // belongs to 7.
        physics_.impacts_.push_back({PairKey(a, b), a, ToVec2(fa->GetBody()->GetLinearVelocity()),
                                     ToVec2(fb->GetBody()->GetLinearVelocity())});
    }

private:
    Physics& physics_;
};

Physics::Physics(World& /*world*/)
    : layers_(PhysicsLayers::Get()),
      callbacks_(std::make_unique<Callbacks>(*this)),
      b2world_(std::make_unique<b2World>(b2Vec2(0, -9.81f))) {
    // Sleeping bodies would miss triggers and static shapes teleported onto them.
    b2world_->SetAllowSleeping(false);
    // Box2D keeps bare pointers to the callbacks; callbacks_ is declared before b2world_, so it
    // outlives the world on destruction.
    b2world_->SetContactFilter(callbacks_.get());
    b2world_->SetContactListener(callbacks_.get());
    LoadSettings();
}

// The world tears its objects down before its services, so no component is left.
Physics::~Physics() = default;

// Needs b2world_ to exist, since gravity and continuous collision go straight into it. Each member
// is optional and checked alone: a bad one is logged and keeps its earlier value while the rest
// still apply.
void Physics::LoadSettings() {
    auto doc = Resources::ReadJson(kSettingsAsset);
    if (!doc) return;  // logged; the built-in values stand
    if (!doc->is_object()) {
        Log::Error("physics settings: not a JSON object");
        return;
    }
    if (doc->contains("gravity")) {
        const auto& g = (*doc)["gravity"];
        if (g.is_array() && g.size() == 2 && g[0].is_number() && g[1].is_number())
            SetGravity({g[0].get<float>(), g[1].get<float>()});
        else
            Log::Error("physics settings: \"gravity\" must be [x, y]");
    }
    auto readIterations = [&](const char* member, int& out) {
        if (!doc->contains(member)) return;
        const auto& v = (*doc)[member];
        // 8.0 is refused too, as JSON parsing makes it a floating-point number.
        if (v.is_number_integer() && v.get<int>() >= 1 && v.get<int>() <= 100)
            out = v.get<int>();
        else
            Log::Error("physics settings: \"{}\" must be a whole number from 1 to 100", member);
    };
    readIterations("velocityIterations", velocityIterations_);
    readIterations("positionIterations", positionIterations_);
    if (doc->contains("continuousCollision")) {
        const auto& v = (*doc)["continuousCollision"];
        if (v.is_boolean())
            b2world_->SetContinuousPhysics(v.get<bool>());
        else
            Log::Error("physics settings: \"continuousCollision\" must be true or false");
    }
    if (doc->contains("queriesHitTriggers")) {
        const auto& v = (*doc)["queriesHitTriggers"];
        if (v.is_boolean())
            queriesHitTriggers = v.get<bool>();
        else
            Log::Error("physics settings: \"queriesHitTriggers\" must be true or false");
    }
}

Vec2 Physics::Gravity() const {
    return ToVec2(b2world_->GetGravity());
}

void Physics::SetGravity(Vec2 gravity) {
    // An infinite or NaN gravity is dropped without a log and the old one stays, since it would
    // spread into the velocities of falling bodies.
    if (Finite(gravity)) b2world_->SetGravity(ToB2(gravity));
}

void Physics::OnPhase(Phase phase) {
    if (phase == Phase::PhysicsStep) Step();
}
}  // namespace engine
