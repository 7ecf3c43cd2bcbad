/*
 * Builds the client settings in layers and reads them back by name. Load starts from the built-in
 * defaults, merges a config file over them, then applies the assignments in order, so a later
 * layer wins. Merge and Assign check a new value against the one it replaces, and the first
 * failure ends the load with a message. The getters read the settings held by the calling thread's
 * world.
 */
#include "engine/core/settings.hpp"

#include <cstdlib>
#include <filesystem>

#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"

namespace engine {
using nlohmann::json;

// A variable that is set but empty counts as unset. On an empty result Load looks for no file.
std::string Settings::DefaultConfigPath() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::string(xdg) + "/duel/config.json";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/duel/config.json";
    return "";
}

Settings::Result Settings::Load(const std::string& configPath,
                                const std::vector<std::string>& assignments) {
    auto defaults = Resources::ReadJson("settings/defaults.json");
    if (!defaults || !defaults->is_object())
        return std::string("the built-in settings (settings/defaults.json) cannot be read");
    json settings = *defaults;

    std::string path = configPath.empty() ? DefaultConfigPath() : configPath;
    std::error_code ec;
    bool explicitPath = !configPath.empty();
    // A path given by the caller skips the existence check, so a missing file is reported by the
    // read below, while a missing default file is passed over.
    if (!path.empty() && (explicitPath || std::filesystem::exists(path, ec))) {
        auto text = ReadFile(path);
        if (!text) return "cannot read the config file " + path;
        json file;
        try {
            file = json::parse(*text, nullptr, true, true);
        } catch (const std::exception& e) {
            return "the config file " + path + " is not valid JSON: " + e.what();
        }
        if (auto err = Merge(settings, file, path)) return *err;
    }
    for (const auto& a : assignments)
        if (auto err = Assign(settings, a)) return *err;
    return settings;
}

namespace {
// `a` is the current value, `b` its replacement. A float accepts an integer but not the reverse:
// 1.5 may become 2, while 2 may not become 2.5. A null default takes any type.
bool SameKind(const json& a, const json& b) {
    if (a.is_number() && b.is_number()) return !(a.is_number_integer() && b.is_number_float());
    return a.type() == b.type() || a.is_null();
}
}  // namespace

std::optional<std::string> Settings::Merge(json& settings, const json& overrides,
                                           const std::string& origin) {
    if (!overrides.is_object()) return origin + ": settings must be a JSON object";
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        // Must come before operator[], which would insert a missing key.
        if (!settings.contains(it.key())) return origin + ": unknown setting \"" + it.key() + "\"";
        json& target = settings[it.key()];
        if (!SameKind(target, it.value()))
            return origin + ": setting \"" + it.key() + "\" must be of type " + target.type_name();
        // Objects merge member by member, so members left out of the file keep their values; an
        // array is replaced whole.
        if (target.is_object()) {
            if (auto err = Merge(target, it.value(), origin)) return err;
        } else {
            target = it.value();
        }
    }
    return std::nullopt;
}

std::optional<std::string> Settings::Assign(json& settings, const std::string& assignment) {
    size_t eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0)
        return "--set expects MEMBER=VALUE, got \"" + assignment + "\"";
    std::string member = assignment.substr(0, eq);
    std::string value = assignment.substr(eq + 1);
    // Dotted members reach into nested objects.
    json* target = &settings;
    size_t start = 0;
    while (true) {
        size_t dot = member.find('.', start);
        // For "a.b" the first round takes "a" (dot at 1) and moves start to 2; the second finds no
        // dot and takes the rest, "b".
        std::string key = member.substr(start, dot == std::string::npos ? dot : dot - start);
        if (!target->is_object() || !target->contains(key))
            return "unknown setting \"" + member + "\"";
        target = &(*target)[key];
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    json parsed;
    if (target->is_string()) {
        // Strings are taken as typed, without JSON quotes; other types must parse as JSON.
        parsed = value;
    } else {
        try {
            parsed = json::parse(value);
        } catch (const std::exception&) {
            return "setting \"" + member + "\" expects a " + target->type_name() + ", got \"" +
                   value + "\"";
        }
    }
    if (!SameKind(*target, parsed))
        return "setting \"" + member + "\" expects a " + std::string(target->type_name()) +
               ", got \"" + value + "\"";
    *target = parsed;
    return std::nullopt;
}

// Finds top-level members only; dots are not split as in Assign. The shared null fails the typed
// getters' checks, which makes them return their fallback.
const json& Settings::Get(const std::string& member) {
    static const json kNull;
    World* w = World::CurrentOrNull();
    if (!w || !w->Settings().is_object()) return kNull;
    auto it = w->Settings().find(member);
    return it == w->Settings().end() ? kNull : *it;
}

std::string Settings::GetString(const std::string& member, const std::string& fallback) {
    const json& v = Get(member);
    return v.is_string() ? v.get<std::string>() : fallback;
}
int Settings::GetInt(const std::string& member, int fallback) {
    const json& v = Get(member);
    return v.is_number() ? v.get<int>() : fallback;
}
float Settings::GetFloat(const std::string& member, float fallback) {
    const json& v = Get(member);
    return v.is_number() ? v.get<float>() : fallback;
}
bool Settings::GetBool(const std::string& member, bool fallback) {
    const json& v = Get(member);
    return v.is_boolean() ? v.get<bool>() : fallback;
}

}  // namespace engine
