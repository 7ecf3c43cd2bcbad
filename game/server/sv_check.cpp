/*
 * Fetches the status file and turns it into a ServerStatus. Fetch takes the address and time limit
 * from the settings and passes a successful reply to Parse. A failed request and an unreadable
 * reply both reach the caller as an empty optional, and only the log tells them apart.
 */
#include "game/server/sv_check.hpp"

#include <utility>

#include "engine/core/log.hpp"
#include "engine/core/settings.hpp"

namespace game {
namespace {
using nlohmann::json;

constexpr float kDefaultRequestSeconds = 5;
}  // namespace

std::optional<std::string> ServerStatus::MessageFor(const std::string& languageName) const {
    // An entry that is not a string is passed over like a missing one, so a number under the
    // wanted language still leads to the English text.
    for (const std::string& name : {languageName, std::string("English")})
        if (auto it = Message.find(name); it != Message.end() && it->is_string())
            return it->get<std::string>();
    return std::nullopt;
}

std::string SVCheck::URL() {
    return engine::Settings::GetString("StatusFileUrl", "http://127.0.0.1:7580/Config.json");
}

float SVCheck::RequestSeconds() {
    return engine::Settings::GetFloat("StartupRequestSeconds", kDefaultRequestSeconds);
}

std::optional<ServerStatus> SVCheck::Parse(std::string_view body) {
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so is refused by the next check.
    json doc = json::parse(body, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    auto active = doc.find("Active");
    if (active == doc.end() || !active->is_boolean()) return std::nullopt;
    ServerStatus status;
    status.Active = active->get<bool>();
    // A missing "Message" leaves the empty object from the struct's default, but a null one is
    // refused.
    if (auto it = doc.find("Message"); it != doc.end()) {
        if (!it->is_object()) return std::nullopt;
        status.Message = *it;
    }
    // Here null counts as absent and leaves the address empty.
    if (auto it = doc.find("OpenURL"); it != doc.end() && !it->is_null()) {
        if (!it->is_string()) return std::nullopt;
        status.OpenURL = it->get<std::string>();
    }
    return status;
}

void SVCheck::Fetch(engine::World& world, engine::LifeHandle owner,
                    std::function<void(std::optional<ServerStatus>)> done) {
    engine::HttpOptions options;
    options.timeoutSeconds = RequestSeconds();
    options.maxBodyBytes = kMaxReplyBytes;
    options.owner = std::move(owner);
    // The callback captures its own copy for the log, since it may run after Fetch has returned.
    std::string url = URL();
    engine::Http::Of(world).Get(
        url,
        [url, done = std::move(done)](const engine::HttpResult& result) {
            if (!result.Ok()) {
                engine::Log::Warn("status file {}: {}", url, result.message);
                return done(std::nullopt);
            }
            auto status = Parse(result.body);
            if (!status)
                engine::Log::Warn("status file {}: not a status (\"Active\" missing)", url);
            done(std::move(status));
        },
        options);
}

}  // namespace game
