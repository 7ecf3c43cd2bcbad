#pragma once
// Shows a test every hit a fighter's copy receives on this client, as the remote
// call "_TakeDamage" carries it, just before the fighter takes it.
//
//   std::vector<uint8_t> reactions;
//   duel::test::ObserveHits(enemy, [&](const duel::test::TakenHit& h) {
//       reactions.push_back(h.hit);
//   });
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/math.hpp"

namespace game {
class Controller;
}  // namespace game

namespace duel::test {

// The arguments of one "_TakeDamage" call.
struct TakenHit {
    int player = 0;  // the attacker's network id
    bool isPlusMana = false;
    bool stopHit = false;
    std::vector<int32_t> damage;
    uint8_t hit = 0;  // the hit reaction
    float timeHit = 0;
    int scaleX = 0;
    bool isShake = false;
    engine::Vec2 knock;
    float shake = 0;
    float timeShake = 0;
    float timeKnock = 0;
    uint8_t priority = 0;
    int taken = 0;  // the health it takes off, as the attacker's client judged it
};

// Replaces the fighter's handler of "_TakeDamage" with one that calls `observer`
// and then the fighter's own.
void ObserveHits(game::Controller& victim, std::function<void(const TakenHit&)> observer);

}  // namespace duel::test
