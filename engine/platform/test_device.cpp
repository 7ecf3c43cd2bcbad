/*
 * Installs a test device and returns a reference taken before ownership moves to the world.
 */
#include "engine/platform/test_device.hpp"

#include <memory>

namespace engine {

TestDevice& TestDevice::Install(World& world) {
    auto device = std::make_unique<TestDevice>();
    TestDevice& ref = *device;
    Device::Install(world, std::move(device));
    return ref;
}

}  // namespace engine
