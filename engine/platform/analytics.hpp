#pragma once
// The analytics service of a world: screen views and events (category,
// action, label, value) sent to whatever records them. The development
// provider (DevAnalytics) writes them to the log; a real provider is
// installed with Analytics::Install before the game first asks for it.
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class World;

class Analytics {
public:
    virtual ~Analytics() = default;

    // The world's provider; the development one unless another was installed.
    static Analytics& Of(World& world);
    static Analytics& Current();
    static void Install(World& world, std::unique_ptr<Analytics> provider);

    virtual void LogScreen(const std::string& screen) = 0;
    virtual void LogEvent(const std::string& category, const std::string& action,
                          const std::string& label, int64_t value) = 0;
    // Sends what is pending and stops; later screens and events are dropped.
    virtual void Shutdown() = 0;
    // Once a frame, at the end of the frame, on the world's thread.
    virtual void Poll() {}
};

}  // namespace engine
