#pragma once
// A presenter without a display: SDL's software renderer draws every frame into
// a picture in memory, which SaveScreenshot writes out. Used by headless runs
// that want a picture, by tests and by the rendering benchmark.
#include "engine/render/presenter.hpp"

namespace engine {

class HeadlessPresenter : public Presenter {
public:
    explicit HeadlessPresenter(World& world);
    ~HeadlessPresenter() override;
    // A fresh frame of width × height pixels; false (with a log line) when SDL cannot make one.
    bool Open(int width, int height);
    // The frame drawn into (32-bit ARGB); nullptr before Open.
    SDL_Surface* Surface() const { return surface_; }

protected:
    void Present() override;

private:
    SDL_Surface* surface_ = nullptr;
};

}  // namespace engine
