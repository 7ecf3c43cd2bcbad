/*
 * Finds the device provider of a world in its ProviderSlot, which creates a DesktopDevice on first
 * use unless another was installed. OpenUrl checks the address first, so it calls a provider's
 * OpenCheckedUrl only with an http or https address.
 */
#include "engine/platform/device.hpp"

#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/http/http_client.hpp"
#include "engine/platform/desktop_device.hpp"
#include "engine/platform/dev_analytics.hpp"
#include "engine/platform/provider_slot.hpp"

namespace engine {
namespace {
using DeviceSlot = detail::ProviderSlot<Device, DesktopDevice>;
}  // namespace

Device& Device::Of(World& world) {
    return world.Get<DeviceSlot>().Provider();
}

Device& Device::Current() {
    return Of(World::Current());
}

void Device::Install(World& world, std::unique_ptr<Device> provider) {
    world.Get<DeviceSlot>().Install(std::move(provider));
}

bool Device::OpenUrl(const std::string& url) {
    if (!ParseHttpAddress(url)) {
        // Quoted because a refused address can hold line breaks or control characters.
        Log::Warn("device: refused to open {} (not an http or https address)", QuotedForLog(url));
        return false;
    }
    return OpenCheckedUrl(url);
}

}  // namespace engine
