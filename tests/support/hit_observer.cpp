/*
 * Puts a test's observer in front of a fighter's damage handling by registering a new
 * "_TakeDamage" handler that calls both.
 */
#include "tests/support/hit_observer.hpp"

#include <utility>

#include "engine/net/network_object.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"

namespace duel::test {

using engine::Vec2;
using engine::net::MessageInfo;
using engine::net::NetworkObject;

// Reads `hm` once, now, so the fighter must already have its HealthManager. A second call
// displaces the first observer, because the handler goes straight to the HealthManager and not to
// the handler before it.
void ObserveHits(game::Controller& victim, std::function<void(const TakenHit&)> observer) {
    game::HealthManager* hm = victim.hm.Get();
    victim.object().GetComponent<NetworkObject>()->RegisterRpc(
        "_TakeDamage",
        [hm, observer = std::move(observer)](
            int Player, bool isPlusMana, bool StopHit, std::vector<int32_t> Damage, uint8_t Hit,
            float TimeHit, int ScaleX, bool isShake, Vec2 Knock, float Shake, float TimeShake,
            float TimeKnock, uint8_t Priority, int Taken, const MessageInfo& info) {
            // Filled by position, so the order must match TakenHit's fields. The damage list is
            // copied, leaving the fighter's own untouched.
            observer({Player, isPlusMana, StopHit, Damage, Hit, TimeHit, ScaleX, isShake, Knock,
                      Shake, TimeShake, TimeKnock, Priority, Taken});
            hm->_TakeDamage(Player, isPlusMana, StopHit, Damage, Hit, TimeHit, ScaleX, isShake,
                            Knock, Shake, TimeShake, TimeKnock, Priority, Taken, info);
        });
}

}  // namespace duel::test
