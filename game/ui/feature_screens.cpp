#include "game/ui/feature_screens.hpp"

#include <map>

namespace game {
namespace {

// Filled by static initialisers before main; read-only afterwards, apart from
// tests, which run their clients one at a time around it.
std::map<std::string, FeatureOpener>& Registry() {
    static std::map<std::string, FeatureOpener> registry;
    return registry;
}

}  // namespace

bool FeatureScreens::Register(const std::string& name, FeatureOpener opener) {
    if (!opener) return false;
    // A second registration under one name is a build mistake; the first stands.
    return Registry().emplace(name, std::move(opener)).second;
}

const FeatureOpener* FeatureScreens::Find(const std::string& name) {
    auto it = Registry().find(name);
    return it != Registry().end() ? &it->second : nullptr;
}

std::vector<std::string> FeatureScreens::Names() {
    std::vector<std::string> names;
    for (const auto& [name, opener] : Registry())
        names.push_back(name);
    return names;
}

void FeatureScreens::Unregister(const std::string& name) {
    Registry().erase(name);
}

}  // namespace game
