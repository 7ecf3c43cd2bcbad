#pragma once
// A list of listeners that a widget notifies (a click, a new value). Each
// listener runs guarded: one that throws is logged and the others still run.
#include <functional>
#include <utility>
#include <vector>

#include "engine/core/world.hpp"

namespace engine {

template <typename... Args>
class UiEvent {
public:
    using Listener = std::function<void(Args...)>;

    int AddListener(Listener listener) {
        listeners_.emplace_back(nextId_, std::move(listener));
        return nextId_++;
    }
    void RemoveListener(int id) {
        std::erase_if(listeners_, [id](auto& entry) { return entry.first == id; });
    }
    void RemoveAllListeners() { listeners_.clear(); }
    size_t ListenerCount() const { return listeners_.size(); }

    void Invoke(Args... args) {
        // A listener may add or remove listeners; this call notifies the ones present now.
        auto current = listeners_;
        for (auto& entry : current)
            World::Guard("UI listener", [&] { entry.second(args...); });
    }

private:
    std::vector<std::pair<int, Listener>> listeners_;
    int nextId_ = 1;
};

}  // namespace engine
