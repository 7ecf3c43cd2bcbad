#pragma once
// A perspective camera for the 2D stage. It sits at a negative z and looks
// towards +z at the stage plane (z = 0), with a vertical field of view; moving
// it in z brings the stage nearer or further, which is how the fight camera zooms.
#include <cstdint>
#include <optional>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"

namespace engine {

class World;

class Camera : public Component {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClip = 0.3f;   // nothing nearer than this (in depth) is drawn
    float farClip = 1000;
    Color backgroundColor{0.11f, 0.12f, 0.16f, 1};
    bool clearBackground = true;
    int depth = 0;                       // cameras draw in rising depth
    uint32_t cullingMask = 0xFFFFFFFFu;  // bit n draws objects of layer n

    // The enabled camera tagged "MainCamera", else the first enabled one; nullptr without.
    static Camera* Main(World& world);

    // Pixels per world unit for something `distance` in front of the camera.
    float PixelsPerUnit(float distance, Vec2 screenSize) const;
    // Screen pixel (y down) of a world point; nullopt when it is not in front of the camera.
    std::optional<Vec2> WorldToScreenPoint(Vec3 world, Vec2 screenSize) const;
    // The world point on the plane z = worldZ seen at a screen pixel.
    Vec3 ScreenToWorldPoint(Vec2 screen, float worldZ, Vec2 screenSize) const;
    // Half the width and height of the view on the plane z = worldZ.
    Vec2 HalfExtentsAt(float worldZ, Vec2 screenSize) const;
    bool DrawsLayer(int layer) const {
        return layer >= 0 && layer < 32 && (cullingMask >> layer) & 1u;
    }
};

}  // namespace engine
