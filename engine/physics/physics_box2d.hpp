#pragma once
// The Box2D side of the physics service, shared by its source files (one per
// section: bodies, colliders, the step, queries). Nothing outside engine/physics
// includes it.
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/physics/physics.hpp"

namespace engine {

// Box2D needs polygons with an area; thinner boxes are thickened to this.
inline constexpr float kMinHalfSize = 0.005f;

inline b2Vec2 ToB2(Vec2 v) {
    return {v.x, v.y};
}
inline Vec2 ToVec2(const b2Vec2& v) {
    return {v.x, v.y};
}

inline bool Finite(Vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

inline Collider* ColliderOf(const b2Fixture* fixture) {
    return reinterpret_cast<Collider*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

inline uint64_t PairKey(uint32_t a, uint32_t b) {
    return (static_cast<uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
}

// Transforms written by the physics and read back through a parent may differ in
// the last bits; only a larger difference is a move made by code.
inline bool Moved(Vec2 now, float nowDegrees, Vec2 synced, float syncedDegrees) {
    auto differs = [](float a, float b) {
        return std::fabs(a - b) > 1e-5f * std::max(1.f, std::fabs(b));
    };
    return differs(now.x, synced.x) || differs(now.y, synced.y) ||
           differs(nowDegrees, syncedDegrees);
}

// Complete here, since the service's constructor and destructor build and free
// vectors of them.
struct Physics::Sensor {
    Collider* collider;
    Rigidbody* body;
    b2PolygonShape shape;  // in the body's frame
};

struct Physics::SensedBox {
    b2AABB aabb;
    const b2Shape* shape;
    b2Transform xf;
    Collider* collider;
    const Rigidbody* body;
};

}  // namespace engine
