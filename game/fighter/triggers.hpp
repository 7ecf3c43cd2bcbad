#pragma once
// A fighter's trigger area (the attack and dash area "Triggers", the feet area
// "TEnemy"), armed with a tag and/or layer filter and a callback. It reports
// matching colliders: true on enter (or, in stay-check mode, once from the stay
// notice, which also catches a collider already inside when armed), false on exit.
#include <functional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"

namespace engine {
class Collider;
}

namespace game {

class Triggers : public engine::Component {
public:
    std::function<void(bool)> CallBack;  // empty: disarmed
    engine::Ref<engine::Object> obj;     // the object of the last matching collider
    std::string TAG;                     // empty: no tag filter
    bool CheckCache = false;
    int Layer = -1;  // -1: no layer filter

    void SetTrigger(const std::string& tag, int layer, std::function<void(bool)> callBack,
                    bool checkCache);
    // Keeps the layer, so an area armed with a layer matches by it again once re-armed.
    void ClearTrigger();

    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerStay(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    bool Matches(const engine::Object& other) const;
    void Report(engine::Object& other, bool entered);
};

}  // namespace game
