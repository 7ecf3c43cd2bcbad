/*
 * Messages hold a layout value followed by the bare parameter values in the animator's own order.
 * ReadState checks the layout, parses into a scratch list and marks in pending_ what changed;
 * Update later hands the marked values to the animator through Apply. received_ and pending_ run
 * in parallel by index, and resync_ makes the next message count as changed throughout. Awake has
 * to run first, since it finds the animator and signs the mirror up with the network view.
 */
#include "game/fighter/animation_mirror.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/net/network_object.hpp"

namespace game {

using engine::AnimatorParameter;
using engine::AnimatorParameterType;

namespace {

// The type of `a` picks the member to compare. Floats are compared exactly, which works because
// ReadValues has already refused NaN, a value that would differ from itself at each message.
bool SameValue(const AnimatorParameter& a, const AnimatorParameter& b) {
    switch (a.type) {
        case AnimatorParameterType::Int:
            return a.intValue == b.intValue;
        case AnimatorParameterType::Float:
            return a.floatValue == b.floatValue;
        case AnimatorParameterType::Bool:
            return a.boolValue == b.boolValue;
    }
    return false;
}

}  // namespace

void AnimationMirror::Awake() {
    anim_ = object().GetComponent<engine::Animator>();
    view_ = object().GetComponent<engine::net::NetworkObject>();
    if (view_) view_->Observe(*this);
}

bool AnimationMirror::IsMine() const {
    return view_ && view_->IsMine();
}

// Lifts both kinds of block at once. Apply drops the pending mark of a blocked value, so without
// the resync a value the owner leaves unchanged would stay missing on the copy.
void AnimationMirror::UnblockAnimation() {
    BlockAnimationName.clear();
    blockAll_ = false;
    // What was held back comes with the next message.
    resync_ = true;
}

uint16_t AnimationMirror::Layout() {
    const engine::AnimatorController* controller = anim_ ? anim_->Controller() : nullptr;
    // The hash is kept per controller pointer, so it relies on a controller's parameter list
    // staying as it is while in use.
    if (controller == layoutOf_) return layout_;
    uint32_t h = 2166136261u;  // FNV-1a over names and types
    auto mix = [&h](unsigned char c) { h = (h ^ c) * 16777619u; };
    if (controller)
        for (const AnimatorParameter& p : controller->parameters) {
            for (char c : p.name)
                mix(static_cast<unsigned char>(c));
            // The type byte also ends each name. Order counts too: the same two int names swapped
            // give another hash, as they must, because values are matched by position.
            mix(static_cast<unsigned char>(p.type));
        }
    layoutOf_ = controller;
    // Folds the upper half into the lower, so both halves of the hash count in the 16 bits kept.
    layout_ = static_cast<uint16_t>(h ^ (h >> 16));
    return layout_;
}

// Frozen, or without an animator, the owner sends an empty segment: the copies
// keep what they have.
void AnimationMirror::WriteState(engine::net::StateWriter& writer) {
    if (FrozenAnimation || !anim_ || !anim_->Controller()) return;
    // The layout goes first so that a reader can refuse the message before it takes a value. With
    // 7 parameters a message has 8 entries, and the first parameter is at index 1.
    writer.Write(static_cast<int32_t>(Layout()));
    for (const AnimatorParameter& p : anim_->Parameters()) {
        switch (p.type) {
            case AnimatorParameterType::Int:
                writer.Write(static_cast<int32_t>(p.intValue));
                break;
            case AnimatorParameterType::Float:
                writer.Write(p.floatValue);
                break;
            case AnimatorParameterType::Bool:
                writer.Write(p.boolValue);
                break;
        }
    }
}

// Starts from the copy's own parameters, which supply the names, types and order, and overwrites
// their values. On false the list is half filled and has to be thrown away.
bool AnimationMirror::ReadValues(engine::net::StateReader& reader,
                                 std::vector<AnimatorParameter>& values) const {
    values = anim_->Parameters();
    for (AnimatorParameter& p : values) {
        bool ok = false;
        switch (p.type) {
            case AnimatorParameterType::Int:
                ok = reader.Read(p.intValue);
                break;
            case AnimatorParameterType::Float:
                ok = reader.Read(p.floatValue) && std::isfinite(p.floatValue);
                break;
            case AnimatorParameterType::Bool:
                ok = reader.Read(p.boolValue);
                break;
        }
        if (!ok) return false;
    }
    return true;
}

void AnimationMirror::ReadState(engine::net::StateReader& reader,
                                const engine::net::MessageInfo& info) {
    // Nothing from a frozen owner; a frozen copy only notes what it was told.
    if (reader.Remaining() == 0 || !anim_) return;
    int32_t layout = 0;
    if (!reader.Read(layout)) return;
    // Values carry no names, so another layout would put them into the wrong parameters. The
    // warning is logged once per mirror, not once per message.
    if (layout != Layout()) {
        if (!warnedLayout_)
            engine::Log::Warn("animation mirror of '{}': the owner's animator has other parameters",
                              object().name);
        warnedLayout_ = true;
        return;
    }
    std::vector<AnimatorParameter> values;
    // A message that is too short or has a wrong type leaves here, before received_, the marks or
    // the lock have been touched.
    if (!ReadValues(reader, values)) return;
    // Noted for a frozen copy as well, because OwnerInteger answers from it in either state.
    receivedSentAt_ = info.sentServerTime;
    if (FrozenAnimation) {
        received_ = std::move(values);
        receivedLayout_ = Layout();
        hasReceived_ = true;
        std::fill(pending_.begin(), pending_.end(), false);
        resync_ = true;
        return;
    }

    // The size test also guards the comparison below, which reads received_ at the same index.
    bool whole = resync_ || IsLockAnimation || !hasReceived_ || received_.size() != values.size();
    pending_.resize(values.size(), false);
    // Marks are added here and not cleared. If Speed changes to 3 in one message and the next
    // repeats 3 before a frame has run, the mark stays and the 3 is still applied.
    for (size_t i = 0; i < values.size(); ++i)
        if (whole || !SameValue(values[i], received_[i])) pending_[i] = true;
    received_ = std::move(values);
    receivedLayout_ = Layout();
    hasReceived_ = true;
    resync_ = false;
    IsLockAnimation = false;
}

std::optional<int> AnimationMirror::OwnerInteger(std::string_view name, double sentAfter) const {
    // The comparison is strict: a message sent at 10.0 gives nothing when asked with 10.0.
    if (!hasReceived_ || receivedSentAt_ <= sentAfter) return std::nullopt;
    for (const AnimatorParameter& p : received_)
        if (p.type == AnimatorParameterType::Int && p.name == name) return p.intValue;
    return std::nullopt;
}

void AnimationMirror::Update() {
    if (FrozenAnimation) {
        // The copy plays a pose of its own meanwhile; the owner's comes back whole.
        resync_ = true;
        return;
    }
    if (!hasReceived_ || IsLockAnimation || !anim_ || IsMine()) return;
    if (std::find(pending_.begin(), pending_.end(), true) == pending_.end()) return;
    // The animator switched to a set with other parameters since the message.
    if (receivedLayout_ != Layout()) {
        std::fill(pending_.begin(), pending_.end(), false);
        resync_ = true;
        return;
    }
    Apply();
}

void AnimationMirror::Apply() {
    for (size_t i = 0; i < received_.size(); ++i) {
        if (!pending_[i]) continue;
        // Cleared before the block check, so a blocked value is dropped here instead of being
        // tried again each frame.
        pending_[i] = false;
        const AnimatorParameter& p = received_[i];
        if (CheckAnimationBlock(p.name)) continue;
        switch (p.type) {
            case AnimatorParameterType::Int:
                anim_->SetInteger(p.name, p.intValue);
                break;
            case AnimatorParameterType::Float:
                anim_->SetFloat(p.name, p.floatValue);
                break;
            case AnimatorParameterType::Bool:
                anim_->SetBool(p.name, p.boolValue);
                break;
        }
    }
}

}  // namespace game
