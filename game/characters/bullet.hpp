#pragma once
// A thrown star or a shot. It flies straight towards its child "Target" and bursts
// on the first fighter of the other side, the floor or another shot it meets, or
// vanishes after `TimeDestroy`. Every client flies its own copy; only the copy the
// thrower's acting client armed deals damage.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"
#include "engine/physics/rigidbody.hpp"

namespace engine {
class Collider;
}

namespace game {

class AudioManager;

class Bullet : public engine::Component {
public:
    engine::Ref<engine::Rigidbody> rgb;
    engine::Ref<AudioManager> am;  // the thrower's, handed in by Setup: may be none
    std::string Effect;            // template path of the burst
    std::string EffectGround;      // template path of the burst on the floor; empty: `Effect`
    engine::Vec2 Knock;
    engine::Vec2 Target;           // flight direction, unit length
    std::vector<int> IndexSounds;  // [on a fighter, on anything else]
    float Speed = 10;
    float TimeDestroy = 2;
    float TimeHit = 0.3f;
    bool EffectCenterEnemy = false;
    std::vector<int32_t> Damage;
    int ViewID = -1;  // the thrower's network id; -1: the bot's (or a copy nobody armed)

    void Setup(AudioManager* audio, std::vector<int> sounds);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;

private:
    bool burst_ = false;  // one burst, however many colliders one step reports
};

}  // namespace game
