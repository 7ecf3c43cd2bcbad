#pragma once
// The animation state machine of one object. It plays the states of an
// AnimatorController on each layer, moves between them when its parameters
// meet a transition's conditions, shows the current clip's sprite frames on the
// object's SpriteRenderer (on the object or a child) and calls the methods that
// components registered by name when a clip passes one of its events.
//
// The AnimationService advances every active animator once per frame, in the
// animation phase; a frame step is this animator's clock (scaled or unscaled
// time) times its speed times the state's speed. Per layer and frame: the
// transitions whose conditions hold are taken (several in a row, so hub states
// pass straight through), then the state's time advances and the events it
// passed fire, each exactly once per pass and in time order.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/anim/animator_controller.hpp"
#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace engine {

enum class AnimatorUpdateMode {
    Normal,        // scaled time: stands still while the time scale is 0
    UnscaledTime,  // runs on while the time scale freezes the rest of the game
};

using AnimEventHandler = std::function<void(const AnimEventArg&)>;

class Animator : public Component {
public:
    // Play's default time: keep playing when the state is already current, else start it.
    static constexpr float kKeepTime = -std::numeric_limits<float>::infinity();

    // Controllers. Switching keeps the values of parameters that the new
    // controller declares with the same name and type, and starts every layer in
    // its default state.
    bool LoadController(const std::string& path);
    void SetController(std::shared_ptr<const AnimatorController> controller);
    const AnimatorController* Controller() const { return controller_.get(); }
    // The controller itself, to share it with another animator.
    std::shared_ptr<const AnimatorController> SharedController() const { return controller_; }

    // Parameters. An unknown name or a type mismatch is logged once and ignored;
    // getters then answer 0 / false.
    void SetInteger(std::string_view name, int value);
    void SetFloat(std::string_view name, float value);
    void SetBool(std::string_view name, bool value);
    int GetInteger(std::string_view name) const;
    float GetFloat(std::string_view name) const;
    bool GetBool(std::string_view name) const;
    bool HasParameter(std::string_view name) const;
    // For observers such as a network mirror: every parameter with its value, and
    // a counter raised on every change of a value.
    const std::vector<AnimatorParameter>& Parameters() const { return parameters_; }
    uint64_t ParametersVersion() const { return parametersVersion_; }

    // Plays `state` on `layer` (-1: the first layer that has it) from
    // `normalisedTime` (0 start, 1 end of the first pass; a non-looping state
    // started at 1 holds its last frame). The pose is shown at once.
    void Play(std::string_view state, int layer = -1, float normalisedTime = kKeepTime);

    int LayerCount() const { return static_cast<int>(layers_.size()); }
    int LayerIndex(std::string_view name) const;  // -1 when unknown
    // Empty when the layer does not exist.
    const std::string& CurrentStateName(int layer = 0) const;
    bool IsInState(std::string_view state, int layer = 0) const;
    // Passes played in the current state: 0.5 halfway through the first, 1 at
    // its end, 2.25 a quarter into the third of a loop. It goes on counting past
    // the end of a non-looping state, which holds its last frame. A state
    // without a clip reads 1.
    float NormalisedTime(int layer = 0) const;
    float CurrentStateLength(int layer = 0) const;  // seconds of one pass; 0 without a clip

    // 0 freezes everything: time, events and transitions; negative counts as 0.
    float Speed() const { return speed_; }
    void SetSpeed(float speed);
    AnimatorUpdateMode UpdateMode() const { return updateMode_; }
    void SetUpdateMode(AnimatorUpdateMode mode) { updateMode_ = mode; }

    // Clip events. `owner`, when given, scopes the handler: it is dropped once
    // that component is destroyed, and registering the same name for the same
    // owner again replaces the earlier handler. Every handler registered for a
    // name is called, in registration order.
    void RegisterEvent(const std::string& name, AnimEventHandler handler,
                       const Component* owner = nullptr);
    void UnregisterEvents(const Component* owner);

    // The renderer that shows the frames; by default the first SpriteRenderer on
    // this object or below it, looked up when the animator becomes active.
    void SetSpriteRenderer(SpriteRenderer* renderer);

    // Advances by `seconds` of this animator's clock (the service passes scaled
    // or unscaled frame time according to the update mode).
    void Advance(float seconds);
    // Freezes the animation for the next `frames` frames (a blow's hit-stop),
    // counted in frames so that a fixed-step run stays repeatable; a longer hold
    // already running is kept.
    void HoldFrames(int frames);
    int HeldFrames() const { return heldFrames_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    struct LayerRuntime {
        int state = -1;        // -1 on a layer without states
        double time = 0;       // seconds since the state started (times its speed)
        bool fresh = true;     // the next step includes its starting point for events
        uint32_t entries = 0;  // raised on every state entry
    };
    struct Handler {
        const Component* owner;
        LifeHandle ownerLife;
        AnimEventHandler fn;
    };

    const AnimatorState* StateOf(int layer) const;
    const AnimationClip* ClipOf(int layer) const;
    void Enter(int layer, int state, double normalisedTime);
    void TakeTransitions(int layer);
    const AnimatorTransition* FindTransition(int layer) const;
    bool Holds(const AnimatorTransition& t, int layer) const;
    void AdvanceLayer(int layer, double step);
    void FireEvents(int layer, double from, double to, bool fresh);
    void Dispatch(const ClipEvent& event);
    void ApplyPose(bool force);
    SpriteRenderer* Renderer();

    AnimatorParameter* FindParameter(std::string_view name, AnimatorParameterType type);
    const AnimatorParameter* FindParameter(std::string_view name, AnimatorParameterType type) const;
    void WarnOnce(const std::string& key, const std::string& text) const;

    std::shared_ptr<const AnimatorController> controller_;
    std::vector<AnimatorParameter> parameters_;
    uint64_t parametersVersion_ = 0;
    std::vector<LayerRuntime> layers_;
    uint32_t controllerChanges_ = 0;
    float speed_ = 1;
    int heldFrames_ = 0;
    AnimatorUpdateMode updateMode_ = AnimatorUpdateMode::Normal;

    std::unordered_map<std::string, std::vector<Handler>> handlers_;
    mutable std::vector<std::string> warned_;

    Ref<SpriteRenderer> renderer_;
    bool rendererChosen_ = false;               // set by SetSpriteRenderer: no automatic lookup
    const std::string* shownSprite_ = nullptr;  // points into the controller's clips
    Vec2 shownOffset_{};
};

}  // namespace engine
