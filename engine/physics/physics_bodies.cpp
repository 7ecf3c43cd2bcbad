// The physics service's bodies: handing them to Box2D or moving them itself,
// mass, frozen axes, and writing their places back to their transforms.
#include "engine/physics/physics.hpp"
#include "engine/physics/physics_box2d.hpp"

namespace engine {
namespace {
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
}  // namespace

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

}  // namespace engine
