// The physics service's colliders: which body each rides on, their fixtures or
// sensor boxes, and handing changed fields and moves over to Box2D.
#include "engine/core/log.hpp"
#include "engine/physics/physics.hpp"
#include "engine/physics/physics_box2d.hpp"

namespace engine {
namespace {
Vec2 Rotate(Vec2 v, float degrees) {
    if (degrees == 0) return v;
    float r = degrees * mathf::kDeg2Rad;
    float c = std::cos(r), s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}
}  // namespace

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
            // A body that only moved keeps its boxes where they sit on it.
            if (!(p == c.placed_))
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

}  // namespace engine
