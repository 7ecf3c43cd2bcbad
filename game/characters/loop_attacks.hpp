#pragma once
// The hitting area of the Sword Master's giant sword: while an opponent is inside
// it strikes again and again, `NumberTakeDamge` times in all, holding the sword's
// animation still for `TimeDelay` at each strike and letting it run for
// `TimeDelayNext` before the next. The first strike is the sword's landing.
#include <functional>
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"

namespace engine {
class Collider;
}

namespace game {

class AudioManager;
class DamageManager;

class LoopAttacks : public engine::Component {
public:
    engine::Ref<DamageManager> dm;       // only on the acting client: it deals the damage
    engine::Ref<AudioManager> am;        // the fighter's, handed in: may be none
    engine::Ref<engine::Animator> anim;  // none on a bare area (the tests')
    std::function<void()> Callback;      // run at the first strike
    engine::Ref<engine::Object> Enemy;
    std::string Effect;  // template path of the spark at each strike
    std::string Checktag = "Player";
    bool isTakeDamage = false;
    bool FisrtSound = false;
    int NumberTakeDamge = 6;
    int CountTakeDamage = 0;
    std::vector<int> IndexSounds;
    float TimeDelay = 0.1f;
    float TimeDelayNext = 0.1f;

    void SetupScript(DamageManager* damage, AudioManager* audio, std::vector<int> sounds,
                     std::function<void()> callback);

    void Start() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    engine::Routine Strike();
};

}  // namespace game
