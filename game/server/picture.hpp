#pragma once
// Pictures held by the session: a plain RGBA buffer (8 bits per channel, rows top
// to bottom) and a displayable part of one, until the renderer owns textures.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.hpp"

namespace engine {
class World;
}

namespace game {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    constexpr bool operator==(const Rgba&) const = default;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;  // row-major, width × height

    Picture() = default;
    Picture(int w, int h, Rgba fill = {}) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    Rgba& At(int x, int y) { return pixels[size_t(y) * width + x]; }
    const Rgba& At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// A rectangle of a picture with a pivot (0..1 within the rectangle).
struct SpritePicture {
    std::shared_ptr<const Picture> texture;
    PictureRect rect;
    engine::Vec2 pivot{0.5f, 0.5f};
};

// JPEG bytes of a picture; nullopt when it is empty or the encoder fails.
std::optional<std::vector<uint8_t>> EncodeJpeg(const Picture& picture, int quality = 90);

// Registers a picture under `name` in the world's picture library, for the UI
// to show; false when there is none or it is malformed.
bool RegisterPicture(engine::World& world, const std::string& name, const Picture* picture);

}  // namespace game
