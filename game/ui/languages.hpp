#pragma once
// Localised texts. Every text the game shows is looked up by (section, key) in
// the texts of the current language: a local language file, or the set the game
// server sends at start-up. The client holds only the key names (language_keys.def),
// the two language codes and the rules that choose the language.
//
// State is per client: one client runs on one thread, so it is thread_local.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace game {

class SetText;

class Languages {
public:
    // Language code to language name: the only languages a player can choose.
    static inline const std::map<std::string, std::string> CodeLanguages = {
        {"EN", "English"},
        {"VI", "Vietnamese"},
    };
    // Name of the language file last loaded.
    static inline thread_local std::string CurrentLanguageName;

    // The stored preference holding the chosen language code.
    static constexpr const char* kPrefKey = "CurrentLanguage";

    // The loader. Constructing one loads a language at once: the stored code's
    // language, or on a first start the system language (Vietnamese or English).
    class GetLanguage {
    public:
        GetLanguage();

        // The texts in force: { section: { key: text } }, or none.
        static inline thread_local std::optional<nlohmann::json> current;

        // "English" for a code that CodeLanguages lacks.
        static std::string CodeToName(const std::string& code);
        // The first code whose name matches; "EN" for a name that CodeLanguages lacks.
        static std::string NameToCode(const std::string& name);
        // Loads the local file of `jsonName` and stores its code as the chosen one.
        static void LoadJson(const std::string& jsonName);
        // The language name the game server is told: the stored language's, else the
        // system language as the platform names it ("French").
        static std::string GetCurrentNameLanguage();
        // Replaces every text with a set from the game server (the JSON text of a
        // language file of any name) and refreshes `st`. A malformed set changes
        // nothing and `st` is not refreshed.
        static void LanguagePasre(const std::string& text, SetText& st);
    };

    class Current {
    public:
        // The text of `varName` in section `classChild`; none when the section or
        // the key is missing, or the member is not a text (logged).
        static std::optional<std::string> GetValue(std::string_view classChild,
                                                   std::string_view varName);
        // GetValue as a label text: empty when there is none.
        static std::string Text(std::string_view classChild, std::string_view varName) {
            return GetValue(classChild, varName).value_or(std::string());
        }

        // One accessor per key, e.g. Languages::Current::MsgBox::NoInternet(); each
        // returns the label text (empty when the current texts lack it).
        // clang-format off
#define DUEL_SECTION_BEGIN(section) \
        struct section { static constexpr std::string_view kSection = #section;
#define DUEL_TEXT(key) static std::string key() { return Text(kSection, #key); }
#define DUEL_TEXT_NAMED(name, key) static std::string name() { return Text(kSection, key); }
#define DUEL_SECTION_END() };
#include "game/ui/language_keys.def"
#undef DUEL_SECTION_BEGIN
#undef DUEL_TEXT
#undef DUEL_TEXT_NAMED
#undef DUEL_SECTION_END
        // clang-format on
    };

    // Keys built at run time.
    // Presence text key: the status name, with "Custom" shown as "InGame".
    static std::string StatusKey(std::string_view statusName);
    // Stage name key: "None" for stage 0, else the stage's name; empty for an unknown stage.
    static std::string StageKey(int stage);
    // Tutorial tip key, "tip1" to "tip17".
    static std::string TipKey(int number) {
        return "tip" + std::to_string(number);
    }

    // The section and key lists, as language files must hold them.
    struct SectionKeys {
        std::string_view section;
        std::vector<std::string_view> keys;
    };
    static const std::vector<SectionKeys>& Keys();

    // The settings screen's language toggle. Choosing the stored language does
    // nothing and returns false; otherwise the code is stored, its file loaded,
    // and every open screen's listener re-reads its texts.
    static bool SwitchLanguage(const std::string& code);
    // Open screens register here to re-read their texts after a switch.
    static int AddLanguageChangedListener(std::function<void()> listener);
    static void RemoveLanguageChangedListener(int id);

    // Fills "{0}", "{1}"... of a localised format. Texts may come from the game
    // server, so a malformed format is logged and shown as it stands.
    template <typename... Args>
    static std::string Format(std::string_view pattern, const Args&... args) {
        try {
            return fmt::format(fmt::runtime(pattern), args...);
        } catch (const fmt::format_error& e) {
            LogBadFormat(pattern, e.what());
            return std::string(pattern);
        }
    }

private:
    static void LogBadFormat(std::string_view pattern, const char* why);
};

}  // namespace game
