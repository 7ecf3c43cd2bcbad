/*
 * Carries a move set's impulse or position lock to the clients as remote calls. RgbForce and
 * LockPosition send; _RgbForce and _LockPosition are what Awake registers to run on arrival. The
 * impulse is applied nowhere but in _RgbForce.
 */
#include "game/fighter/rpcs.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/net/network_object.hpp"
#include "game/fighter/sibling_check.hpp"

namespace game {

using engine::net::NetworkObject;
using engine::net::RpcTarget;

// The body is found with the other siblings, at creation: a buffered impulse is
// delivered before the fighter's first frame.
void RPCs::Awake() {
    rgb = object().GetComponent<engine::Rigidbody>();
    if (auto* view = object().GetComponent<NetworkObject>()) {
        view->RegisterRpc("_RgbForce", this, &RPCs::_RgbForce);
        view->RegisterRpc("_LockPosition", this, &RPCs::_LockPosition);
    }
}

void RPCs::RgbForce(engine::Vec2 Force, int target) {
    // The group arrives as a plain number, so it is checked before the cast; both ends of the
    // range are accepted.
    if (target < static_cast<int>(RpcTarget::All) ||
        target > static_cast<int>(RpcTarget::AllBufferedViaServer)) {
        engine::Log::Warn("fighter: no delivery group {} for an impulse", target);
        return;
    }
    // Without a network object nothing is sent, and no impulse is given locally either.
    if (auto* view = object().GetComponent<NetworkObject>())
        view->RPC("_RgbForce", static_cast<RpcTarget>(target), Force);
}

void RPCs::_RgbForce(engine::Vec2 Force) {
    DUEL_CHECK(rgb);
    rgb->AddImpulse(Force);
}

void RPCs::LockPosition() {
    if (auto* view = object().GetComponent<NetworkObject>())
        view->RPC("_LockPosition", RpcTarget::All);
}

}  // namespace game
