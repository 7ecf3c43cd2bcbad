/*
 * Plays the layered states of a controller on one object: parameters decide the transitions, time
 * moves each layer's state on and fires its clip events, and the resulting pose goes to a sprite
 * renderer. AnimationService calls Advance in the animation phase; that runs AdvanceLayer layer by
 * layer, transitions before time and events, and ends in ApplyPose. Event handlers may call Play,
 * SetController or SetSpeed in the middle of a step, so the running loops compare the entry and
 * controller counters after each event to learn whether their state is gone.
 */
#include "engine/anim/animator.hpp"

#include <algorithm>
#include <cmath>

#include "engine/anim/animation_service.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"

namespace engine {
namespace {
// Normalised times are compared with this slack, so that an event at 0.5 of a
// 0.4 s clip fires on the 12th frame of 1/60 s whichever way the float sum rounds.
constexpr double kTimeTolerance = 1e-6;
// Hub states are passed through in one frame; the cap stops two states whose
// transitions both hold from ping-ponging forever.
constexpr int kMaxTransitionsPerFrame = 8;
// A stall of many passes of a short loop replays at most this many of them.
constexpr double kMaxPassesPerStep = 64;

const char* TypeName(AnimatorParameterType type) {
    switch (type) {
        case AnimatorParameterType::Int:
            return "int";
        case AnimatorParameterType::Float:
            return "float";
        case AnimatorParameterType::Bool:
            return "bool";
    }
    return "?";
}

// NaN is unequal to itself, so a plain comparison would count each repeated NaN as a change and
// raise the parameters' version.
bool SameFloat(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}
}  // namespace

// --- controller

bool Animator::LoadController(const std::string& path) {
    auto controller = AnimatorController::Load(path);
    // A failed load leaves the present controller playing.
    if (!controller) return false;
    SetController(std::move(controller));
    return true;
}

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    // The old values are set aside before the list is replaced, so that those with a counterpart
    // in the new controller can be carried over.
    std::vector<AnimatorParameter> previous = std::move(parameters_);
    controller_ = std::move(controller);
    ++controllerChanges_;
    ++parametersVersion_;
    parameters_.clear();
    layers_.clear();
    shownSprite_ = nullptr;  // it pointed into the previous controller
    if (!controller_) return;

    parameters_ = controller_->parameters;
    // A value survives only if both name and type match: an Int set to 3 stays 3 when the new
    // controller has an Int of that name, while a Float of that name starts from the controller's
    // own value.
    for (AnimatorParameter& p : parameters_)
        for (const AnimatorParameter& old : previous)
            if (old.name == p.name && old.type == p.type) p = old;
    layers_.resize(controller_->layers.size());
    for (int i = 0; i < LayerCount(); ++i) {
        const AnimatorLayer& layer = controller_->layers[static_cast<size_t>(i)];
        if (!layer.states.empty()) Enter(i, layer.defaultState, 0);
    }
    ApplyPose(true);
}

// --- parameters

const AnimatorParameter* Animator::FindParameter(std::string_view name,
                                                 AnimatorParameterType type) const {
    // The first parameter of that name decides. A missing name or a wrong type gives null and a
    // single warning, which the setters turn into no change and the getters into 0 or false.
    for (const AnimatorParameter& p : parameters_) {
        if (p.name != name) continue;
        if (p.type == type) return &p;
        WarnOnce(fmt::format("type:{}", name),
                 fmt::format("animator of '{}': parameter '{}' is {}, not {}", object().name, name,
                             TypeName(p.type), TypeName(type)));
        return nullptr;
    }
    WarnOnce(fmt::format("param:{}", name),
             fmt::format("animator of '{}': no parameter '{}' in '{}'", object().name, name,
                         controller_ ? controller_->path : std::string("no controller")));
    return nullptr;
}

AnimatorParameter* Animator::FindParameter(std::string_view name, AnimatorParameterType type) {
    // as_const selects the const overload, without which this would call itself. Casting the const
    // away is valid because this object is not const here.
    return const_cast<AnimatorParameter*>(std::as_const(*this).FindParameter(name, type));
}

void Animator::SetInteger(std::string_view name, int value) {
    AnimatorParameter* p = FindParameter(name, AnimatorParameterType::Int);
    // Setting the value it already has leaves the version alone, so the version moves only on real
    // changes.
    if (!p || p->intValue == value) return;
    p->intValue = value;
    ++parametersVersion_;
}

void Animator::SetFloat(std::string_view name, float value) {
    AnimatorParameter* p = FindParameter(name, AnimatorParameterType::Float);
    if (!p || SameFloat(p->floatValue, value)) return;
    p->floatValue = value;
    ++parametersVersion_;
}

void Animator::SetBool(std::string_view name, bool value) {
    AnimatorParameter* p = FindParameter(name, AnimatorParameterType::Bool);
    if (!p || p->boolValue == value) return;
    p->boolValue = value;
    ++parametersVersion_;
}

int Animator::GetInteger(std::string_view name) const {
    const AnimatorParameter* p = FindParameter(name, AnimatorParameterType::Int);
    return p ? p->intValue : 0;
}

float Animator::GetFloat(std::string_view name) const {
    const AnimatorParameter* p = FindParameter(name, AnimatorParameterType::Float);
    return p ? p->floatValue : 0;
}

bool Animator::GetBool(std::string_view name) const {
    const AnimatorParameter* p = FindParameter(name, AnimatorParameterType::Bool);
    return p && p->boolValue;
}

bool Animator::HasParameter(std::string_view name) const {
    // Matches a name of any type and does not warn, so it can probe for optional parameters.
    return std::any_of(parameters_.begin(), parameters_.end(),
                       [&](const AnimatorParameter& p) { return p.name == name; });
}

void Animator::WarnOnce(const std::string& key, const std::string& text) const {
    // The key decides what counts as a repeat, not the text, so one problem met every frame is
    // logged once per animator.
    if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return;
    warned_.push_back(key);
    Log::Warn("{}", text);
}

// --- states

const AnimatorState* Animator::StateOf(int layer) const {
    // Null covers a missing controller, a layer out of range and a layer with no state; the
    // queries below rely on this instead of checking the layer themselves.
    if (!controller_ || layer < 0 || layer >= LayerCount()) return nullptr;
    int state = layers_[static_cast<size_t>(layer)].state;
    if (state < 0) return nullptr;
    return &controller_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(state)];
}

const AnimationClip* Animator::ClipOf(int layer) const {
    const AnimatorState* state = StateOf(layer);
    return state ? controller_->ClipOf(*state) : nullptr;
}

void Animator::Enter(int layer, int state, double normalisedTime) {
    LayerRuntime& rt = layers_[static_cast<size_t>(layer)];
    // The state is set first because ClipOf reads it.
    rt.state = state;
    const AnimationClip* clip = ClipOf(layer);
    // Time is kept in seconds, not normalised: 0.5 of a 0.4 s clip is stored as 0.2. Negative
    // starts become 0, and a state without a clip starts at 0.
    rt.time = clip ? std::max(normalisedTime, 0.0) * clip->length : 0;
    rt.fresh = true;
    // Counts re-entering the same state too, which lets FireEvents notice a handler that restarts
    // the state it is in.
    ++rt.entries;
}

void Animator::Play(std::string_view state, int layer, float normalisedTime) {
    if (!controller_) {
        WarnOnce("play", fmt::format("animator of '{}' has no controller; cannot play '{}'",
                                     object().name, state));
        return;
    }
    int target = -1;
    int found = -1;
    // A negative layer searches from layer 0 up and takes the first that has the state; otherwise
    // only the given layer is tried. A layer past the end skips the loop and ends in the warning
    // below.
    for (int i = layer < 0 ? 0 : layer; i < LayerCount() && found < 0; ++i) {
        found = controller_->layers[static_cast<size_t>(i)].FindState(state);
        target = i;
        if (layer >= 0) break;
    }
    if (found < 0) {
        WarnOnce(fmt::format("state:{}:{}", layer, state),
                 fmt::format("animation '{}' of '{}': no state '{}' on layer {}", controller_->path,
                             object().name, state, layer));
        return;
    }
    // With kKeepTime or NaN a state that is already playing goes on undisturbed, and another one
    // starts at 0. An explicit time always restarts, even in the same state.
    if (std::isnan(normalisedTime) || normalisedTime == kKeepTime) {
        if (layers_[static_cast<size_t>(target)].state == found) return;
        normalisedTime = 0;
    }
    Enter(target, found, normalisedTime);
    ApplyPose(true);
}

int Animator::LayerIndex(std::string_view name) const {
    for (int i = 0; i < LayerCount(); ++i)
        if (controller_->layers[static_cast<size_t>(i)].name == name) return i;
    return -1;
}

const std::string& Animator::CurrentStateName(int layer) const {
    static const std::string kNone;
    const AnimatorState* state = StateOf(layer);
    return state ? state->name : kNone;
}

bool Animator::IsInState(std::string_view state, int layer) const {
    const AnimatorState* s = StateOf(layer);
    return s && s->name == state;
}

float Animator::NormalisedTime(int layer) const {
    if (!StateOf(layer)) return 0;
    const AnimationClip* clip = ClipOf(layer);
    // A state without a clip counts as finished, so exit times up to 1 hold at once.
    if (!clip) return 1;
    // Not wrapped: 1 s into a looping 0.4 s clip gives 2.5. Callers that want the place within a
    // pass take off the whole passes.
    return static_cast<float>(layers_[static_cast<size_t>(layer)].time / clip->length);
}

float Animator::CurrentStateLength(int layer) const {
    const AnimationClip* clip = ClipOf(layer);
    return clip ? clip->length : 0;
}

void Animator::SetSpeed(float speed) {
    // Negative speeds and NaN both become 0, so time never runs backwards.
    speed_ = speed > 0 ? speed : 0;
}

// --- transitions

bool Animator::Holds(const AnimatorTransition& t, int layer) const {
    // A negative exit time means the transition has none and depends on its conditions alone.
    if (t.exitTime >= 0) {
        // For a loop at 2.75 an exit time of 0.5 is compared with 0.75, while one of 2 is compared
        // with 2.75 and so waits for two whole passes.
        double n = NormalisedTime(layer);
        // In a loop an exit time below 1 is a point within every pass.
        if (StateOf(layer)->loop && t.exitTime < 1) n -= std::floor(n + kTimeTolerance);
        if (n + kTimeTolerance < t.exitTime) return false;
    }
    // All conditions must hold; an empty list leaves the decision to the exit time. Their indices
    // fit parameters_ because SetController copies that list in the controller's order.
    for (const AnimatorCondition& c : t.conditions) {
        const AnimatorParameter& p = parameters_[static_cast<size_t>(c.parameter)];
        bool ok = false;
        switch (c.op) {
            case AnimatorCondition::Op::Equals:
                ok = p.intValue == c.intValue;
                break;
            case AnimatorCondition::Op::NotEquals:
                ok = p.intValue != c.intValue;
                break;
            case AnimatorCondition::Op::Greater:
                ok = p.type == AnimatorParameterType::Int ? p.intValue > c.intValue
                                                          : p.floatValue > c.floatValue;
                break;
            case AnimatorCondition::Op::Less:
                ok = p.type == AnimatorParameterType::Int ? p.intValue < c.intValue
                                                          : p.floatValue < c.floatValue;
                break;
            case AnimatorCondition::Op::IsTrue:
                ok = p.boolValue;
                break;
            case AnimatorCondition::Op::IsFalse:
                ok = !p.boolValue;
                break;
        }
        if (!ok) return false;
    }
    return true;
}

const AnimatorTransition* Animator::FindTransition(int layer) const {
    const AnimatorState* state = StateOf(layer);
    if (!state) return nullptr;
    const AnimatorLayer& def = controller_->layers[static_cast<size_t>(layer)];
    int current = layers_[static_cast<size_t>(layer)].state;
    // Any-state transitions go before the state's own, each list in its order. One that leads to
    // the current state is passed over unless toSelf is set, or it would restart the state for as
    // long as its conditions held.
    for (const AnimatorTransition& t : def.anyState)
        if ((t.toSelf || t.to != current) && Holds(t, layer)) return &t;
    for (const AnimatorTransition& t : state->transitions)
        if (Holds(t, layer)) return &t;
    return nullptr;
}

void Animator::TakeTransitions(int layer) {
    for (int hop = 0; hop < kMaxTransitionsPerFrame; ++hop) {
        const AnimatorTransition* t = FindTransition(layer);
        if (!t) return;
        // Taking a transition does not change the parameters, so the same values can carry a layer
        // through a hub and on to its target. Each hop starts at time 0, so an exit time is
        // measured anew in the entered state.
        Enter(layer, t->to, 0);
    }
}

// --- time and events

void Animator::HoldFrames(int frames) {
    // Holds do not add up: asking for 3 frames while 5 are left keeps 5.
    heldFrames_ = std::max(heldFrames_, frames);
}

void Animator::Advance(float seconds) {
    if (!controller_) return;
    // A held frame stops everything: no transitions, no events and no new pose.
    if (heldFrames_ > 0) {
        --heldFrames_;
        return;
    }
    const double step = static_cast<double>(seconds) * speed_;
    // With a zero step, from paused time or a speed of 0, transitions wait as well; only the pose
    // is looked at again.
    if (step > 0) {
        // Event handlers may replace the controller; keep this one alive meanwhile.
        std::shared_ptr<const AnimatorController> keep = controller_;
        const uint32_t changes = controllerChanges_;
        for (int i = 0; i < LayerCount(); ++i) {
            AdvanceLayer(i, step);
            // After a controller change the remaining layers belong to the new controller, which
            // must not get the rest of this step. A speed of 0 or a disabled animator also ends it
            // for the higher layers.
            if (changes != controllerChanges_ || speed_ <= 0 || !IsActiveAndEnabled()) break;
        }
    }
    ApplyPose(false);
}

void Animator::AdvanceLayer(int layer, double step) {
    // Must come before the state is read, so that the step goes to the state just entered.
    TakeTransitions(layer);
    const AnimatorState* state = StateOf(layer);
    if (!state) return;
    const double s = step * state->speed;
    // A state with speed 0 stays fresh, so an event at its very start is still due once time
    // moves.
    if (s <= 0) return;
    LayerRuntime& rt = layers_[static_cast<size_t>(layer)];
    const double from = rt.time;
    const bool fresh = rt.fresh;
    // Cleared before any event fires: a handler that enters a state sets it again, and clearing it
    // later would lose that state's first event.
    rt.fresh = false;
    rt.time = from + s;
    const AnimationClip* clip = controller_->ClipOf(*state);
    if (clip && !clip->events.empty()) FireEvents(layer, from, from + s, fresh);
}

// Fires the events between `from` and `to` (seconds into the state): after
// `from` (or at it, on the first step of a state) and up to `to`. A handler may
// leave the state, replace the controller or disable the animator: the rest of
// the step is then dropped. One that sets the speed to 0 stops time at its event
// (events at that same moment still fire), as clips pause themselves that way.
void Animator::FireEvents(int layer, double from, double to, bool fresh) {
    const AnimatorState& state = *StateOf(layer);
    const AnimationClip& clip = *controller_->ClipOf(state);
    // Event times are counted in passes. In a looping 0.4 s clip a step from 0.35 s to 0.45 s runs
    // from 0.875 to 1.125: an event at 0.95 fires in pass 0 and one at 0.1 fires as 1.1 in pass 1,
    // while one at 0.5 fires in neither.
    const double a = from / clip.length;
    const double b = to / clip.length;
    // A state that does not loop has only pass 0, so its events do not repeat although its time
    // runs on past the clip's end.
    double firstPass = state.loop ? std::floor(a) : 0;
    const double lastPass = state.loop ? std::floor(b + kTimeTolerance) : 0;
    // The oldest passes are the ones dropped: a step from pass 0 to pass 1000 starts at 936.
    firstPass = std::max(firstPass, lastPass - kMaxPassesPerStep);

    const uint32_t entries = layers_[static_cast<size_t>(layer)].entries;
    const uint32_t changes = controllerChanges_;
    double frozenAt = -1;
    for (double pass = firstPass; pass <= lastPass; ++pass) {
        for (const ClipEvent& event : clip.events) {
            const double at = pass + event.at;
            // An event exactly at the end of the last step fired then, so it is left out now; on a
            // fresh state nothing has fired yet and it counts.
            if (fresh ? at < a - kTimeTolerance : at <= a + kTimeTolerance) continue;
            // Stopping here relies on the events being sorted by their time.
            if (at > b + kTimeTolerance) break;
            if (frozenAt >= 0 && at > frozenAt + kTimeTolerance) break;
            // Sets the clock to the event's moment, so a handler that asks for the time sees that
            // and not the end of the step.
            layers_[static_cast<size_t>(layer)].time = at * clip.length;
            Dispatch(event);
            if (changes != controllerChanges_) return;
            // The handler entered a state, so the time now belongs to that entry and the write at
            // the end must not replace it.
            if (layers_[static_cast<size_t>(layer)].entries != entries) return;
            if (!IsActiveAndEnabled()) return;
            if (speed_ <= 0 && frozenAt < 0) frozenAt = at;
        }
    }
    layers_[static_cast<size_t>(layer)].time = frozenAt >= 0 ? frozenAt * clip.length : to;
}

void Animator::Dispatch(const ClipEvent& event) {
    bool called = false;
    // Handlers may register or drop handlers; look the list up again each time.
    for (size_t i = 0;; ++i) {
        auto it = handlers_.find(event.function);
        if (it == handlers_.end() || i >= it->second.size()) break;
        const Handler& h = it->second[i];
        // Handlers of dead owners are passed over; if no others are left, the event counts as
        // unhandled and is warned about.
        if (h.ownerLife && !h.ownerLife->alive) continue;
        // Called through a copy, because the handler may unregister itself and so destroy the
        // stored one while it runs.
        AnimEventHandler fn = h.fn;
        called = true;
        World::Guard("animation event", [&] { fn(event.arg); });
    }
    if (!called)
        WarnOnce("event:" + event.function,
                 fmt::format("animation '{}' of '{}': no component handles event '{}'",
                             controller_->path, object().name, event.function));
}

void Animator::RegisterEvent(const std::string& name, AnimEventHandler handler,
                             const Component* owner) {
    std::vector<Handler>& list = handlers_[name];
    // Each owner has one handler per event, so registering again replaces it. Handlers without an
    // owner share the null owner and replace one another too.
    std::erase_if(list, [&](const Handler& h) {
        return h.owner == owner || (h.ownerLife && !h.ownerLife->alive);
    });
    // The owner's life token lets Dispatch see that the owner is gone without following its
    // pointer.
    list.push_back({owner, owner ? owner->Life() : nullptr, std::move(handler)});
}

void Animator::UnregisterEvents(const Component* owner) {
    for (auto& [name, list] : handlers_)
        std::erase_if(list, [&](const Handler& h) { return h.owner == owner; });
}

// --- pose

void Animator::SetSpriteRenderer(SpriteRenderer* renderer) {
    renderer_ = renderer;
    // Passing null gives up the explicit choice and returns to the search in Renderer.
    rendererChosen_ = renderer != nullptr;
    ApplyPose(true);
}

SpriteRenderer* Animator::Renderer() {
    // An explicitly chosen renderer is never replaced by a search, even if the reference has
    // become empty.
    if (renderer_ || rendererChosen_) return renderer_.Get();
    renderer_ = object().GetComponentInChildren<SpriteRenderer>(/*includeInactive=*/true);
    return renderer_.Get();
}

// The top-most layer whose clip has frames picks the sprite; offsets of all
// layers add up. The renderer is written only when that pose changes, so a
// sprite set by hand stays until the animation moves on.
void Animator::ApplyPose(bool force) {
    if (!controller_) return;
    const std::string* sprite = nullptr;
    Vec2 offset{};
    for (int i = LayerCount() - 1; i >= 0; --i) {
        const AnimationClip* clip = ClipOf(i);
        if (!clip || (clip->frames.empty() && clip->offsets.empty())) continue;
        const LayerRuntime& rt = layers_[static_cast<size_t>(i)];
        // A clip that does not loop stays on its last key once its time has run past the end.
        double t = std::min(rt.time, static_cast<double>(clip->length));
        if (StateOf(i)->loop) {
            double n = rt.time / clip->length;
            // Within the tolerance below a whole pass the difference turns slightly negative,
            // hence the floor at 0. At 2.25 passes of a 0.4 s clip the key is looked up at 0.1 s.
            t = std::max(0.0, n - std::floor(n + kTimeTolerance)) * clip->length;
        }
        if (!sprite && !clip->frames.empty())
            sprite = &clip->frames[static_cast<size_t>(clip->FrameAt(t))].sprite;
        if (!clip->offsets.empty())
            offset = offset + clip->offsets[static_cast<size_t>(clip->OffsetAt(t))].offset;
    }
    // Compares addresses, not names: the strings live in the shared controller, so the same
    // address means the same key. SetController clears the pointer because the old strings may be
    // gone.
    const bool spriteChanged = sprite && (force || sprite != shownSprite_);
    const bool offsetChanged = force || offset != shownOffset_;
    if (!spriteChanged && !offsetChanged) return;
    if (sprite) shownSprite_ = sprite;
    shownOffset_ = offset;
    SpriteRenderer* r = Renderer();
    if (!r) return;
    if (spriteChanged) r->sprite = *sprite;
    if (offsetChanged) r->offset = offset;
}

// --- life

void Animator::OnEnable() {
    object().world().Get<AnimationService>().Add(*this);
    // Children added by a template builder exist by now; look again.
    if (!rendererChosen_) renderer_.Reset();
    // Forced, because the renderer found now may be a different one that has not yet received this
    // pose.
    ApplyPose(true);
}

void Animator::OnDisable() {
    // TryGet accepts a world that has no such service. An event handler may lead here during the
    // phase, which Remove allows for.
    if (auto* service = object().world().TryGet<AnimationService>()) service->Remove(*this);
}

}  // namespace engine
