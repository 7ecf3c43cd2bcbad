/*
 * Filters the contacts that physics reports for the area and passes matching ones to the callback.
 * CheckCache decides whether the enter notice or the first stay notice reports true; exits report
 * false in both modes.
 */
#include "game/fighter/triggers.hpp"

#include "engine/physics/collider.hpp"

namespace game {

void Triggers::SetTrigger(const std::string& tag, int layer, std::function<void(bool)> callBack,
                          bool checkCache) {
    TAG = tag;
    Layer = layer;
    CallBack = std::move(callBack);
    CheckCache = checkCache;
}

void Triggers::ClearTrigger() {
    CallBack = nullptr;
    TAG.clear();
}

bool Triggers::Matches(const engine::Object& other) const {
    if (!CallBack) return false;
    // One matching filter is enough; with both filters unset nothing matches.
    return (!TAG.empty() && other.CompareTag(TAG)) || (Layer != -1 && other.layer == Layer);
}

void Triggers::Report(engine::Object& other, bool entered) {
    obj = &other;
    // The callback may disarm or re-arm this area, so it runs from a copy.
    auto callBack = CallBack;
    callBack(entered);
}

void Triggers::OnTriggerEnter(engine::Collider& other) {
    if (CheckCache || !Matches(other.object())) return;
    Report(other.object(), true);
}

void Triggers::OnTriggerStay(engine::Collider& other) {
    if (!CheckCache || !Matches(other.object())) return;
    // Cleared before the callback runs, so a callback that re-arms with checkCache true keeps its
    // new setting.
    CheckCache = false;
    Report(other.object(), true);
}

void Triggers::OnTriggerExit(engine::Collider& other) {
    if (!Matches(other.object())) return;
    Report(other.object(), false);
}

}  // namespace game
