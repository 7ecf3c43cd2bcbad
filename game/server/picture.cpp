/*
 * Passes RGBA pictures to SDL, either to encode them as JPEG in memory or to register them with
 * the world's picture library. Both paths wrap the pixel buffer in a temporary SDL surface that
 * borrows the memory, so the picture must stay alive and unchanged until that surface is freed.
 */
#include "game/server/picture.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include "engine/render/picture_library.hpp"

namespace game {
namespace {
// An SDL stream that appends what is written to a byte vector.
SDL_RWops* OpenVectorWriter(std::vector<uint8_t>& out) {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    // The stream holds only a pointer, so the vector must outlive it.
    rw->hidden.unknown.data1 = &out;
    rw->size = [](SDL_RWops* ctx) -> Sint64 {
        return static_cast<Sint64>(
            static_cast<std::vector<uint8_t>*>(ctx->hidden.unknown.data1)->size());
    };
    // No seeking and no reading: bytes can only be appended in the order they are written.
    rw->seek = [](SDL_RWops*, Sint64, int) -> Sint64 { return -1; };
    rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    rw->write = [](SDL_RWops* ctx, const void* data, size_t size, size_t count) -> size_t {
        auto* v = static_cast<std::vector<uint8_t>*>(ctx->hidden.unknown.data1);
        const auto* bytes = static_cast<const uint8_t*>(data);
        v->insert(v->end(), bytes, bytes + size * count);
        // SDL counts objects here, not bytes, so returning count reports a complete write.
        return count;
    };
    // Frees the stream alone; the vector and its bytes stay with the caller.
    rw->close = [](SDL_RWops* ctx) -> int {
        SDL_FreeRW(ctx);
        return 0;
    };
    return rw;
}
}  // namespace

std::optional<std::vector<uint8_t>> EncodeJpeg(const Picture& picture, int quality) {
    if (picture.width <= 0 || picture.height <= 0) return std::nullopt;
    // SDL takes a non-const pointer, hence the cast. The row pitch is 4 bytes a pixel, so a
    // picture 32 wide has rows of 128 bytes.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<Rgba*>(picture.pixels.data()), picture.width, picture.height, 32,
        picture.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return std::nullopt;
    std::vector<uint8_t> out;
    SDL_RWops* rw = OpenVectorWriter(out);
    // With freedst set, SDL_image closes the stream, which runs the close function above; closing
    // it here again would free it twice.
    int rc = rw ? IMG_SaveJPG_RW(surface, rw, /*freedst=*/1, quality) : -1;
    SDL_FreeSurface(surface);
    if (rc != 0 || out.empty()) return std::nullopt;
    return out;
}

bool RegisterPicture(engine::World& world, const std::string& name, const Picture* picture) {
    // The pixel count must match the sides, because SDL will read height rows of width pixels from
    // the buffer. Multiplying as size_t keeps the product from overflowing an int.
    if (!picture || picture->width <= 0 || picture->height <= 0 ||
        picture->width > engine::PictureLibrary::kMaxSide ||
        picture->height > engine::PictureLibrary::kMaxSide ||
        picture->pixels.size() != size_t(picture->width) * size_t(picture->height))
        return false;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<Rgba*>(picture->pixels.data()), picture->width, picture->height, 32,
        picture->width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return false;
    bool added = engine::PictureLibrary::Of(world).AddSurface(name, surface);
    // Freed whether or not the library accepted the picture.
    SDL_FreeSurface(surface);
    return added;
}

}  // namespace game
