/*
 * Passes a collider's enable, disable and destroy on to its world's Physics service, which is
 * looked up on enable and kept, so a collider that was never enabled skips the other two.
 */
#include "engine/physics/collider.hpp"

#include <algorithm>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/physics.hpp"

namespace engine {

Rigidbody* Collider::AttachedRigidbody() const {
    return fixture_ ? home_ : nullptr;
}

// Takes the extremes of the four transformed corners, so a 2 by 2 box turned 45 degrees gives
// about 2.83 by 2.83.
Bounds Collider::WorldBounds() const {
    LocalBox box = Shape();
    Vec2 half = box.size * 0.5f;
    Vec2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
    for (Vec2 corner : {Vec2{-half.x, -half.y}, Vec2{half.x, -half.y}, Vec2{half.x, half.y},
                        Vec2{-half.x, half.y}}) {
        Vec2 p = transform().TransformPoint(Vec3(box.center + corner)).xy();
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    return {(lo + hi) * 0.5f, hi - lo};
}

void Collider::OnEnable() {
    physics_ = &object().world().Get<Physics>();
    physics_->EnableCollider(*this);
}

void Collider::OnDisable() {
    if (physics_) physics_->DisableCollider(*this);
}

void Collider::OnDestroy() {
    if (physics_) physics_->DestroyCollider(*this);
}

}  // namespace engine
