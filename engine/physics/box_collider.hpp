#pragma once
// A box collider: `size` wide and high at `offset` from its object, both in the
// object's own units (the transform's scale applies).
#include "engine/physics/collider.hpp"

namespace engine {

class BoxCollider : public Collider {
public:
    Vec2 size{1, 1};

    LocalBox Shape() const override { return {offset, size}; }
};

}  // namespace engine
