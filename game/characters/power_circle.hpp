#pragma once
// A power circle of the Sword Master: raised by attacks 9 and 10, it rises for
// `TimeFlyUp`, then hangs in the air until attack 11 sends it down onto its
// target, where it bursts on the fighter or the floor. One that never falls fades
// after `TimeDestroy`. While rising it turns back once at a stage wall.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
#include "engine/physics/rigidbody.hpp"

namespace engine {
class Collider;
}

namespace game {

class AudioManager;

class PowerCircle : public engine::Component {
public:
    // Falling moves at most this far per frame, whatever the frame time.
    static constexpr float kFallStep = 0.7f;

    engine::Ref<engine::Rigidbody> rgb;
    engine::Ref<AudioManager> am;  // handed to the first circle of a pair only
    std::string Effect;            // template path of the burst, left on the fighter hit
    engine::Ref<engine::Object> target;
    int ViewID = -1;
    std::vector<int32_t> Damage;
    float TimeFlyUp = 0.12f;
    double NextTime = 0;
    float TimeDestroy = 2;
    float TimeHit = 0.5f;
    engine::Vec2 Speed;
    engine::Vec2 Knock;
    bool StartFlyUp = false;
    bool StartFlyDown = false;
    bool ChangedOnTime = false;  // it has turned back at a wall

    void FlyUp(int viewId, engine::Vec2 speed, AudioManager* audio);
    void FlyDown(engine::Object& onto);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnTriggerStay(engine::Collider& other) override;

private:
    void Burst(engine::Object& hit, bool fighter);

    bool burst_ = false;
    bool orphaned_ = false;
};

}  // namespace game
