#pragma once
// Pictures by name, decoded on first use and kept for the world's life.
//
//   "Sheet/Frame"  a frame of the sprite sheet assets/sprites/Sheet.json (the
//                  sheet's picture is assets/sprites/Sheet.png unless the JSON
//                  names another one in "image");
//   "Name"         the whole of assets/sprites/Name.png, when no sheet has it.
//
// A sheet file:
//   { "image": "Sheet.png",
//     "frames": { "Idle_0": {"x": 0, "y": 0, "w": 64, "h": 64},
//                 "Panel":  {"x": 64, "y": 0, "w": 32, "h": 32, "border": [8, 8, 8, 8]} } }
// x, y, w, h are pixels from the picture's top-left corner; "border" (left,
// bottom, right, top, pixels) marks the edges a sliced image keeps unstretched.
// Pictures live on the CPU side so that hit tests can read their alpha and
// headless tests can use them; a presenter uploads them as textures.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/math.hpp"
#include "engine/core/world.hpp"

struct SDL_Surface;

namespace engine {

// One decoded picture file (always 32-bit ARGB).
class PictureSheet {
public:
    PictureSheet(std::string name, SDL_Surface* surface);  // takes the surface
    ~PictureSheet();
    PictureSheet(const PictureSheet&) = delete;
    PictureSheet& operator=(const PictureSheet&) = delete;

    const std::string& Name() const { return name_; }
    SDL_Surface* Surface() const { return surface_; }
    // Unique per decoded sheet, so texture caches notice a replaced picture.
    uint64_t Id() const { return id_; }
    int Width() const;
    int Height() const;

private:
    std::string name_;
    SDL_Surface* surface_;
    uint64_t id_;
};

struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
};

struct Picture {
    std::shared_ptr<PictureSheet> sheet;
    PictureRect rect;      // within the sheet, pixels from its top-left corner
    float border[4] = {};  // left, bottom, right, top in pixels (sliced images)

    bool HasBorder() const { return border[0] + border[1] + border[2] + border[3] > 0; }
    // Alpha 0..1 at a point given in 0..1 of the picture, (0, 0) its bottom-left;
    // 0 outside the picture.
    float AlphaAt(Vec2 normalized) const;
};

class PictureLibrary : public Service {
public:
    explicit PictureLibrary(World& world);
    static PictureLibrary& Of(World& world) { return world.Get<PictureLibrary>(); }

    // nullptr when the picture does not exist (logged once per name).
    const Picture* Find(std::string_view name);
    bool Exists(std::string_view name) { return Find(name) != nullptr; }

    // Pointers stay valid until the name is removed.
    // Registers a picture under a name, replacing any earlier one: decoded from
    // PNG or JPEG bytes (avatars from the device cache), or from a surface (copied).
    bool AddFromBytes(const std::string& name, const void* bytes, size_t size);
    bool AddSurface(const std::string& name, SDL_Surface* surface);
    void Remove(const std::string& name);

    // Largest picture side accepted; bigger files are refused as bad data.
    static constexpr int kMaxSide = 8192;

private:
    std::shared_ptr<PictureSheet> LoadSheetPicture(const std::string& sheet,
                                                   const std::string& file);
    std::optional<Picture> LoadFrame(const std::string& sheet, const std::string& frame);
    std::optional<Picture> LoadWhole(const std::string& name);
    void ReadSheet(const std::string& sheet);
    void LogMissingOnce(std::string_view name, std::string_view why);

    // Every name looked up so far; an empty optional marks a known miss.
    std::unordered_map<std::string, std::optional<Picture>> pictures_;
    std::unordered_set<std::string> sheetsRead_;
    std::unordered_set<std::string> reported_;
};

// The same picture in its sheet's alternate palette: "Sheet/Frame" is
// "SheetAlt/Frame" (a sheet the picture scripts write beside the first, with the
// same frames in other colours).
std::string AlternatePaletteOf(std::string_view name);

// Decodes PNG or JPEG bytes into a 32-bit ARGB surface; nullptr when they are not
// a picture or the picture is larger than PictureLibrary::kMaxSide.
SDL_Surface* DecodePicture(const void* bytes, size_t size);

}  // namespace engine
