/*
 * Converts between world points and screen pixels for a camera that looks straight along +z.
 * PixelsPerUnit gives the scale at a depth; one conversion multiplies by it and the other divides,
 * so they undo each other on the same plane.
 */
#include "engine/render/camera.hpp"

#include <cmath>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"

namespace engine {
namespace {
// The clamp keeps the tangent finite and above zero: 60 degrees gives tan 30, about 0.577, while 0
// counts as 1 degree and 180 as 179.
float TanHalfFov(float fieldOfView) {
    float fov = mathf::Clamp(fieldOfView, 1.f, 179.f);
    return std::tan(fov * 0.5f * mathf::kDeg2Rad);
}
}  // namespace

Camera* Camera::Main(World& world) {
    Camera* first = nullptr;
    for (Camera* c : world.FindObjectsOfType<Camera>()) {
        if (!c->IsActiveAndEnabled()) continue;
        if (c->object().CompareTag("MainCamera")) return c;
        if (!first) first = c;
    }
    return first;
}

float Camera::PixelsPerUnit(float distance, Vec2 screenSize) const {
    // At or behind the eye the scale is 0, which ScreenToWorldPoint answers with the point on the
    // view axis instead of dividing by it.
    if (distance <= 1e-6f) return 0;
    return screenSize.y * 0.5f / (distance * TanHalfFov(fieldOfView));
}

std::optional<Vec2> Camera::WorldToScreenPoint(Vec3 world, Vec2 screenSize) const {
    Vec3 eye = transform().Position();
    float distance = world.z - eye.z;
    if (distance < nearClip) return std::nullopt;
    float k = PixelsPerUnit(distance, screenSize);
    return Vec2{screenSize.x * 0.5f + (world.x - eye.x) * k,
                screenSize.y * 0.5f - (world.y - eye.y) * k};
}

Vec3 Camera::ScreenToWorldPoint(Vec2 screen, float worldZ, Vec2 screenSize) const {
    Vec3 eye = transform().Position();
    float k = PixelsPerUnit(worldZ - eye.z, screenSize);
    if (k <= 0) return {eye.x, eye.y, worldZ};
    return {eye.x + (screen.x - screenSize.x * 0.5f) / k,
            eye.y - (screen.y - screenSize.y * 0.5f) / k, worldZ};
}

Vec2 Camera::HalfExtentsAt(float worldZ, Vec2 screenSize) const {
    float distance = worldZ - transform().Position().z;
    float halfHeight = std::max(distance, 0.f) * TanHalfFov(fieldOfView);
    float aspect = screenSize.y > 0 ? screenSize.x / screenSize.y : 1.f;
    return {halfHeight * aspect, halfHeight};
}

}  // namespace engine
