/*
 * Turns picture names into decoded pixels, read from disk or handed in as bytes or surfaces. Find
 * looks first among the names already known, then reads the sheet named before the last slash,
 * then tries the name as a file of its own, and records a hit or a miss. Encoded bytes from either
 * source pass through DecodePicture, which checks the size in the header before SDL_image decodes
 * them. Each decoded surface belongs to one PictureSheet, shared by the frames cut from it.
 */
#include "engine/render/picture_library.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"

namespace engine {
namespace {
// Counting starts at 1, so 0 is not given to the first sheet; atomic, so sheets made on different
// threads get different ids.
std::atomic<uint64_t> gNextSheetId{1};

// Most significant byte first, as PNG and JPEG store numbers: 01 00 gives 256. The caller must
// have checked that the bytes exist.
uint32_t BigEndian(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Reads the picture size from a PNG or JPEG header without decoding, so a
// hostile file cannot make the decoder allocate gigabytes.
std::optional<std::pair<uint32_t, uint32_t>> HeaderSize(const unsigned char* p, size_t n) {
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 24 bytes reach the end of the height: 8 of signature, 8 of chunk length and type, 4 of
    // width, 4 of height.
    if (n >= 24 && std::equal(kPng, kPng + 8, p)) {
        // A chunk longer than the bytes left keeps the decoder reading past the end
        // for seconds, even in a file of a few bytes.
        for (size_t at = 8; at + 8 <= n; at += 12 + size_t{BigEndian(p + at, 4)}) {
            // The 12 covers a chunk's length, type and checksum fields: a chunk at 8 with 13 data
            // bytes puts the next at 33.
            if (size_t{BigEndian(p + at, 4)} + 12 > n - at) return std::nullopt;
            if (std::equal(p + at + 4, p + at + 8, "IEND")) break;
        }
        return std::pair{BigEndian(p + 16, 4), BigEndian(p + 20, 4)};
    }
    if (n >= 4 && p[0] == 0xff && p[1] == 0xd8) {
        size_t i = 2;
        while (i + 4 <= n) {
            if (p[i] != 0xff) return std::nullopt;
            unsigned char marker = p[i + 1];
            // Repeated 0xff bytes are padding before a marker, so move one byte and try again from
            // the second.
            if (marker == 0xff) {
                ++i;
                continue;
            }
            uint32_t length = BigEndian(p + i + 2, 2);
            // C4, C8 and CC lie in the start-of-frame range but carry no picture size.
            bool startOfFrame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 &&
                                marker != 0xc8 && marker != 0xcc;
            // One byte of sample precision follows the length, then the height at 5 and the width
            // at 7.
            if (startOfFrame && i + 9 <= n)
                return std::pair{BigEndian(p + i + 7, 2), BigEndian(p + i + 5, 2)};
            // The length counts its own two bytes but not the two of the marker, hence this
            // minimum and the extra 2 in the step.
            if (length < 2) return std::nullopt;
            i += 2 + length;
        }
    }
    return std::nullopt;
}

// Leaves `out` as it was on failure. A number written as 64.0 is a float to the JSON library and
// is refused.
bool ReadInt(const nlohmann::json& j, const char* key, int& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    out = it->get<int>();
    return true;
}
}  // namespace

// The caller owns the surface returned.
SDL_Surface* DecodePicture(const void* bytes, size_t size) {
    if (!bytes || size == 0 || size > static_cast<size_t>(INT32_MAX)) return nullptr;
    auto dims = HeaderSize(static_cast<const unsigned char*>(bytes), size);
    if (!dims || dims->first == 0 || dims->second == 0 ||
        dims->first > static_cast<uint32_t>(PictureLibrary::kMaxSide) ||
        dims->second > static_cast<uint32_t>(PictureLibrary::kMaxSide))
        return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, static_cast<int>(size));
    if (!rw) return nullptr;
    // The 1 makes SDL_image close `rw`, even when decoding fails.
    SDL_Surface* decoded = IMG_Load_RW(rw, 1);
    if (!decoded) return nullptr;
    // Conversion makes a new surface, so the decoded one is freed whether or not it succeeded.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(decoded);
    return argb;
}

// --- PictureSheet

PictureSheet::PictureSheet(std::string name, SDL_Surface* surface)
    : name_(std::move(name)), surface_(surface), id_(gNextSheetId.fetch_add(1)) {}

PictureSheet::~PictureSheet() {
    SDL_FreeSurface(surface_);
}

int PictureSheet::Width() const {
    return surface_ ? surface_->w : 0;
}
int PictureSheet::Height() const {
    return surface_ ? surface_->h : 0;
}

float Picture::AlphaAt(Vec2 normalized) const {
    if (!sheet || !sheet->Surface() || rect.w <= 0 || rect.h <= 0) return 0;
    if (normalized.x < 0 || normalized.x > 1 || normalized.y < 0 || normalized.y > 1) return 0;
    SDL_Surface* s = sheet->Surface();
    // A coordinate of exactly 1 would land one past the end: with a width of 64 it gives 64, cut
    // to 63.
    int px = rect.x + std::min(static_cast<int>(normalized.x * rect.w), rect.w - 1);
    // Rows run downwards while the point's y runs upwards, so y = 0 reads the bottom row.
    int py = rect.y + std::min(static_cast<int>((1 - normalized.y) * rect.h), rect.h - 1);
    if (px < 0 || py < 0 || px >= s->w || py >= s->h) return 0;
    // The pitch is in bytes and may exceed four times the width, so the row is found in bytes
    // before indexing whole pixels.
    const auto* row = static_cast<const uint8_t*>(s->pixels) + py * s->pitch;
    uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[px];
    return static_cast<float>((pixel >> 24) & 0xff) / 255.f;
}

// --- PictureLibrary

PictureLibrary::PictureLibrary(World&) {}

void PictureLibrary::LogMissingOnce(std::string_view name, std::string_view why) {
    if (reported_.emplace(name).second) Log::Warn("picture '{}': {}", name, why);
}

// A missing or unread file returns null silently; only bytes that fail to decode are logged here.
std::shared_ptr<PictureSheet> PictureLibrary::LoadSheetPicture(const std::string& sheet,
                                                               const std::string& file) {
    auto path = Resources::Resolve("sprites/" + file);
    if (!path) return nullptr;
    auto bytes = ReadFile(*path);
    if (!bytes) return nullptr;
    SDL_Surface* surface = DecodePicture(bytes->data(), bytes->size());
    if (!surface) {
        LogMissingOnce(sheet, "'" + file + "' is not a readable PNG or JPEG of a sane size");
        return nullptr;
    }
    return std::make_shared<PictureSheet>(sheet, surface);
}

void PictureLibrary::ReadSheet(const std::string& sheet) {
    // Marked before anything can fail, so a missing or broken sheet is not read again on every
    // lookup.
    sheetsRead_.insert(sheet);
    if (!Resources::Exists("sprites/" + sheet + ".json")) return;
    auto doc = Resources::ReadJson("sprites/" + sheet + ".json");
    if (!doc || !doc->is_object()) return;
    std::string file = sheet + ".png";
    if (auto it = doc->find("image"); it != doc->end() && it->is_string()) {
        // The picture sits beside its sheet file.
        size_t slash = sheet.find_last_of('/');
        // Sheet "ui/Panel" with image "a.png" gives "ui/a.png".
        file =
            (slash == std::string::npos ? "" : sheet.substr(0, slash + 1)) + it->get<std::string>();
    }
    auto frames = doc->find("frames");
    if (frames == doc->end() || !frames->is_object()) {
        LogMissingOnce(sheet, "sheet has no \"frames\" object");
        return;
    }
    auto picture = LoadSheetPicture(sheet, file);
    if (!picture) return;
    for (auto& [frame, def] : frames->items()) {
        Picture p;
        p.sheet = picture;
        bool ok = def.is_object() && ReadInt(def, "x", p.rect.x) && ReadInt(def, "y", p.rect.y) &&
                  ReadInt(def, "w", p.rect.w) && ReadInt(def, "h", p.rect.h);
        // A frame may touch the far edges: x 64 and w 32 fit a sheet 96 wide.
        ok = ok && p.rect.x >= 0 && p.rect.y >= 0 && p.rect.w > 0 && p.rect.h > 0 &&
             p.rect.x + p.rect.w <= picture->Width() && p.rect.y + p.rect.h <= picture->Height();
        if (!ok) {
            // Only this frame is dropped. Its full name is the key, so Find does not log the same
            // name a second time.
            LogMissingOnce(sheet + "/" + frame, "frame is not a rectangle inside its picture");
            continue;
        }
        if (auto b = def.find("border"); b != def.end() && b->is_array() && b->size() == 4) {
            // Negative or non-numeric entries become 0; an array of another length leaves the
            // whole border at 0.
            for (int i = 0; i < 4; ++i)
                p.border[i] = (*b)[i].is_number() ? std::max((*b)[i].get<float>(), 0.f) : 0.f;
        }
        pictures_[sheet + "/" + frame] = std::move(p);
    }
}

std::optional<Picture> PictureLibrary::LoadWhole(const std::string& name) {
    if (!Resources::Exists("sprites/" + name + ".png")) return std::nullopt;
    auto sheet = LoadSheetPicture(name, name + ".png");
    if (!sheet) return std::nullopt;
    Picture p;
    // The size must be read before the next line moves `sheet` away.
    p.rect = {0, 0, sheet->Width(), sheet->Height()};
    p.sheet = std::move(sheet);
    return p;
}

const Picture* PictureLibrary::Find(std::string_view nameView) {
    if (nameView.empty()) return nullptr;
    std::string name(nameView);
    // An entry holding an empty optional is a known miss and answers without touching the disk.
    // Rehashing leaves map elements in place, so the returned pointers survive later insertions.
    if (auto it = pictures_.find(name); it != pictures_.end())
        return it->second ? &*it->second : nullptr;
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        std::string sheet = name.substr(0, slash);
        if (!sheetsRead_.count(sheet)) {
            ReadSheet(sheet);
            if (auto it = pictures_.find(name); it != pictures_.end())
                return it->second ? &*it->second : nullptr;
        }
    }
    auto whole = LoadWhole(name);
    // Silent when LoadSheetPicture already logged this name as unreadable.
    if (!whole) LogMissingOnce(name, "no such sheet frame or picture file");
    auto& slot = pictures_[name];
    slot = std::move(whole);
    return slot ? &*slot : nullptr;
}

// Only the part before the last slash changes: "ui/Hero/Idle" gives "ui/HeroAlt/Idle", and "Panel"
// gives "PanelAlt". Nothing checks that the result exists.
std::string AlternatePaletteOf(std::string_view name) {
    size_t slash = name.find_last_of('/');
    if (slash == std::string_view::npos) return std::string(name) + "Alt";
    std::string out;
    out.reserve(name.size() + 3);
    out.append(name.substr(0, slash)).append("Alt").append(name.substr(slash));
    return out;
}

// The caller keeps its surface. A pointer Find gave earlier for this name now shows the new
// picture, since the entry is assigned in place.
bool PictureLibrary::AddSurface(const std::string& name, SDL_Surface* surface) {
    if (name.empty() || !surface) return false;
    SDL_Surface* copy = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!copy) return false;
    Picture p;
    p.sheet = std::make_shared<PictureSheet>(name, copy);
    p.rect = {0, 0, copy->w, copy->h};
    pictures_[name] = std::move(p);
    return true;
}

bool PictureLibrary::AddFromBytes(const std::string& name, const void* bytes, size_t size) {
    if (name.empty()) return false;
    SDL_Surface* surface = DecodePicture(bytes, size);
    // On failure an earlier picture under this name stays, and the warning repeats with each
    // failed call.
    if (!surface) {
        Log::Warn("picture '{}': the bytes are not a readable PNG or JPEG of a sane size", name);
        return false;
    }
    Picture p;
    p.sheet = std::make_shared<PictureSheet>(name, surface);
    p.rect = {0, 0, surface->w, surface->h};
    pictures_[name] = std::move(p);
    return true;
}

void PictureLibrary::Remove(const std::string& name) {
    // The surface lives on while another Picture holds the same sheet. A recorded miss is
    // forgotten too.
    pictures_.erase(name);
}

}  // namespace engine
