#pragma once
// A dust puff dropped by a moving fighter: it shows for its lifetime each time it
// is activated, then deactivates itself so the fighter can drop it again.
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"

namespace game {

class DustEffect : public engine::Component {
public:
    float lifetime = 0.3f;

    void OnEnable() override {
        Invoke("Deactivate", lifetime, [this] { object().SetActive(false); });
    }
};

}  // namespace game
