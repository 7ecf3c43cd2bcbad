/*
 * Ties the analytics service to a world: lookup and installation go through that world's provider
 * slot, which names DevAnalytics as its default type, and Current does the same for
 * World::Current().
 */
#include "engine/platform/analytics.hpp"

#include "engine/core/world.hpp"
#include "engine/platform/dev_analytics.hpp"
#include "engine/platform/provider_slot.hpp"

namespace engine {
namespace {
using AnalyticsSlot = detail::ProviderSlot<Analytics, DevAnalytics>;
}  // namespace

Analytics& Analytics::Of(World& world) {
    return world.Get<AnalyticsSlot>().Provider();
}

Analytics& Analytics::Current() {
    return Of(World::Current());
}

void Analytics::Install(World& world, std::unique_ptr<Analytics> provider) {
    world.Get<AnalyticsSlot>().Install(std::move(provider));
}

}  // namespace engine
