/*
 * Reports scene views and game events to the world's analytics provider. Create makes the
 * persistent object, whose Start reports the current scene and then listens for later loads.
 * OnWriteLog is static and finds its world through the shared instance, so Create has to come
 * first.
 */
#include "game/server/analytics.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/platform/analytics.hpp"

namespace game {

std::string_view CategoryName(Category category) {
    switch (category) {
        case Category::PlayMode:
            return "PlayMode";
        case Category::BuyItems:
            return "BuyItems";
        case Category::Upgrade:
            return "Upgrade";
        case Category::Metallurgy:
            return "Metallurgy";
    }
    // Reached only by a number cast to Category without an enumerator of its own, such as 0.
    return "Unknown";
}

Analytics& Analytics::Create(engine::World& world) {
    // An instance that belongs to another world is not reused; a new one is made and takes its
    // place.
    if (instance && &instance->object().world() == &world) return *instance;
    engine::Object* holder = world.CreateObject(kObjectName);
    holder->DontDestroyOnLoad();
    Analytics& analytics = holder->AddComponent<Analytics>();
    instance = &analytics;
    return analytics;
}

void Analytics::OnWriteLog(Category category, const std::string& action, const std::string& lable) {
    if (!instance) {
        engine::Log::Warn("analytics: event {} {} {} before the analytics exist",
                          CategoryName(category), action, lable);
        return;
    }
    engine::Analytics::Of(instance->object().world())
        .LogEvent(std::string(CategoryName(category)), action, lable, 1);
}

void Analytics::Start() {
    LogActiveScene();
    sceneListener_ =
        object().world().OnSceneLoaded([this](const std::string&) { LogActiveScene(); });
}

void Analytics::OnDestroy() {
    engine::World& world = object().world();
    // Zero means that Start never registered a listener.
    if (sceneListener_) world.RemoveSceneListener(sceneListener_);
    if (instance == this) instance = nullptr;
    // A persistent object ends with the game.
    engine::Analytics::Of(world).Shutdown();
}

void Analytics::LogActiveScene() {
    std::string scene = object().world().ActiveSceneName();
    // Without a named active scene there is nothing to report.
    if (!scene.empty()) engine::Analytics::Of(object().world()).LogScreen(scene);
}

}  // namespace game
