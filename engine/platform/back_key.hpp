#pragma once
// The device's back key (Escape on a keyboard) as an event screens listen to.
// A listener belongs to an object or component and is dropped once its owner
// is gone; listeners hear the press in the input step of its frame, in the
// order they began listening. While a text field has the focus, Escape ends
// the editing instead and is no back press.
#include <functional>
#include <vector>

#include "engine/core/ref.hpp"
#include "engine/core/world.hpp"

namespace engine {

class BackKey : public Service {
public:
    explicit BackKey(World& world);
    static BackKey& Of(World& world) { return world.Get<BackKey>(); }

    int Listen(LifeHandle owner, std::function<void()> onBack);
    void StopListening(int id);
    // The back key went down this frame.
    bool Pressed() const { return pressed_; }

    void OnPhase(Phase phase) override;

private:
    struct Listener {
        int id;
        LifeHandle owner;
        std::function<void()> onBack;
    };

    World& world_;
    std::vector<Listener> listeners_;
    int nextId_ = 1;
    bool pressed_ = false;
};

}  // namespace engine
