#include "engine/platform/back_key.hpp"

#include <algorithm>

#include "engine/input/input.hpp"

namespace engine {

BackKey::BackKey(World& world) : world_(world) {
    // Created first, the key service fixes this frame's edges before this one reads them.
    world.Get<Input>();
}

int BackKey::Listen(LifeHandle owner, std::function<void()> onBack) {
    listeners_.push_back({nextId_, std::move(owner), std::move(onBack)});
    return nextId_++;
}

void BackKey::StopListening(int id) {
    std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

void BackKey::OnPhase(Phase phase) {
    if (phase != Phase::Input) return;
    std::erase_if(listeners_, [](const Listener& l) { return !l.owner || !l.owner->alive; });
    pressed_ = Input::Of(world_).WentDown(KeyCode::Back);
    if (!pressed_) return;
    // A listener may start or stop listening: the ones present now hear this
    // press unless one before them stopped them.
    std::vector<int> hearing;
    for (const Listener& l : listeners_)
        hearing.push_back(l.id);
    for (int id : hearing) {
        auto it = std::find_if(listeners_.begin(), listeners_.end(),
                               [id](const Listener& l) { return l.id == id; });
        if (it == listeners_.end() || !it->owner->alive) continue;
        std::function<void()> onBack = it->onBack;  // the listener may be erased while it runs
        World::Guard("back key", onBack);
    }
}

}  // namespace engine
