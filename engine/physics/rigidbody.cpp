/*
 * Gives game code one interface to a body, whoever moves it. While a Box2D body exists,
 * velocities, impulses and forces go straight to it; otherwise they are kept in the component's
 * own fields. The accessors call Refresh first, and the enable, disable and destroy hooks hand the
 * component over to the world's Physics.
 */
#include "engine/physics/rigidbody.hpp"

#include <box2d/box2d.h>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/physics.hpp"

namespace engine {

// Fields changed since the last step reach the body before it is read or pushed,
// so a new mass or body type already counts for this impulse.
void Rigidbody::Refresh() const {
    // The const getters come through here too, hence the cast.
    if (InSimulation()) physics_->SyncBody(const_cast<Rigidbody&>(*this));
}

Vec2 Rigidbody::Velocity() const {
    Refresh();
    if (!body_) return velocity_;
    b2Vec2 v = body_->GetLinearVelocity();
    return {v.x, v.y};
}

void Rigidbody::SetVelocity(Vec2 velocity) {
    Refresh();
    if (body_)
        body_->SetLinearVelocity({velocity.x, velocity.y});
    else
        velocity_ = velocity;
}

float Rigidbody::AngularVelocity() const {
    Refresh();
    // Box2D counts in radians, this class in degrees.
    return body_ ? body_->GetAngularVelocity() * mathf::kRad2Deg : angularVelocity_;
}

void Rigidbody::SetAngularVelocity(float degreesPerSecond) {
    Refresh();
    if (body_)
        body_->SetAngularVelocity(degreesPerSecond * mathf::kDeg2Rad);
    else
        angularVelocity_ = degreesPerSecond;
}

void Rigidbody::AddImpulse(Vec2 impulse) {
    Refresh();
    if (body_)
        body_->ApplyLinearImpulseToCenter({impulse.x, impulse.y}, true);
    else if (bodyType == BodyType::Dynamic && mass > 0)
        velocity_ += impulse / mass;
}

void Rigidbody::AddForce(Vec2 force) {
    Refresh();
    if (body_)
        body_->ApplyForceToCenter({force.x, force.y}, true);
    else if (sensorOnly_)
        force_ += force;
}

void Rigidbody::WakeUp() {
    if (body_) body_->SetAwake(true);
}

bool Rigidbody::IsAwake() const {
    return body_ ? body_->IsAwake() : sensorOnly_;
}

void Rigidbody::OnEnable() {
    physics_ = &object().world().Get<Physics>();
    physics_->EnableBody(*this);
}

void Rigidbody::OnDisable() {
    if (physics_) physics_->DisableBody(*this);
}

void Rigidbody::OnDestroy() {
    // Set before the call, so Physics can see it while taking the body down.
    dying_ = true;
    if (physics_) physics_->DestroyBody(*this);
}

}  // namespace engine
