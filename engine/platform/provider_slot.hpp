#pragma once
// Holds the provider behind one platform interface for one world: the
// development implementation, created on first use, unless a real provider
// was installed first. Providers are polled once a frame on the world's
// thread, so a provider whose SDK reports on its own threads can hand those
// reports over there.
#include <memory>

#include "engine/core/world.hpp"

namespace engine::detail {

template <typename Interface, typename Development>
class ProviderSlot : public Service {
public:
    explicit ProviderSlot(World& world) : world_(world) {}

    Interface& Provider() {
        if (!provider_) provider_ = std::make_unique<Development>(world_);
        return *provider_;
    }
    void Install(std::unique_ptr<Interface> provider) { provider_ = std::move(provider); }

    void OnPhase(Phase phase) override {
        if (phase == Phase::EndOfFrame && provider_) provider_->Poll();
    }

private:
    World& world_;
    std::unique_ptr<Interface> provider_;
};

}  // namespace engine::detail
