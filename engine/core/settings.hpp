#pragma once
// Client settings: the built-in defaults in assets/settings/defaults.json,
// overridden by a config file ($XDG_CONFIG_HOME/duel/config.json or --config),
// then by `MEMBER=VALUE` assignments from the command line. Only members the
// defaults know are accepted, with the defaults' types.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

class Settings {
public:
    // The settings, or a message saying what is wrong with a file or assignment.
    using Result = std::variant<nlohmann::json, std::string>;

    // `configPath` empty: the user's config file when it exists.
    static Result Load(const std::string& configPath, const std::vector<std::string>& assignments);
    // Applies one file's members or one assignment onto `settings`.
    static std::optional<std::string> Merge(nlohmann::json& settings,
                                            const nlohmann::json& overrides,
                                            const std::string& origin);
    static std::optional<std::string> Assign(nlohmann::json& settings,
                                             const std::string& assignment);
    static std::string DefaultConfigPath();

    // Members of the calling thread's world settings, with a fallback.
    static std::string GetString(const std::string& member, const std::string& fallback = "");
    static int GetInt(const std::string& member, int fallback = 0);
    static float GetFloat(const std::string& member, float fallback = 0);
    static bool GetBool(const std::string& member, bool fallback = false);
    static const nlohmann::json& Get(const std::string& member);
};

}  // namespace engine
