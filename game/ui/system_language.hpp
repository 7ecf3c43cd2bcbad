#pragma once
// The device's language, named as the platform names languages ("English",
// "Vietnamese", "French"; "Unknown" when there is none). On Linux it is the
// messages locale of the environment.
#include <string>
#include <string_view>

namespace game {

class SystemLanguage {
public:
    // From LC_ALL, else LC_MESSAGES, else LANG (empty values count as unset).
    static std::string Name();
    static bool IsVietnamese() { return Name() == "Vietnamese"; }
    // The language a locale value names: "vi_VN.UTF-8" is "Vietnamese"; "C",
    // "POSIX" and unknown languages are "Unknown".
    static std::string FromLocale(std::string_view locale);
};

}  // namespace game
