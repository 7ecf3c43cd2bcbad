#pragma once
// Where session code reads the texts of the current language (section and key).
// The localisation module installs its lookup at start-up; until then a text is
// its own key, so nothing shows an empty label.
#include <functional>
#include <string>
#include <string_view>

namespace game {

class LocalisedText {
public:
    using Lookup = std::function<std::string(std::string_view section, std::string_view key)>;

    // For the calling thread's client; nullptr restores the default.
    static void SetLookup(Lookup lookup);
    static std::string Get(std::string_view section, std::string_view key);
};

}  // namespace game
