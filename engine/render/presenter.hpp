#pragma once
// Puts frames on a screen. The window presenter opens an SDL2 window, turns its
// keyboard events into virtual keys and reports when the player closes it.
#include <memory>
#include <string>

#include "engine/core/world.hpp"

struct SDL_Window;
struct SDL_Renderer;

namespace engine {

class Presenter : public Service {
public:
    using Service::Service;
    // Handles pending window events; false once the player asked to quit.
    virtual bool PumpEvents() { return true; }
    virtual bool QuitRequested() const { return false; }
};

class WindowPresenter : public Presenter {
public:
    explicit WindowPresenter(World& world);
    ~WindowPresenter() override;
    // Opens the window; false (with a log line) when no display is available.
    bool Open(const std::string& title, int width, int height, bool vsync);
    bool PumpEvents() override;
    bool QuitRequested() const override { return quit_; }
    void OnPhase(Phase phase) override;
    SDL_Window* Window() const { return window_; }
    SDL_Renderer* Renderer() const { return renderer_; }

private:
    World& world_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool quit_ = false;
    bool fullscreen_ = false;
};

}  // namespace engine
