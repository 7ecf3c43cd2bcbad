#pragma once
// The remote status file ("Config.json"), which can close the whole game with a
// message: its address (the setting "StatusFileUrl") and how its text is read.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/http/http_client.hpp"

namespace game {

struct ServerStatus {
    bool Active = false;
    nlohmann::json Message = nlohmann::json::object();  // language name → text
    std::string OpenURL;

    // The text for `languageName`, else the "English" one; none when neither is a text.
    std::optional<std::string> MessageFor(const std::string& languageName) const;
};

class SVCheck {
public:
    // The file's address, from the settings.
    static std::string URL();
    // The status a reply body holds; none for text that is not a JSON object
    // with a flag "Active" (a wrong "Message" or "OpenURL" counts the same).
    static std::optional<ServerStatus> Parse(std::string_view body);
    // Fetches and reads the file; `done` gets none when the request failed or
    // the reply could not be read. Runs on the world's thread.
    static void Fetch(engine::World& world, engine::LifeHandle owner,
                      std::function<void(std::optional<ServerStatus>)> done);

    // Limits for the web requests of the start-up (settings with these defaults).
    static float RequestSeconds();
    static constexpr size_t kMaxReplyBytes = 64 * 1024;
};

}  // namespace game
