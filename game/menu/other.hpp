#pragma once
// A general-purpose helper for buttons and animation events: removes its
// object, or shows or hides it or its parent.
#include "engine/core/component.hpp"

namespace game {

class Other : public engine::Component {
public:
    void DestroyObject();
    void SetActive(bool Active);
    void SetParentActive(bool Active);
};

}  // namespace game
