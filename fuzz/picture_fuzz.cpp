// Pictures from outside (avatars from the device cache or another player, sprite
// pictures of a mod): PNG or JPEG bytes decode to a picture of a sane size or
// are refused; a decoded picture answers hit tests anywhere.
#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/render/picture_library.hpp"

namespace {
void Check(bool condition) {
    if (!condition) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static engine::World* world = [] {
        engine::Log::SetLevel(engine::LogLevel::Off);
        return new engine::World();
    }();
    auto& library = engine::PictureLibrary::Of(*world);
    if (!library.AddFromBytes("avatar", data, size)) return 0;
    const engine::Picture* picture = library.Find("avatar");
    Check(picture && picture->sheet);
    SDL_Surface* surface = picture->sheet->Surface();
    Check(surface && surface->format->format == SDL_PIXELFORMAT_ARGB8888);
    Check(surface->w > 0 && surface->w <= engine::PictureLibrary::kMaxSide);
    Check(surface->h > 0 && surface->h <= engine::PictureLibrary::kMaxSide);
    for (float x : {-0.5f, 0.f, 0.5f, 1.f})
        for (float y : {0.f, 0.999f, 1.f, 2.f})
            (void)picture->AlphaAt({x, y});
    library.Remove("avatar");
    return 0;
}
