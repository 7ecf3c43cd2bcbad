#pragma once
// A spawned effect (a hit spark, dust, a crack in the floor): it fades and grows
// over its lifetime and then destroys itself.
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"

namespace game {

class TimedEffect : public engine::Component {
public:
    float lifetime = 0.5f;
    float fadeFrom = 0.5f;  // share of the lifetime after which it starts to fade
    float grow = 1;         // scale reached at the end of its life

    void Start() override;
    void Update() override;

private:
    double bornAt_ = 0;
    engine::Vec3 baseScale_{1, 1, 1};
    float baseAlpha_ = 1;
};

// Registers the template "Effects/<name>", built from the entry of that name in
// assets/Effects/effects.json. The fighter core's effects are registered already;
// move sets add theirs with this.
bool RegisterEffectTemplate(const std::string& name);

}  // namespace game
