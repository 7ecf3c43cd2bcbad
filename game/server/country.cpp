/*
 * Two events, the end of the country lookup and the game server's connection, meet in
 * CheckOnLoaded in either order, and the second of them triggers sendCheck. GetLocateCountry gets
 * there through OnLookupEnded, from a stored name, the reply or the timer. Stored only reads the
 * preference, which the reply's handler writes.
 */
#include "game/server/country.hpp"

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/settings.hpp"
#include "engine/core/world.hpp"
#include "engine/http/http_client.hpp"
#include "engine/prefs/prefs.hpp"
#include "game/server/sv_check.hpp"

namespace game {
namespace {
constexpr const char* kWaitName = "_WaitOutTime";
// Longer names than this are no country, whatever the service says.
constexpr size_t kMaxCountryLength = 100;
}  // namespace

std::string Country::Stored() {
    std::string stored = engine::Prefs::GetString(kPrefKey);
    return stored.empty() ? kDefaultCountry : stored;
}

std::optional<std::string> Country::Parse(std::string_view body) {
    // Parsing without exceptions turns malformed text into a discarded value, which is not an
    // object, so it ends as nullopt like a missing country.
    auto doc = nlohmann::json::parse(body, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    auto it = doc.find("country");
    if (it == doc.end() || !it->is_string()) return std::nullopt;
    std::string name = it->get<std::string>();
    if (name.empty() || name.size() > kMaxCountryLength) return std::nullopt;
    return name;
}

void Country::OnDestroy() {
    if (instace == this) instace = nullptr;
}

void Country::GetLocateCountry() {
    if (!engine::Prefs::GetString(kPrefKey).empty()) {
        OnLookupEnded();
        return;
    }
    // The timer is set before the request goes out, so the reply's handler can cancel it however
    // soon it runs.
    Invoke(kWaitName, kWaitSeconds, [this] {
        engine::Log::Info("country lookup: no answer within {} s; going on without it",
                          kWaitSeconds);
        OnLookupEnded();
    });
    engine::HttpOptions options;
    options.timeoutSeconds = SVCheck::RequestSeconds();
    options.maxBodyBytes = SVCheck::kMaxReplyBytes;
    options.owner = Life();
    std::string url = engine::Settings::GetString("CountryLookupUrl");
    engine::Http::Of(object().world())
        .Get(
            url,
            [this, url](const engine::HttpResult& result) {
                CancelInvoke(kWaitName);
                auto country = result.Ok() ? Parse(result.body) : std::nullopt;
                // A failed lookup stores nothing, so the key stays empty and the next start asks
                // again.
                if (country)
                    engine::Prefs::SetString(kPrefKey, *country);
                else
                    engine::Log::Warn("country lookup {}: {}", url,
                                      result.Ok() ? "no \"country\" in the reply" : result.message);
                OnLookupEnded();
            },
            options);
}

void Country::OnLookupEnded() {
    isLoaded = true;
    CheckOnLoaded(false);
}

void Country::CheckOnLoaded(bool isSocket) {
    if (isSocket) SocketReady = true;
    // OnCheck lets one check through: a reply arriving after the timeout comes here again and
    // stops, unless AllowCheckAgain has cleared the flag.
    if (!isLoaded || !SocketReady || OnCheck) return;
    OnCheck = true;
    if (sendCheck) sendCheck();
}

}  // namespace game
