#pragma once
// The game's analytics: one persistent object that reports the active scene as a
// screen view when it first becomes active and after every scene load, and the
// few game events (play modes, purchases, upgrades, synthesis) through the
// world's analytics provider. The provider is shut down when the game ends.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace engine {
class World;
}

namespace game {

enum class Category : int32_t { PlayMode = 1, BuyItems = 2, Upgrade = 3, Metallurgy = 4 };
std::string_view CategoryName(Category category);

class Analytics : public engine::Component {
public:
    static constexpr const char* kObjectName = "Analytics";
    static inline thread_local engine::Ref<Analytics> instance;

    // The world's one instance, made on first use.
    static Analytics& Create(engine::World& world);
    // An event with the category's name, the action, the label and the value 1.
    // Dropped (logged) before the instance exists.
    static void OnWriteLog(Category category, const std::string& action, const std::string& lable);

    void Start() override;
    void OnDestroy() override;

private:
    void LogActiveScene();
    int sceneListener_ = 0;
};

}  // namespace game
