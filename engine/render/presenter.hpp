#pragma once
// Puts frames on a screen. A presenter owns an SDL renderer and draws each frame
// in the render step (Phase::Render): the cameras' stage, then the overlays.
// WindowPresenter opens an SDL2 window (resizable, F11 full screen, vsync) and
// turns its events into virtual keys, pointers and typed text; HeadlessPresenter
// (headless_presenter.hpp) draws into a picture in memory with SDL's software
// renderer, needing no display. Only one presenter is attached to a world.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/core/world.hpp"
#include "engine/render/sdl_gamepads.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;

namespace engine {

class Painter;
class WorldRenderer;

class Presenter : public Service {
public:
    explicit Presenter(World& world);
    ~Presenter() override;

    // Handles pending window events; false once the player asked to quit.
    virtual bool PumpEvents() { return true; }
    virtual bool QuitRequested() const { return false; }

    void OnPhase(Phase phase) override;
    // Draws the world now (the render step does this every frame).
    void RenderFrame();
    // Writes the last drawn frame as a PNG (atomically: a temporary file, then a
    // rename); false with a log line when it cannot.
    bool SaveScreenshot(const std::string& path);
    // A copy of the last drawn frame in 32-bit ARGB; the caller frees it.
    SDL_Surface* CaptureFrame();

    SDL_Renderer* Renderer() const { return renderer_; }
    Painter* painter() const { return painter_.get(); }

protected:
    // Takes the renderer (and makes the painter for it).
    void Attach(SDL_Renderer* renderer);
    void Detach();
    virtual void Present() {}

    World& world_;

private:
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<Painter> painter_;
    std::unique_ptr<WorldRenderer> worldRenderer_;
};

class WindowPresenter : public Presenter {
public:
    explicit WindowPresenter(World& world);
    ~WindowPresenter() override;
    // Opens the window; false (with a log line) when no display is available.
    bool Open(const std::string& title, int width, int height, bool vsync);
    bool PumpEvents() override;
    bool QuitRequested() const override { return quit_; }
    SDL_Window* Window() const { return window_; }
    void ToggleFullscreen();

protected:
    void Present() override;

private:
    void HandleKey(const void* sdlEvent);
    // Window points to drawing pixels (they differ on high-density screens).
    float PixelScaleX() const;
    float PixelScaleY() const;

    SDL_Window* window_ = nullptr;
    bool quit_ = false;
    bool fullscreen_ = false;
    bool textInputOn_ = false;
    std::unordered_map<int64_t, int> fingers_;  // SDL finger id to pointer
    SdlGamepads pads_;
};

}  // namespace engine
