#pragma once
// The data of one animated template: its parameters, clips and, per layer, the
// states and the transitions between them. Loaded from a JSON file below
// assets/ (the format is described in assets/anim/README.md) and shared,
// immutable, by every animator that plays it.
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/animation_clip.hpp"

namespace engine {

enum class AnimatorParameterType { Int, Float, Bool };

// A parameter with its value (in a controller: its default).
struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Int;
    int intValue = 0;
    float floatValue = 0;
    bool boolValue = false;
};

struct AnimatorCondition {
    enum class Op { Equals, NotEquals, Greater, Less, IsTrue, IsFalse };
    int parameter = 0;  // index into AnimatorController::parameters
    Op op = Op::Equals;
    int intValue = 0;
    float floatValue = 0;
};

struct AnimatorTransition {
    int to = 0;                                 // state index within the layer
    std::vector<AnimatorCondition> conditions;  // all must hold
    // Normalised time the source state must have reached; negative: none.
    float exitTime = -1;
    // An any-state transition skips its own destination unless this is set.
    bool toSelf = false;
};

struct AnimatorState {
    std::string name;
    int clip = -1;  // index into AnimatorController::clips; -1: no clip (a hub)
    float speed = 1;
    bool loop = false;
    std::vector<AnimatorTransition> transitions;
};

struct AnimatorLayer {
    std::string name;
    int defaultState = 0;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> anyState;  // tried before the current state's own

    int FindState(std::string_view name) const;
};

class AnimatorController {
public:
    std::string path;  // where it was loaded from, for log lines
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimationClip> clips;
    std::vector<AnimatorLayer> layers;

    int FindParameter(std::string_view name) const;
    const AnimationClip* ClipOf(const AnimatorState& state) const {
        return state.clip >= 0 ? &clips[static_cast<size_t>(state.clip)] : nullptr;
    }

    // Builds a controller from its JSON document. Bad entries are logged and
    // skipped; nullptr when nothing playable is left (no layer with a state).
    static std::shared_ptr<const AnimatorController> Parse(const nlohmann::json& doc,
                                                           const std::string& path);
    // Reads and parses an asset; the result is kept per thread, so every
    // animator of a template shares one copy.
    static std::shared_ptr<const AnimatorController> Load(const std::string& path);
};

}  // namespace engine
