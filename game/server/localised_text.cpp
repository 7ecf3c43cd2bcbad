/*
 * Keeps one text lookup per thread and sends each request to it, or returns the key without one.
 */
#include "game/server/localised_text.hpp"

namespace game {
namespace {
thread_local LocalisedText::Lookup tLookup;
}

void LocalisedText::SetLookup(Lookup lookup) {
    tLookup = std::move(lookup);
}

std::string LocalisedText::Get(std::string_view section, std::string_view key) {
    if (tLookup) return tLookup(section, key);
    return std::string(key);
}

}  // namespace game
