/*
 * Connects a component to the world of its object. Enabling and disabling go to the world itself,
 * while coroutines and delayed calls go to its scheduler with this component as their owner, which
 * is how they can later be stopped or cancelled together.
 */
#include "engine/core/component.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scheduler.hpp"
#include "engine/core/world.hpp"

namespace engine {

Component::~Component() {
    life_->alive = false;
}

Transform& Component::transform() const {
    return object_->transform();
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    // Stored before the early return, so a change made while the object is inactive is still
    // remembered.
    enabled_ = enabled;
    if (!object_ || !object_->ActiveInHierarchy()) return;
    if (enabled)
        object_->world().Activate(*this);
    else
        object_->world().Deactivate(*this);
}

RoutineHandle Component::StartCoroutine(Routine routine) {
    if (!IsActiveAndEnabled()) {
        Log::Warn("routine not started: a component of '{}' is inactive",
                  object_ ? object_->name : std::string("?"));
        return {};
    }
    return object_->world().scheduler().Start(std::move(routine), this);
}

void Component::StopCoroutine(RoutineHandle& handle) {
    if (object_ && handle.Id()) object_->world().scheduler().Stop(handle.Id());
    // Reset in any case, so stopping the same handle twice does nothing more.
    handle.Reset();
}

void Component::StopAllCoroutines() {
    if (object_) object_->world().scheduler().StopAll(this);
}

void Component::Invoke(const std::string& name, float seconds, std::function<void()> fn) {
    // Unlike the cancelling methods, this needs the component to be attached to an object already.
    World& w = object_->world();
    w.scheduler().Invoke(this, name, w.Now() + seconds, 0, std::move(fn));
}

void Component::InvokeRepeating(const std::string& name, float seconds, float repeatRate,
                                std::function<void()> fn) {
    World& w = object_->world();
    // Invoke passes 0 for a call that happens once, so a rate of zero or less becomes 0.0001 s to
    // keep it repeating.
    w.scheduler().Invoke(this, name, w.Now() + seconds, repeatRate > 0 ? repeatRate : 0.0001,
                         std::move(fn));
}

void Component::CancelInvoke(const std::string& name) {
    if (object_) object_->world().scheduler().CancelInvoke(this, name);
}

void Component::CancelInvoke() {
    if (object_) object_->world().scheduler().CancelInvokes(this);
}

bool Component::IsInvoking(const std::string& name) const {
    return object_ && object_->world().scheduler().IsInvoking(this, name);
}

}  // namespace engine
