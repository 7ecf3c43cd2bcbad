#pragma once
// A spawned effect (a hit spark, dust, a crack in the floor): it fades and grows
// over its lifetime and then destroys itself. The look of every effect template
// (its picture, frames, blend and lifetime) is read here from its entry of an
// effect file in assets/Effects/.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/object.hpp"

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

// Steps the picture of its object through `frames`: `fps` a second over and over,
// or (with no fps) once over `span` seconds of game time, holding the last.
class EffectFrames : public engine::Component {
public:
    std::vector<std::string> frames;
    float fps = 0;
    float span = 0;

    void Start() override;
    void Update() override;
    // The frame shown `age` seconds after the effect appeared.
    const std::string& FrameAt(double age) const;

private:
    double bornAt_ = 0;
};

// The look of an effect entry: "sprite" ("Sheet/Frame", or the first of
// "frames", played at "fps" or over the "lifetime"), "blend" ("add" for light),
// "size", "pivot", "color" (r, g, b, a), the sorting "layer" (default "Effects")
// and "order". An entry without a picture draws its placeholder "shape".
engine::SpriteRenderer& AddEffectPicture(engine::Object& o, const nlohmann::json& entry);
// "lifetime" seconds of game time, growing to "grow" and fading after "fadeFrom",
// or (with "fade" false) only removed at the end.
void AddEffectLifetime(engine::Object& o, const nlohmann::json& entry);

// Registers the template "Effects/<name>", built from the entry of that name in
// assets/Effects/effects.json. The fighter core's effects are registered already;
// move sets add theirs with this.
bool RegisterEffectTemplate(const std::string& name);

}  // namespace game
