/*
 * Gives a presenter a software renderer that draws into a surface in memory. Open may be called
 * again: it lets go of the old renderer and surface before making new ones.
 */
#include "engine/render/headless_presenter.hpp"

#include <SDL.h>

#include "engine/core/log.hpp"
#include "engine/render/picture_library.hpp"

namespace engine {

HeadlessPresenter::HeadlessPresenter(World& world) : Presenter(world) {}

HeadlessPresenter::~HeadlessPresenter() {
    // The renderer made in Open draws into surface_, so it is detached before the surface is
    // freed.
    Detach();
    SDL_FreeSurface(surface_);
}

bool HeadlessPresenter::Open(int width, int height) {
    if (width <= 0 || height <= 0 || width > PictureLibrary::kMaxSide ||
        height > PictureLibrary::kMaxSide) {
        Log::Error("a headless frame of {} x {} pixels is not possible", width, height);
        return false;
    }
    Detach();
    SDL_FreeSurface(surface_);
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
    if (!renderer) {
        Log::Error("cannot draw headless: {}", SDL_GetError());
        SDL_FreeSurface(surface_);
        // Cleared so that the destructor or a later Open does not free it twice.
        surface_ = nullptr;
        return false;
    }
    Attach(renderer);
    return true;
}

// Runs the queued drawing into the surface.
void HeadlessPresenter::Present() {
    SDL_RenderPresent(Renderer());
}

}  // namespace engine
