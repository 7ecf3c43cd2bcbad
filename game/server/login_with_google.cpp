/*
 * Signs a player in through the player service over HTTP in two chained requests. Login asks for
 * the player, OnPlayer keeps the id and asks for the picture, and the picture's callback hands
 * over to OutsideAccount::SignIn. Trouble before an id is known ends in Failed, while the picture
 * request goes on to the sign-in whatever its result.
 */
#include "game/server/login_with_google.hpp"

#include "engine/core/log.hpp"
#include "engine/core/settings.hpp"
#include "game/server/fb_manager.hpp"
#include "game/server/login.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"

namespace game {
using nlohmann::json;

void LoginWithGoogle::Start() {
    service_ = engine::Settings::GetString("GameServicesUrl", "http://127.0.0.1:7580/games");
    activated_ = true;
}

void LoginWithGoogle::Login() {
    // The button can call this before the component's own Start has run, and service_ would still
    // be empty then.
    if (!activated_) Start();
    std::string token = OutsideAccount::Key();
    if (token.empty()) return Failed("no account key could be kept in the data folder");
    engine::HttpOptions options;
    options.owner = Life();
    engine::Http::Of(object().world())
        .Get(
            service_ + "/player?token=" + token,
            [this](const engine::HttpResult& r) { OnPlayer(r); }, options);
}

void LoginWithGoogle::OnPlayer(const engine::HttpResult& result) {
    // Parsing without exceptions turns bad text into a discarded value, and a failed request gives
    // null; neither is an object, so both end in the check below.
    json player = result.Ok() ? json::parse(result.body, nullptr, false) : json();
    // The object test comes first because value() throws on anything but an object. A missing
    // playerId reads as null and fails the string test.
    if (!player.is_object() || !player.value("playerId", json()).is_string() ||
        player["playerId"].get<std::string>().empty())
        return Failed(result.Ok() ? "the player could not be read" : result.message);
    // Kept in a member because the picture callback reads it after this method has returned.
    id_ = player["playerId"].get<std::string>();
    engine::Log::Info("Login Successfully");
    engine::Log::Info("ID: {}", id_);
    engine::HttpOptions options;
    options.owner = Life();
    options.timeoutSeconds = OutsideAccount::AvatarWaitSeconds();
    engine::Http::Of(object().world())
        .Get(
            service_ + "/player/picture?token=" + OutsideAccount::Key(),
            [this](const engine::HttpResult& r) {
                OutsideAccount::TakeAvatar(r, "game-services sign-in");
                OutsideAccount::SignIn(id_, cts);
            },
            options);
}

void LoginWithGoogle::Failed(const std::string& why) {
    engine::Log::Warn("game-services sign-in failed: {}", why);
    MsgBox::Show(Languages::Current::MsgBox::LoginFailed(), MsgboxButtons::OkError);
    if (cts) cts->ShowUI();
}

}  // namespace game
