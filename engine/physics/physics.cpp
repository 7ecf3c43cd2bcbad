#include "engine/physics/physics.hpp"

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"

namespace engine {
namespace {
constexpr const char* kSettingsAsset = "physics/settings.json";
// Box2D needs polygons with an area; thinner boxes are thickened to this.
constexpr float kMinHalfSize = 0.005f;
constexpr float kMaxCastDistance = 1e6f;
// A box cast closer than this to a collider at its start counts as overlapping it.
constexpr float kOverlapSlop = 1e-4f;

b2Vec2 ToB2(Vec2 v) {
    return {v.x, v.y};
}
Vec2 ToVec2(const b2Vec2& v) {
    return {v.x, v.y};
}

b2BodyType ToB2(BodyType type) {
    switch (type) {
        case BodyType::Kinematic:
            return b2_kinematicBody;
        case BodyType::Static:
            return b2_staticBody;
        default:
            return b2_dynamicBody;
    }
}

Vec2 Rotate(Vec2 v, float degrees) {
    if (degrees == 0) return v;
    float r = degrees * mathf::kDeg2Rad;
    float c = std::cos(r), s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

bool Finite(Vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

Collider* ColliderOf(const b2Fixture* fixture) {
    return reinterpret_cast<Collider*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

uint64_t PairKey(uint32_t a, uint32_t b) {
    return (static_cast<uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
}

// Transforms written by the physics and read back through a parent may differ in
// the last bits; only a larger difference is a move made by code.
bool Moved(Vec2 now, float nowDegrees, Vec2 synced, float syncedDegrees) {
    auto differs = [](float a, float b) {
        return std::fabs(a - b) > 1e-5f * std::max(1.f, std::fabs(b));
    };
    return differs(now.x, synced.x) || differs(now.y, synced.y) ||
           differs(nowDegrees, syncedDegrees);
}

// A polygon as Box2D's distance routines see it, without its collision skin, so
// queries measure the box itself.
b2DistanceProxy BareProxy(const b2Shape& shape) {
    b2DistanceProxy proxy;
    proxy.Set(&shape, 0);
    proxy.m_radius = 0;
    return proxy;
}

float Distance(const b2DistanceProxy& a, const b2Transform& xfA, const b2DistanceProxy& b,
               const b2Transform& xfB, b2Vec2* pointOnA = nullptr) {
    b2DistanceInput input;
    input.proxyA = a;
    input.proxyB = b;
    input.transformA = xfA;
    input.transformB = xfB;
    input.useRadii = false;
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    if (pointOnA) *pointOnA = output.pointA;
    return output.distance;
}

}  // namespace

// Layer filtering, and the speeds at which solid pairs meet (read by the collision
// notice after the step, when the solver has already separated them).
class Physics::Callbacks : public b2ContactFilter, public b2ContactListener {
public:
    explicit Callbacks(Physics& physics) : physics_(physics) {}

    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        switch (
            physics_.layers_.Contact(ColliderOf(a)->appliedLayer_, ColliderOf(b)->appliedLayer_)) {
            case LayerContact::Collide:
                return true;
            case LayerContact::TriggerOnly:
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
        physics_.impacts_.push_back({PairKey(a, b), a, ToVec2(fa->GetBody()->GetLinearVelocity()),
                                     ToVec2(fb->GetBody()->GetLinearVelocity())});
    }

private:
    Physics& physics_;
};

// Defined before the constructor: it builds vectors of them.
struct Physics::Sensor {
    Collider* collider;
    Rigidbody* body;
    b2PolygonShape shape;  // in the body's frame
};

struct Physics::SensedBox {
    b2AABB aabb;
    const b2Shape* shape;
    b2Transform xf;
    Collider* collider;
    const Rigidbody* body;
};

Physics::Physics(World& /*world*/)
    : layers_(PhysicsLayers::Get()),
      callbacks_(std::make_unique<Callbacks>(*this)),
      b2world_(std::make_unique<b2World>(b2Vec2(0, -9.81f))) {
    // Sleeping bodies would miss triggers and static shapes teleported onto them.
    b2world_->SetAllowSleeping(false);
    b2world_->SetContactFilter(callbacks_.get());
    b2world_->SetContactListener(callbacks_.get());
    LoadSettings();
}

// The world tears its objects down before its services, so no component is left.
Physics::~Physics() = default;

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
    if (Finite(gravity)) b2world_->SetGravity(ToB2(gravity));
}

void Physics::OnPhase(Phase phase) {
    if (phase == Phase::PhysicsStep) Step();
}

// --- bodies

// A sensor-only body's place, in the form Box2D's shape routines take.
b2Transform Physics::PoseOf(const Rigidbody& rb) {
    b2Transform xf;
    xf.p = ToB2(rb.syncedPosition_);
    xf.q.Set(rb.syncedRotation_ * mathf::kDeg2Rad);
    return xf;
}

void Physics::EnableBody(Rigidbody& rb) {
    if (rb.InSimulation()) return;
    const Transform& t = rb.object().transform();
    rb.syncedPosition_ = t.Position().xy();
    rb.syncedRotation_ = t.Rotation();
    rb.syncedVersion_ = t.Version();
    rb.appliedMass_ = rb.mass;
    bodies_.push_back(&rb);
    // Until a solid collider joins, the body moves without Box2D.
    rb.sensorOnly_ = true;
    if (rb.bodyType == BodyType::Static) MakeSolverBody(rb);

    // Colliders below that waited for this body, or rode on one further up, ride here now.
    std::vector<Collider*> below;
    rb.object().GetComponentsInChildren<Collider>(below);
    for (Collider* c : below)
        if (c->listed_) Rehome(*c);
}

// Gives the body to Box2D, with the colliders that rode on it so far.
void Physics::MakeSolverBody(Rigidbody& rb) {
    if (rb.body_) return;
    b2BodyDef def;
    def.type = ToB2(rb.bodyType);
    def.position = ToB2(rb.syncedPosition_);
    def.angle = rb.syncedRotation_ * mathf::kDeg2Rad;
    def.gravityScale = rb.gravityScale;
    def.fixedRotation = HasAll(rb.constraints, Constraints::FreezeRotation);
    def.linearVelocity = ToB2(rb.velocity_);
    def.angularVelocity = rb.angularVelocity_ * mathf::kDeg2Rad;
    rb.body_ = b2world_->CreateBody(&def);
    rb.sensorOnly_ = false;
    rb.appliedType_ = rb.bodyType;
    rb.appliedGravityScale_ = rb.gravityScale;
    rb.appliedConstraints_ = rb.constraints;
    if (Finite(rb.force_)) rb.body_->ApplyForceToCenter(ToB2(rb.force_), false);
    rb.force_ = {};
    for (Collider* c : rb.attached_) {
        RemoveSensor(*c);
        CreateFixture(*c, *rb.body_, rb.object().transform());
    }
    ApplyMass(rb);
}

// Takes the body back from Box2D once it carries nothing but triggers.
void Physics::MakeSensorBody(Rigidbody& rb) {
    rb.velocity_ = ToVec2(rb.body_->GetLinearVelocity());
    rb.angularVelocity_ = rb.body_->GetAngularVelocity() * mathf::kRad2Deg;
    for (Collider* c : rb.attached_) {
        rb.body_->DestroyFixture(c->fixture_);
        c->fixture_ = nullptr;
        AddSensor(*c, rb);
    }
    b2world_->DestroyBody(rb.body_);
    rb.body_ = nullptr;
    rb.sensorOnly_ = true;
}

bool Physics::CarriesOnlyTriggers(const Rigidbody& rb) {
    if (rb.bodyType == BodyType::Static) return false;
    for (const Collider* c : rb.attached_)
        if (!c->isTrigger) return false;
    return true;
}

void Physics::DisableBody(Rigidbody& rb) {
    if (!rb.InSimulation()) return;
    if (rb.body_) {
        rb.velocity_ = ToVec2(rb.body_->GetLinearVelocity());
        rb.angularVelocity_ = rb.body_->GetAngularVelocity() * mathf::kRad2Deg;
    }
    // Its colliders stay homed here, out of the simulation until it returns.
    std::vector<Collider*> riders = rb.attached_;
    for (Collider* c : riders)
        LeaveSimulation(*c);
    if (rb.body_) b2world_->DestroyBody(rb.body_);
    rb.body_ = nullptr;
    rb.sensorOnly_ = false;
    rb.force_ = {};
    std::erase(bodies_, &rb);
}

void Physics::DestroyBody(Rigidbody& rb) {
    DisableBody(rb);
    for (size_t i = 0; i < colliders_.size(); ++i)
        if (colliders_[i]->listed_ && colliders_[i]->home_ == &rb) Rehome(*colliders_[i]);
}

void Physics::ApplyMass(Rigidbody& rb) {
    rb.appliedMass_ = rb.mass;
    if (!rb.body_ || rb.body_->GetType() != b2_dynamicBody) return;
    // Box2D places the centre of mass from the solid fixtures; the mass is ours.
    rb.body_->ResetMassData();
    b2MassData data;
    rb.body_->GetMassData(&data);
    float mass = std::isfinite(rb.mass) && rb.mass > 1e-4f ? rb.mass : 1e-4f;
    float centreSq = b2Dot(data.center, data.center);
    float inertia = data.I - data.mass * centreSq;
    inertia = inertia > 0 && data.mass > 0 ? inertia * mass / data.mass : mass / 6;
    data.mass = mass;
    data.I = inertia + mass * centreSq;
    rb.body_->SetMassData(&data);
}

void Physics::SyncBody(Rigidbody& rb) {
    if (rb.sensorOnly_ && rb.bodyType == BodyType::Static) MakeSolverBody(rb);
    if (rb.body_) {
        b2Body& body = *rb.body_;
        bool massChanged = rb.mass != rb.appliedMass_;
        if (rb.bodyType != rb.appliedType_) {
            body.SetType(ToB2(rb.bodyType));
            rb.appliedType_ = rb.bodyType;
            massChanged = true;
        }
        if (rb.gravityScale != rb.appliedGravityScale_) {
            body.SetGravityScale(rb.gravityScale);
            rb.appliedGravityScale_ = rb.gravityScale;
        }
        if (rb.constraints != rb.appliedConstraints_) {
            body.SetFixedRotation(HasAll(rb.constraints, Constraints::FreezeRotation));
            rb.appliedConstraints_ = rb.constraints;
            massChanged = true;  // Box2D recomputes the mass when rotation is fixed or freed
        }
        if (massChanged) ApplyMass(rb);
    }

    // A root transform's own version tells whether code moved it; below a parent,
    // the world place has to be compared.
    const Transform& t = rb.object().transform();
    if (!t.Parent() && t.Version() == rb.syncedVersion_) return;
    rb.syncedVersion_ = t.Version();
    Vec2 position = t.Position().xy();
    float rotation = t.Rotation();
    if (!Moved(position, rotation, rb.syncedPosition_, rb.syncedRotation_)) return;
    rb.syncedPosition_ = position;
    rb.syncedRotation_ = rotation;
    if (rb.body_) {
        rb.body_->SetTransform(ToB2(position), rotation * mathf::kDeg2Rad);
        rb.body_->SetAwake(true);
    }
}

void Physics::HoldFrozenAxes() {
    for (Rigidbody* rb : bodies_) {
        bool x = HasAll(rb->constraints, Constraints::FreezePositionX);
        bool y = HasAll(rb->constraints, Constraints::FreezePositionY);
        if ((!x && !y) || !rb->body_ || rb->bodyType == BodyType::Static) continue;
        b2Vec2 v = rb->body_->GetLinearVelocity();
        if (x) v.x = 0;
        if (y) v.y = 0;
        rb->body_->SetLinearVelocity(v);
        rb->frozenPosition_ = ToVec2(rb->body_->GetPosition());
    }
}

void Physics::RestoreFrozenAxes(Rigidbody& rb) {
    bool x = HasAll(rb.constraints, Constraints::FreezePositionX);
    bool y = HasAll(rb.constraints, Constraints::FreezePositionY);
    if ((!x && !y) || rb.bodyType == BodyType::Static) return;
    b2Body& body = *rb.body_;
    b2Vec2 p = body.GetPosition();
    b2Vec2 held = p;
    if (x) held.x = rb.frozenPosition_.x;
    if (y) held.y = rb.frozenPosition_.y;
    if (held != p) body.SetTransform(held, body.GetAngle());
    b2Vec2 v = body.GetLinearVelocity();
    if (x) v.x = 0;
    if (y) v.y = 0;
    body.SetLinearVelocity(v);
}

// The same integration Box2D gives a body without contacts: velocity first, then
// position, with Box2D's cap on the distance covered in one step.
void Physics::MoveSensorBody(Rigidbody& rb) {
    constexpr float dt = World::kFixedStep;
    constexpr float kMaxTranslation = 2;
    Vec2 v = rb.velocity_;
    if (rb.bodyType == BodyType::Dynamic) {
        float mass = std::isfinite(rb.mass) && rb.mass > 1e-4f ? rb.mass : 1e-4f;
        v += (Gravity() * rb.gravityScale + rb.force_ / mass) * dt;
    }
    rb.force_ = {};
    if (HasAll(rb.constraints, Constraints::FreezePositionX)) v.x = 0;
    if (HasAll(rb.constraints, Constraints::FreezePositionY)) v.y = 0;
    if (!Finite(v)) v = {};
    float travel = v.Length() * dt;
    if (travel > kMaxTranslation) v *= kMaxTranslation / travel;
    rb.velocity_ = v;
    if (HasAll(rb.constraints, Constraints::FreezeRotation) || !std::isfinite(rb.angularVelocity_))
        rb.angularVelocity_ = 0;
    if (v == Vec2{} && rb.angularVelocity_ == 0) return;

    rb.syncedPosition_ += v * dt;
    rb.syncedRotation_ += rb.angularVelocity_ * dt;
    Transform& t = rb.object().transform();
    t.SetPosition({rb.syncedPosition_.x, rb.syncedPosition_.y, t.Position().z});
    t.SetRotation(rb.syncedRotation_);
    rb.syncedVersion_ = t.Version();
}

void Physics::WriteBack(Rigidbody& rb) {
    if (rb.bodyType == BodyType::Static) return;
    Vec2 position = ToVec2(rb.body_->GetPosition());
    float rotation = rb.body_->GetAngle() * mathf::kRad2Deg;
    if (position == rb.syncedPosition_ && rotation == rb.syncedRotation_) return;
    Transform& t = rb.object().transform();
    t.SetPosition({position.x, position.y, t.Position().z});
    t.SetRotation(rotation);
    rb.syncedPosition_ = position;
    rb.syncedRotation_ = rotation;
    rb.syncedVersion_ = t.Version();
}

// --- colliders

void Physics::EnableCollider(Collider& c) {
    if (!c.id_) {
        c.id_ = nextColliderId_++;
        colliders_.push_back(&c);  // ids rise, so the list stays sorted
    }
    c.listed_ = true;
    Rehome(c);
}

void Physics::DisableCollider(Collider& c) {
    if (!c.listed_) return;
    LeaveSimulation(c);
    c.listed_ = false;
    c.home_ = nullptr;
}

void Physics::DestroyCollider(Collider& c) {
    DisableCollider(c);
    auto it = std::lower_bound(colliders_.begin(), colliders_.end(), c.id_,
                               [](const Collider* l, uint32_t id) { return l->id_ < id; });
    if (it != colliders_.end() && *it == &c) colliders_.erase(it);
}

Collider* Physics::FindCollider(uint32_t id) const {
    auto it = std::lower_bound(colliders_.begin(), colliders_.end(), id,
                               [](const Collider* l, uint32_t v) { return l->id_ < v; });
    return it != colliders_.end() && (*it)->id_ == id ? *it : nullptr;
}

Rigidbody* Physics::FindHome(const Collider& c) const {
    for (const Transform* t = &c.object().transform(); t; t = t->Parent())
        if (auto* rb = t->object().GetComponent<Rigidbody>(); rb && !rb->dying_) return rb;
    return nullptr;
}

void Physics::Rehome(Collider& c) {
    Rigidbody* home = FindHome(c);
    c.parents_.clear();
    for (const Transform* t = c.object().transform().Parent(); t; t = t->Parent())
        c.parents_.push_back(t);

    bool unchanged = c.InSimulation() && c.home_ == home &&
                     (home ? home->InSimulation() : c.staticBody_ != nullptr);
    if (unchanged) return;
    // Moving a collider keeps its overlaps: the next step finds them again.
    Detach(c);
    c.home_ = home;
    if (home && home->InSimulation()) {
        AttachTo(c, *home);
    } else if (!home && !c.object().DestroyPending()) {
        const Transform& t = c.object().transform();
        b2BodyDef def;
        def.type = b2_staticBody;
        def.position = ToB2(t.Position().xy());
        def.angle = t.Rotation() * mathf::kDeg2Rad;
        c.staticBody_ = b2world_->CreateBody(&def);
        CreateFixture(c, *c.staticBody_, t);
    }
    if (!c.InSimulation()) EndOverlaps(c);
}

void Physics::AttachTo(Collider& c, Rigidbody& rb) {
    rb.attached_.push_back(&c);
    if (rb.sensorOnly_ && !c.isTrigger) MakeSolverBody(rb);  // fixtures every rider, c too
    if (rb.sensorOnly_) {
        AddSensor(c, rb);
    } else if (!c.fixture_) {
        CreateFixture(c, *rb.body_, rb.object().transform());
        ApplyMass(rb);
    }
}

void Physics::Detach(Collider& c) {
    RemoveSensor(c);
    if (c.fixture_) {
        b2Body* body = c.fixture_->GetBody();
        body->DestroyFixture(c.fixture_);
        c.fixture_ = nullptr;
    }
    if (c.staticBody_) {
        b2world_->DestroyBody(c.staticBody_);
        c.staticBody_ = nullptr;
    }
    if (c.home_ && std::erase(c.home_->attached_, &c) && c.home_->body_) ApplyMass(*c.home_);
}

// The collider's box in the frame of the body it rides on: the body's place and
// turn cancel out, its scale (a fighter mirrored with x scale -1) does not.
Collider::Placement Physics::PlacementOf(const Collider& c, const Transform& anchor) {
    Collider::LocalBox box = c.Shape();
    Vec2 center = box.center;
    Vec2 half{std::fabs(box.size.x) * 0.5f, std::fabs(box.size.y) * 0.5f};
    float degrees = 0;
    auto scaleBy = [&](Vec3 s) {
        center = {center.x * s.x, center.y * s.y};
        half = {half.x * std::fabs(s.x), half.y * std::fabs(s.y)};
        if (s.x * s.y < 0) degrees = -degrees;
    };
    for (const Transform* t = &c.object().transform(); t && t != &anchor; t = t->Parent()) {
        scaleBy(t->LocalScale());
        center = Rotate(center, t->LocalRotation()) + t->LocalPosition().xy();
        degrees += t->LocalRotation();
    }
    scaleBy(anchor.LossyScale());
    Collider::Placement p;
    p.center = center;
    p.halfSize = {std::max(half.x, kMinHalfSize), std::max(half.y, kMinHalfSize)};
    p.angle = degrees * mathf::kDeg2Rad;
    p.trigger = c.isTrigger;
    p.material = c.material;
    return p;
}

void Physics::CreateFixture(Collider& c, b2Body& body, const Transform& anchor) {
    Collider::Placement p = PlacementOf(c, anchor);
    b2PolygonShape shape;
    shape.SetAsBox(p.halfSize.x, p.halfSize.y, ToB2(p.center), p.angle);
    b2FixtureDef def;
    def.shape = &shape;
    def.isSensor = p.trigger;
    def.density = p.trigger ? 0.f : 1.f;  // triggers do not move the centre of mass
    def.friction = std::max(0.f, p.material.friction);
    def.restitution = std::max(0.f, p.material.bounciness);
    def.userData.pointer = reinterpret_cast<uintptr_t>(&c);
    c.appliedLayer_ = c.object().layer;
    c.fixture_ = body.CreateFixture(&def);
    c.placed_ = p;
    c.placedShape_ = c.Shape();
}

void Physics::AddSensor(Collider& c, Rigidbody& rb) {
    Collider::Placement p = PlacementOf(c, rb.object().transform());
    Sensor sensor{&c, &rb, {}};
    sensor.shape.SetAsBox(p.halfSize.x, p.halfSize.y, ToB2(p.center), p.angle);
    c.sensor_ = static_cast<int>(sensors_.size());
    sensors_.push_back(sensor);
    c.appliedLayer_ = c.object().layer;
    c.placed_ = p;
    c.placedShape_ = c.Shape();
}

void Physics::RemoveSensor(Collider& c) {
    if (c.sensor_ < 0) return;
    auto index = static_cast<size_t>(c.sensor_);
    if (index + 1 != sensors_.size()) {
        sensors_[index] = sensors_.back();
        sensors_[index].collider->sensor_ = static_cast<int>(index);
    }
    sensors_.pop_back();
    c.sensor_ = -1;
}

void Physics::LeaveSimulation(Collider& c) {
    Detach(c);
    EndOverlaps(c);
}

// A collider leaving the simulation ends its overlaps at once, while both sides
// still exist: a destroyed object is gone before the next step.
void Physics::EndOverlaps(Collider& c) {
    std::vector<uint32_t> others;
    std::erase_if(pairs_, [&](const Pair& p) {
        if (p.a != c.id_ && p.b != c.id_) return false;
        if (p.trigger && p.announced) others.push_back(p.a == c.id_ ? p.b : p.a);
        return true;
    });
    for (uint32_t id : others) {
        Collider* other = FindCollider(id);
        if (!other) continue;
        SendTriggerNotice(Notice::Kind::TriggerExit, *other, c);
        SendTriggerNotice(Notice::Kind::TriggerExit, c, *other);
    }
}

// Walks up from the collider: false when its parents are no longer those it was
// homed under; else `versions` sums the versions of its transform and all above,
// which changes whenever any of them moves, turns or scales.
bool Physics::SameParents(const Collider& c, uint64_t& versions) {
    versions = c.object().transform().Version();
    size_t i = 0;
    for (const Transform* t = c.object().transform().Parent(); t; t = t->Parent(), ++i) {
        if (i >= c.parents_.size() || c.parents_[i] != t) return false;
        versions += t->Version();
    }
    return i == c.parents_.size();
}

void Physics::SyncCollider(Collider& c) {
    if (!c.listed_) return;
    uint64_t versions = 0;
    if (!SameParents(c, versions)) {
        Rehome(c);  // moved under another parent: it may ride on another body now
        SameParents(c, versions);
        c.syncedVersions_ = ~versions;
    }
    if (!c.InSimulation()) return;
    if (c.sensor_ >= 0 && !c.isTrigger) MakeSolverBody(*c.home_);  // a solid box pushes now

    bool changed = versions != c.syncedVersions_ || !(c.Shape() == c.placedShape_) ||
                   c.isTrigger != c.placed_.trigger || !(c.material == c.placed_.material);
    if (changed) {
        c.syncedVersions_ = versions;
        const Transform& anchor = c.home_ ? c.home_->object().transform() : c.object().transform();
        Collider::Placement p = PlacementOf(c, anchor);
        if (c.sensor_ >= 0) {
            sensors_[static_cast<size_t>(c.sensor_)].shape.SetAsBox(p.halfSize.x, p.halfSize.y,
                                                                    ToB2(p.center), p.angle);
            c.placed_ = p;
            c.placedShape_ = c.Shape();
        } else {
            b2Body* body = c.fixture_->GetBody();
            if (c.staticBody_) {
                Vec2 position = anchor.Position().xy();
                float rotation = anchor.Rotation();
                if (Moved(position, rotation, ToVec2(body->GetPosition()),
                          body->GetAngle() * mathf::kRad2Deg))
                    body->SetTransform(ToB2(position), rotation * mathf::kDeg2Rad);
            }
            if (!(p == c.placed_)) {
                // Rebuilt in place: the overlaps it keeps are found again by the next step.
                body->DestroyFixture(c.fixture_);
                c.fixture_ = nullptr;
                CreateFixture(c, *body, anchor);
                if (c.home_) ApplyMass(*c.home_);
            }
        }
    }
    if (c.object().layer != c.appliedLayer_) {
        c.appliedLayer_ = c.object().layer;
        if (c.appliedLayer_ < 0 || c.appliedLayer_ >= kMaxLayers)
            Log::Warn("'{}' is on layer {}, which meets nothing", c.object().name, c.appliedLayer_);
        if (c.fixture_) {
            b2Body* body = c.fixture_->GetBody();
            c.fixture_->Refilter();
            // Refiltering only marks the proxies; a zero move makes the next step look
            // for new pairs.
            body->SetTransform(body->GetPosition(), body->GetAngle());
            body->SetAwake(true);
        }
    }
}

void Physics::Sync() {
    for (Rigidbody* rb : bodies_)
        SyncBody(*rb);
    // By index: a collider leaving the simulation sends exits, whose handlers may
    // enable or destroy colliders.
    for (size_t i = 0; i < colliders_.size(); ++i)
        SyncCollider(*colliders_[i]);
    for (Rigidbody* rb : bodies_)
        if (rb->body_ && CarriesOnlyTriggers(*rb)) MakeSensorBody(*rb);
}

// --- the step

void Physics::Step() {
    Sync();
    HoldFrozenAxes();
    impacts_.clear();
    b2world_->Step(World::kFixedStep, velocityIterations_, positionIterations_);
    for (Rigidbody* rb : bodies_) {
        if (rb->sensorOnly_) {
            MoveSensorBody(*rb);
        } else {
            RestoreFrozenAxes(*rb);
            WriteBack(*rb);
        }
    }
    GatherNotices();
    SendNotices();
}

Physics::Notice Physics::MakeNotice(Notice::Kind kind, const Pair& pair) {
    Notice n;
    n.kind = kind;
    n.key = pair.key;
    n.a = pair.a;
    n.b = pair.b;
    return n;
}

void Physics::GatherNotices() {
    std::vector<Pair>& now = scratchPairs_;
    now.clear();
    notices_.clear();
    std::vector<b2Contact*> contacts;
    for (b2Contact* k = b2world_->GetContactList(); k; k = k->GetNext()) {
        if (!k->IsTouching()) continue;
        uint32_t a = ColliderOf(k->GetFixtureA())->id_, b = ColliderOf(k->GetFixtureB())->id_;
        bool trigger = k->GetFixtureA()->IsSensor() || k->GetFixtureB()->IsSensor();
        now.push_back({PairKey(a, b), std::min(a, b), std::max(a, b), trigger, false});
        contacts.push_back(k);
    }
    // Contacts for new solid pairs, found by key after sorting.
    std::vector<std::pair<uint64_t, b2Contact*>> byKey;
    for (size_t i = 0; i < now.size(); ++i)
        if (!now[i].trigger) byKey.emplace_back(now[i].key, contacts[i]);
    SenseOverlaps(now);
    std::sort(now.begin(), now.end(), [](const Pair& l, const Pair& r) { return l.key < r.key; });
    std::sort(byKey.begin(), byKey.end());

    auto collisionNotice = [&](const Pair& p) {
        Notice n = MakeNotice(Notice::Kind::CollisionEnter, p);
        auto it = std::lower_bound(byKey.begin(), byKey.end(),
                                   std::make_pair(p.key, static_cast<b2Contact*>(nullptr)));
        b2Contact* k = it->second;
        b2WorldManifold manifold;
        k->GetWorldManifold(&manifold);
        bool aIsFixtureA = ColliderOf(k->GetFixtureA())->id_ == p.a;
        n.normal = ToVec2(aIsFixtureA ? manifold.normal : -manifold.normal);
        n.pointCount = std::min(k->GetManifold()->pointCount, 2);
        for (int i = 0; i < n.pointCount; ++i)
            n.points[static_cast<size_t>(i)] = ToVec2(manifold.points[i]);
        Vec2 va = ToVec2(k->GetFixtureA()->GetBody()->GetLinearVelocity());
        Vec2 vb = ToVec2(k->GetFixtureB()->GetBody()->GetLinearVelocity());
        for (const Impact& impact : impacts_)
            if (impact.key == p.key) {
                bool same = impact.a == ColliderOf(k->GetFixtureA())->id_;
                va = same ? impact.velocityA : impact.velocityB;
                vb = same ? impact.velocityB : impact.velocityA;
            }
        n.velocityOfB = aIsFixtureA ? vb - va : va - vb;
        return n;
    };
    auto notice = [&](Notice::Kind kind, const Pair& p) {
        notices_.push_back(MakeNotice(kind, p));
    };

    // Exits first, then enters, then stays, each in key order.
    std::vector<Notice> enters, stays;
    size_t i = 0, j = 0;
    while (i < pairs_.size() || j < now.size()) {
        bool hasOld = i < pairs_.size(), hasNew = j < now.size();
        if (hasOld && (!hasNew || pairs_[i].key < now[j].key)) {
            if (pairs_[i].trigger && pairs_[i].announced)
                notice(Notice::Kind::TriggerExit, pairs_[i]);
            ++i;
            continue;
        }
        Pair& p = now[j];
        bool continues = hasOld && pairs_[i].key == p.key && pairs_[i].trigger == p.trigger;
        if (hasOld && pairs_[i].key == p.key) {
            if (!continues && pairs_[i].trigger && pairs_[i].announced)
                notice(Notice::Kind::TriggerExit, pairs_[i]);
            if (continues) p.announced = pairs_[i].announced;
            ++i;
        }
        if (p.trigger) {
            if (!continues) enters.push_back(MakeNotice(Notice::Kind::TriggerEnter, p));
            stays.push_back(MakeNotice(Notice::Kind::TriggerStay, p));
        } else if (!continues) {
            enters.push_back(collisionNotice(p));
        }
        ++j;
    }
    notices_.insert(notices_.end(), enters.begin(), enters.end());
    notices_.insert(notices_.end(), stays.begin(), stays.end());
    pairs_.swap(now);
}

// Overlaps of the sensor-only bodies' triggers with every other collider, at the
// places the step left them. There are few such bodies (projectiles), so each is
// tested against every collider's box before the exact test.
void Physics::SenseOverlaps(std::vector<Pair>& out) {
    if (sensors_.empty()) return;
    std::vector<SensedBox>& sensed = sensedBoxes_;
    std::vector<SensedBox>& solid = solidBoxes_;
    sensed.clear();
    solid.clear();
    for (const Sensor& s : sensors_) {
        SensedBox box{{}, &s.shape, PoseOf(*s.body), s.collider, s.body};
        s.shape.ComputeAABB(&box.aabb, box.xf, 0);
        sensed.push_back(box);
    }
    for (Collider* c : colliders_)
        if (c->fixture_)
            solid.push_back({c->fixture_->GetAABB(0), c->fixture_->GetShape(),
                             c->fixture_->GetBody()->GetTransform(), c, c->home_});
    auto test = [&](const SensedBox& a, const SensedBox& b) {
        if (a.body == b.body || !b2TestOverlap(a.aabb, b.aabb)) return;
        if (layers_.Contact(a.collider->appliedLayer_, b.collider->appliedLayer_) ==
            LayerContact::None)
            return;
        if (!b2TestOverlap(a.shape, 0, b.shape, 0, a.xf, b.xf)) return;
        uint32_t ia = a.collider->id_, ib = b.collider->id_;
        out.push_back({PairKey(ia, ib), std::min(ia, ib), std::max(ia, ib), true, false});
    };
    for (size_t i = 0; i < sensed.size(); ++i) {
        for (size_t j = i + 1; j < sensed.size(); ++j)
            test(sensed[i], sensed[j]);
        for (const SensedBox& other : solid)
            test(sensed[i], other);
    }
}

Physics::Pair* Physics::FindPair(uint64_t key) {
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), key,
                               [](const Pair& p, uint64_t k) { return p.key < k; });
    return it != pairs_.end() && it->key == key ? &*it : nullptr;
}

void Physics::SendNotices() {
    // Handlers may end pairs (disabling, deactivating) or add fixtures; every notice
    // checks that its pair still stands, and the list is not touched meanwhile.
    std::vector<Notice> notices;
    notices.swap(notices_);
    for (const Notice& n : notices) {
        Collider* a = FindCollider(n.a);
        Collider* b = FindCollider(n.b);
        if (!a || !b) continue;
        if (n.kind == Notice::Kind::TriggerExit) {
            SendTriggerNotice(n.kind, *a, *b);
            SendTriggerNotice(n.kind, *b, *a);
            continue;
        }
        Pair* pair = FindPair(n.key);
        if (!pair) continue;
        if (n.kind == Notice::Kind::CollisionEnter) {
            SendCollisionEnter(n, *a, *b, true);
            SendCollisionEnter(n, *b, *a, false);
            continue;
        }
        if (n.kind == Notice::Kind::TriggerEnter) pair->announced = true;
        if (!pair->announced) continue;
        SendTriggerNotice(n.kind, *a, *b);
        SendTriggerNotice(n.kind, *b, *a);
    }
    notices.clear();
    if (notices_.empty()) notices_.swap(notices);  // keep the capacity
}

namespace {
// Every enabled component of the receiver's object, unless that object is going away.
template <typename Fn>
void ForEachReceiver(Collider& receiver, const char* where, Fn&& fn) {
    Object& o = receiver.object();
    if (!o.Alive() || o.DestroyPending() || !o.ActiveInHierarchy()) return;
    const auto& components = o.Components();
    for (size_t i = 0; i < components.size(); ++i) {
        Component* c = components[i].get();
        if (c->Life()->alive && c->IsActiveAndEnabled()) World::Guard(where, [&] { fn(*c); });
    }
}
}  // namespace

void Physics::SendTriggerNotice(Notice::Kind kind, Collider& receiver, Collider& other) {
    switch (kind) {
        case Notice::Kind::TriggerEnter:
            ForEachReceiver(receiver, "OnTriggerEnter",
                            [&](Component& c) { c.OnTriggerEnter(other); });
            break;
        case Notice::Kind::TriggerStay:
            ForEachReceiver(receiver, "OnTriggerStay",
                            [&](Component& c) { c.OnTriggerStay(other); });
            break;
        case Notice::Kind::TriggerExit:
            ForEachReceiver(receiver, "OnTriggerExit",
                            [&](Component& c) { c.OnTriggerExit(other); });
            break;
        default:
            break;
    }
}

void Physics::SendCollisionEnter(const Notice& n, Collider& receiver, Collider& other,
                                 bool receiverIsA) {
    Collision collision;
    collision.collider = &other;
    collision.ownCollider = &receiver;
    collision.rigidbody = other.AttachedRigidbody();
    // n.normal points from a to b; the receiver wants it pointing at itself.
    collision.normal = receiverIsA ? -n.normal : n.normal;
    collision.points = n.points;
    collision.pointCount = n.pointCount;
    collision.relativeVelocity = receiverIsA ? n.velocityOfB : -n.velocityOfB;
    ForEachReceiver(receiver, "OnCollisionEnter",
                    [&](Component& c) { c.OnCollisionEnter(collision); });
}

// --- queries

void Physics::SortHits(std::vector<RaycastHit>& hits) {
    std::sort(hits.begin(), hits.end(), [](const RaycastHit& l, const RaycastHit& r) {
        if (l.distance != r.distance) return l.distance < r.distance;
        return l.collider->id_ < r.collider->id_;
    });
}

// Calls fn(collider, shape, transform) for each collider within the mask whose box
// touches the given one: Box2D's fixtures, then the sensor-only bodies' triggers.
template <typename Fn>
void Physics::ForEachCandidate(Vec2 lower, Vec2 upper, LayerMask mask, Fn&& fn) {
    struct Collector : b2QueryCallback {
        std::vector<b2Fixture*>* found;
        bool ReportFixture(b2Fixture* fixture) override {
            found->push_back(fixture);
            return true;
        }
    } collector;
    found_.clear();
    collector.found = &found_;
    b2AABB box;
    box.lowerBound = ToB2(lower);
    box.upperBound = ToB2(upper);
    b2world_->QueryAABB(&collector, box);
    for (b2Fixture* f : found_) {
        Collider* c = ColliderOf(f);
        if ((f->IsSensor() && !queriesHitTriggers) || !mask.Contains(c->object().layer)) continue;
        fn(*c, *f->GetShape(), f->GetBody()->GetTransform());
    }
    if (!queriesHitTriggers) return;
    for (const Sensor& s : sensors_) {
        if (!mask.Contains(s.collider->object().layer)) continue;
        b2Transform xf = PoseOf(*s.body);
        b2AABB aabb;
        s.shape.ComputeAABB(&aabb, xf, 0);
        if (b2TestOverlap(aabb, box)) fn(*s.collider, s.shape, xf);
    }
}

Collider* Physics::OverlapCircle(Vec2 center, float radius, LayerMask mask) {
    if (!Finite(center) || !std::isfinite(radius) || radius < 0) return nullptr;
    Sync();
    b2DistanceProxy point;
    point.m_buffer[0] = ToB2(center);
    point.m_vertices = point.m_buffer;
    point.m_count = 1;
    point.m_radius = 0;
    b2Transform identity;
    identity.SetIdentity();

    Collider* best = nullptr;
    float bestDistance = 0;
    Vec2 reach{radius, radius};
    ForEachCandidate(
        center - reach, center + reach, mask,
        [&](Collider& c, const b2Shape& shape, const b2Transform& xf) {
            float d = Distance(BareProxy(shape), xf, point, identity);
            if (d > radius) return;
            if (!best || d < bestDistance || (d == bestDistance && c.id_ < best->id_)) {
                best = &c;
                bestDistance = d;
            }
        });
    return best;
}

RaycastHit Physics::Raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask) {
    auto hits = CastRay(origin, direction, distance, mask, false);
    return hits.empty() ? RaycastHit{} : hits.front();
}

std::vector<RaycastHit> Physics::RaycastAll(Vec2 origin, Vec2 direction, float distance,
                                            LayerMask mask) {
    return CastRay(origin, direction, distance, mask, true);
}

std::vector<RaycastHit> Physics::CastRay(Vec2 origin, Vec2 direction, float distance,
                                         LayerMask mask, bool all) {
    Vec2 dir = direction.Normalized();
    if (!Finite(origin) || !Finite(dir) || dir == Vec2{} || !(distance >= 0)) return {};
    distance = std::min(distance, kMaxCastDistance);
    Sync();

    Vec2 end = origin + dir * distance;
    b2RayCastInput input;
    input.p1 = ToB2(origin);
    input.p2 = ToB2(end);
    input.maxFraction = 1;
    std::vector<RaycastHit> hits;
    Vec2 lower{std::min(origin.x, end.x), std::min(origin.y, end.y)};
    Vec2 upper{std::max(origin.x, end.x), std::max(origin.y, end.y)};
    ForEachCandidate(lower, upper, mask,
                     [&](Collider& c, const b2Shape& shape, const b2Transform& xf) {
                         // Box2D does not report a ray that starts inside a shape; it hits at 0.
                         if (shape.TestPoint(xf, input.p1)) {
                             hits.push_back({&c, origin, -dir, 0, 0});
                             return;
                         }
                         b2RayCastOutput output;
                         if (distance > 0 && shape.RayCast(&output, input, xf, 0))
                             hits.push_back({&c, origin + dir * (output.fraction * distance),
                                             ToVec2(output.normal), output.fraction * distance,
                                             output.fraction});
                     });
    SortHits(hits);
    if (!all && hits.size() > 1) hits.resize(1);
    return hits;
}

RaycastHit Physics::BoxCast(Vec2 origin, Vec2 size, float angle, Vec2 direction, float distance,
                            LayerMask mask) {
    auto hits = CastBox(origin, size, angle, direction, distance, mask, false);
    return hits.empty() ? RaycastHit{} : hits.front();
}

std::vector<RaycastHit> Physics::BoxCastAll(Vec2 origin, Vec2 size, float angle, Vec2 direction,
                                            float distance, LayerMask mask) {
    return CastBox(origin, size, angle, direction, distance, mask, true);
}

std::vector<RaycastHit> Physics::CastBox(Vec2 origin, Vec2 size, float angle, Vec2 direction,
                                         float distance, LayerMask mask, bool all) {
    Vec2 dir = direction.Normalized();
    if (!Finite(origin) || !Finite(size) || !Finite(dir) || !std::isfinite(angle) ||
        !(distance >= 0))
        return {};
    if (dir == Vec2{}) distance = 0;
    distance = std::min(distance, kMaxCastDistance);
    Sync();

    b2PolygonShape box;
    box.SetAsBox(std::max(std::fabs(size.x) * 0.5f, kMinHalfSize),
                 std::max(std::fabs(size.y) * 0.5f, kMinHalfSize));
    b2Transform start(ToB2(origin), b2Rot(angle * mathf::kDeg2Rad));
    b2Vec2 travel = ToB2(dir * distance);
    b2AABB from, to;
    box.ComputeAABB(&from, start, 0);
    to.lowerBound = from.lowerBound + travel;
    to.upperBound = from.upperBound + travel;
    from.Combine(to);

    b2DistanceProxy cast = BareProxy(box);
    std::vector<RaycastHit> hits;
    ForEachCandidate(ToVec2(from.lowerBound), ToVec2(from.upperBound), mask,
                     [&](Collider& c, const b2Shape& shape, const b2Transform& xf) {
                         b2DistanceProxy target = BareProxy(shape);
                         b2Vec2 touch;
                         if (Distance(target, xf, cast, start, &touch) <= kOverlapSlop) {
                             hits.push_back({&c, ToVec2(touch), -dir, 0, 0});
                             return;
                         }
                         if (distance <= 0) return;
                         b2ShapeCastInput input;
                         input.proxyA = target;
                         input.proxyB = cast;
                         input.transformA = xf;
                         input.transformB = start;
                         input.translationB = travel;
                         b2ShapeCastOutput output;
                         if (!b2ShapeCast(&output, &input)) return;
                         Vec2 normal = ToVec2(output.normal);
                         if (Vec2::Dot(normal, dir) > 0) normal = -normal;
                         hits.push_back({&c, ToVec2(output.point), normal, output.lambda * distance,
                                         output.lambda});
                     });
    SortHits(hits);
    if (!all && hits.size() > 1) hits.resize(1);
    return hits;
}

}  // namespace engine
