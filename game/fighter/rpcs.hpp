#pragma once
// Small remote calls of a fighter that move sets use: an impulse given on the
// chosen clients, and a position lock call that carries no state of its own.
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"
#include "engine/physics/rigidbody.hpp"

namespace game {

class RPCs : public engine::Component {
public:
    engine::Ref<engine::Rigidbody> rgb;

    void Awake() override;

    // `target` is a delivery group, the number of an engine::net::RpcTarget.
    void RgbForce(engine::Vec2 Force, int target);
    void _RgbForce(engine::Vec2 Force);
    void LockPosition();
    // Peers send it; it changes nothing.
    void _LockPosition() {}
};

}  // namespace game
