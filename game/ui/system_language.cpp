/*
 * Works out the system's language name from the locale environment. Name picks the variable that
 * counts and hands its value to FromLocale, which cuts out the language code and looks it up in a
 * table; Chinese is decided by territory instead. Whatever is not recognised becomes "Unknown".
 */
#include "game/ui/system_language.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace game {
namespace {

// ISO 639 language codes of a locale, by the names the platform gives them.
constexpr std::pair<std::string_view, std::string_view> kLanguageNames[] = {
    {"af", "Afrikaans"},     {"ar", "Arabic"},     {"be", "Belarusian"}, {"bg", "Bulgarian"},
    {"bs", "SerboCroatian"}, {"ca", "Catalan"},    {"cs", "Czech"},      {"da", "Danish"},
    {"de", "German"},        {"el", "Greek"},      {"en", "English"},    {"es", "Spanish"},
    {"et", "Estonian"},      {"eu", "Basque"},     {"fi", "Finnish"},    {"fo", "Faroese"},
    {"fr", "French"},        {"he", "Hebrew"},     {"hi", "Hindi"},      {"hr", "SerboCroatian"},
    {"hu", "Hungarian"},     {"id", "Indonesian"}, {"in", "Indonesian"}, {"is", "Icelandic"},
    {"it", "Italian"},       {"iw", "Hebrew"},     {"ja", "Japanese"},   {"ko", "Korean"},
    {"lt", "Lithuanian"},    {"lv", "Latvian"},    {"nb", "Norwegian"},  {"nl", "Dutch"},
    {"nn", "Norwegian"},     {"no", "Norwegian"},  {"pl", "Polish"},     {"pt", "Portuguese"},
    {"ro", "Romanian"},      {"ru", "Russian"},    {"sk", "Slovak"},     {"sl", "Slovenian"},
    {"sr", "SerboCroatian"}, {"sv", "Swedish"},    {"th", "Thai"},       {"tr", "Turkish"},
    {"uk", "Ukrainian"},     {"vi", "Vietnamese"},
};

std::string Lower(std::string_view text) {
    std::string out(text);
    // Taken as unsigned char because tolower is undefined for negative values, which a plain char
    // may hold.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Traditional characters are written in Taiwan, Hong Kong and Macau.
std::string ChineseName(std::string_view territory) {
    std::string t = Lower(territory);
    bool traditional = t == "tw" || t == "hk" || t == "mo";
    return traditional ? "ChineseTraditional" : "ChineseSimplified";
}

}  // namespace

std::string SystemLanguage::FromLocale(std::string_view locale) {
    // language[_territory][.codeset][@modifier]
    size_t languageEnd = locale.find_first_of("_.@-");
    std::string language = Lower(locale.substr(0, languageEnd));
    // "zh_TW.UTF-8" has the territory "TW", so it is Traditional; a bare "zh" has none and falls
    // to Simplified.
    if (language == "zh") {
        std::string_view territory;
        if (languageEnd != std::string_view::npos && locale[languageEnd] == '_') {
            territory = locale.substr(languageEnd + 1);
            territory = territory.substr(0, territory.find_first_of(".@"));
        }
        return ChineseName(territory);
    }
    for (const auto& [code, name] : kLanguageNames)
        if (code == language) return std::string(name);
    return "Unknown";
}

std::string SystemLanguage::Name() {
    // In the order POSIX gives them: LC_ALL overrides LC_MESSAGES, which overrides LANG.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset. The first one with a value decides even if its
        // language is unknown: LC_ALL=C with LANG=vi_VN gives "Unknown".
        if (value && *value) return FromLocale(value);
    }
    return "Unknown";
}

}  // namespace game
