/*
 * Chooses, loads and looks up the texts of the current language. A set comes in through LoadJson
 * from a local file or through LanguagePasre from the server; either one replaces the whole
 * per-thread `current`, which GetValue reads at each lookup. The stored preference decides which
 * file a new GetLanguage loads, so SwitchLanguage writes it first, then constructs a loader and
 * only then calls the listeners, which re-read their texts.
 */
#include "game/ui/languages.hpp"

#include <utility>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/prefs/prefs.hpp"
#include "game/ui/set_text.hpp"
#include "game/ui/system_language.hpp"

namespace game {
namespace {
using engine::Log;
using engine::Prefs;
using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* kDefaultName = "English";
constexpr const char* kDefaultCode = "EN";

// A text set is { language: { section: { key: text } } }: a container deeper
// than that is never a text, so it is dropped while parsing and hostile
// nesting from the network costs neither stack nor memory.
constexpr int kTextDepth = 3;

bool KeepShallow(int depth, json::parse_event_t event) {
    bool opens =
        event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    // Depth is 0 for the outermost object, 1 for the sections and 2 for the keys of one section,
    // so a container that opens in place of a text is at 3 and is dropped.
    return !(opens && depth >= kTextDepth);
}

// The sections of a server set: the value of its first member in document
// order, whatever that member is called; none when the set is malformed.
std::optional<json> ParseServerSet(const std::string& text) {
    auto keep = [](int depth, ordered_json::parse_event_t event, ordered_json&) {
        return KeepShallow(depth, event);
    };
    // ordered_json keeps members as written, while plain json sorts them by key and could put
    // another one first. Malformed text gives a discarded value, which fails the object test
    // below.
    ordered_json doc = ordered_json::parse(text, keep, /*allow_exceptions=*/false);
    if (!doc.is_object() || doc.empty()) return std::nullopt;
    const ordered_json& sections = doc.begin().value();
    if (!sections.is_object()) return std::nullopt;
    return json(sections);
}

struct Listener {
    int id;
    std::function<void()> fn;
};
thread_local std::vector<Listener> tListeners;
// Ids start at 1 and count up, so the -1 a screen holds before it registers matches no listener.
thread_local int tNextListenerId = 1;

// The key list is included here with macros that turn each entry into a string. The accessors in
// Languages::Current come from the same list, so a key added there appears in both.
const std::vector<Languages::SectionKeys> kKeys = {
// clang-format off
#define DUEL_SECTION_BEGIN(section) {#section, {
#define DUEL_TEXT(key) #key,
#define DUEL_TEXT_NAMED(name, key) key,
#define DUEL_SECTION_END() }},
#include "game/ui/language_keys.def"
#undef DUEL_SECTION_BEGIN
#undef DUEL_TEXT
#undef DUEL_TEXT_NAMED
#undef DUEL_SECTION_END
    // clang-format on
};

}  // namespace

Languages::GetLanguage::GetLanguage() {
    std::string stored = Prefs::GetString(kPrefKey);
    // LoadJson stores a code, so the system language is asked only while no choice has been
    // stored.
    if (stored.empty())
        LoadJson(SystemLanguage::IsVietnamese() ? "Vietnamese" : kDefaultName);
    else
        LoadJson(CodeToName(stored));
}

std::string Languages::GetLanguage::CodeToName(const std::string& code) {
    auto it = CodeLanguages.find(code);
    return it == CodeLanguages.end() ? kDefaultName : it->second;
}

std::string Languages::GetLanguage::NameToCode(const std::string& name) {
    for (const auto& [code, languageName] : CodeLanguages)
        if (languageName == name) return code;
    return kDefaultCode;
}

void Languages::GetLanguage::LoadJson(const std::string& jsonName) {
    CurrentLanguageName = jsonName;
    Prefs::SetString(kPrefKey, NameToCode(jsonName));
    // The old texts go before the file is read. If loading fails, lookups find nothing instead of
    // answering in the former language.
    current.reset();
    auto doc = engine::Resources::ReadJson("Languages/" + jsonName + ".json");
    if (!doc) return;  // already logged
    // On JSON that is not an object find returns end() and does not throw, so it may stand before
    // the object test.
    auto it = doc->find(jsonName);
    if (!doc->is_object() || it == doc->end() || !it->is_object()) {
        Log::Error("language file '{}' has no section object named '{}'", jsonName, jsonName);
        return;
    }
    current = std::move(*it);
}

std::string Languages::GetLanguage::GetCurrentNameLanguage() {
    std::string stored = Prefs::GetString(kPrefKey);
    return stored.empty() ? SystemLanguage::Name() : CodeToName(stored);
}

void Languages::GetLanguage::LanguagePasre(const std::string& text, SetText& st) {
    auto sections = ParseServerSet(text);
    if (!sections) return;  // the local texts stay in force
    // The set replaces the local texts and is not merged with them: a key it lacks has no text,
    // even if the local file has one. The stored code and CurrentLanguageName stay as they were.
    current = std::move(*sections);
    st.Set();
}

std::optional<std::string> Languages::Current::GetValue(std::string_view classChild,
                                                        std::string_view varName) {
    const auto& texts = GetLanguage::current;
    if (!texts) return std::nullopt;
    auto section = texts->find(classChild);
    // ParseServerSet checks no deeper than the object of sections, so the shape of a section and
    // of a text is tested at each lookup.
    if (section == texts->end() || !section->is_object()) return std::nullopt;
    auto value = section->find(varName);
    if (value == section->end()) return std::nullopt;
    if (!value->is_string()) {
        Log::Warn("localised text {}/{} is not a text", classChild, varName);
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::string Languages::StatusKey(std::string_view statusName) {
    return statusName == "Custom" ? "InGame" : std::string(statusName);
}

std::string Languages::StageKey(int stage) {
    static constexpr const char* kStages[] = {"None", "DestroyedCity", "Storehouse", "CityOnFire",
                                              "TrainingRoom"};
    // The test comes before indexing: -1 and 5 give an empty key, 4 gives the last stage.
    if (stage < 0 || stage >= static_cast<int>(std::size(kStages))) return {};
    return kStages[stage];
}

const std::vector<Languages::SectionKeys>& Languages::Keys() {
    return kKeys;
}

bool Languages::SwitchLanguage(const std::string& code) {
    if (code == Prefs::GetString(kPrefKey)) return false;
    Prefs::SetString(kPrefKey, code);
    // Constructing the loader reads back the code stored just above. For a code that CodeLanguages
    // lacks it loads English, and LoadJson then stores "EN" in its place.
    GetLanguage loader;
    // A listener may add or remove listeners (a screen closing itself).
    auto listeners = tListeners;
    // A listener removed by an earlier one in this round is still in the copy and is called, so
    // each must cope with its owner being gone, as TopUI does with its Ref.
    for (auto& listener : listeners)
        engine::World::Guard("language changed listener", listener.fn);
    return true;
}

int Languages::AddLanguageChangedListener(std::function<void()> listener) {
    int id = tNextListenerId++;
    tListeners.push_back({id, std::move(listener)});
    return id;
}

// An id that is unknown or already removed changes nothing.
void Languages::RemoveLanguageChangedListener(int id) {
    std::erase_if(tListeners, [id](const Listener& l) { return l.id == id; });
}

void Languages::LogBadFormat(std::string_view pattern, const char* why) {
    Log::Warn("localised format '{}' is malformed ({}); shown unformatted", pattern, why);
}

}  // namespace game
