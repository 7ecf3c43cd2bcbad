/*
 * Ties the advertising service to a world. Lookup and installation both go through one provider
 * slot fetched from that world, with DevAds named as the slot's default type.
 */
#include "engine/platform/ads.hpp"

#include "engine/core/world.hpp"
#include "engine/platform/dev_ads.hpp"
#include "engine/platform/provider_slot.hpp"

namespace engine {
namespace {
using AdsSlot = detail::ProviderSlot<Ads, DevAds>;
}  // namespace

std::string_view AdResultName(AdResult result) {
    switch (result) {
        case AdResult::Closed:
            return "closed";
        case AdResult::Watched:
            return "watched";
        case AdResult::Skipped:
            return "skipped";
        case AdResult::NotShown:
            return "not shown";
    }
    // Reached only by a value outside the enumerators, such as a cast integer, since the switch
    // returns for each named result.
    return "?";
}

Ads& Ads::Of(World& world) {
    return world.Get<AdsSlot>().Provider();
}

Ads& Ads::Current() {
    return Of(World::Current());
}

void Ads::Install(World& world, std::unique_ptr<Ads> provider) {
    world.Get<AdsSlot>().Install(std::move(provider));
}

}  // namespace engine
