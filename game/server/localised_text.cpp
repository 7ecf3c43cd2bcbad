#include "game/server/localised_text.hpp"

#include "game/ui/languages.hpp"

namespace game {
namespace {
thread_local LocalisedText::Lookup tLookup;
}

void LocalisedText::SetLookup(Lookup lookup) {
    tLookup = std::move(lookup);
}

std::string LocalisedText::Get(std::string_view section, std::string_view key) {
    if (tLookup) return tLookup(section, key);
    // Before any language is loaded a text is its own key, so no label is empty.
    return Languages::Current::GetValue(section, key).value_or(std::string(key));
}

}  // namespace game
