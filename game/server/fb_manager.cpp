/*
 * Signs the player in with a key that stands for the account. FBLogin sends the profile and
 * picture requests together; their handlers set CheckInfo and CheckAvatar, and Update, once it
 * sees both, passes the id on through OutsideAccount::SignIn. The picture travels separately, in
 * Library::Avatar, which TakeAvatar fills and SignIn reads. Setup has to succeed first, since it
 * supplies the graph address. A failed profile ends in a message box that quits; a failed picture
 * does not.
 */
#include "game/server/fb_manager.hpp"

#include <cstdio>
#include <random>

#include "engine/core/log.hpp"
#include "engine/core/settings.hpp"
#include "engine/core/world.hpp"
#include "game/server/library.hpp"
#include "game/server/local_storage.hpp"
#include "game/server/login.hpp"
#include "game/ui/msg_box.hpp"

namespace game {
namespace {
using nlohmann::json;

// The result is "p" and 16 hex digits, 17 characters, which fits the buffer with its terminator
// and passes IsKey.
std::string FreshKey() {
    std::random_device device;
    char key[20];
    std::snprintf(key, sizeof key, "p%08x%08x", device(), device());
    return key;
}

// FBLogin puts the key into a query string without escaping it, and these characters need none
// there.
bool IsKey(const std::string& key) {
    return !key.empty() && key.size() <= 64 &&
           key.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") ==
               std::string::npos;
}

}  // namespace

std::string OutsideAccount::Key() {
    if (!chosenKey.empty()) return chosenKey;
    if (auto stored = LocalStorage::ReadFile(kKeyFile)) {
        std::string key(stored->begin(), stored->end());
        if (IsKey(key)) return key;
        engine::Log::Warn("sign-in: {} does not hold a player key; a new one is made", kKeyFile);
    }
    std::string key = FreshKey();
    // A key that could not be stored is not used: the next start would make another one, and the
    // player would come back as somebody else.
    if (!LocalStorage::SaveFile({key.begin(), key.end()}, kKeyFile)) return {};
    return key;
}

float OutsideAccount::AvatarWaitSeconds() {
    return engine::Settings::GetFloat("AvatarWaitSeconds", 5);
}

void OutsideAccount::TakeAvatar(const engine::HttpResult& result, const char* service) {
    std::optional<Picture> picture;
    if (!result.Ok())
        engine::Log::Warn("{}: the profile picture failed: {}", service, result.message);
    else if (!(picture =
                   LocalStorage::ConvertBytesToTexture2D({result.body.begin(), result.body.end()})))
        engine::Log::Warn("{}: the profile picture is not a picture ({} bytes)", service,
                          result.body.size());
    // Library::Avatar is replaced on failure too, so an earlier picture does not linger.
    Library::Avatar = picture ? std::make_shared<const Picture>(Library::ScaleTexture(
                                    *picture, LocalStorage::kAvatarSide, LocalStorage::kAvatarSide))
                              : LocalStorage::DefaultAvatar();
}

void OutsideAccount::SignIn(const std::string& id, SignInPanel* panel) {
    if (!Login::instance) {
        engine::Log::Error("sign-in: there is no sign-in screen for {}", id);
        return;
    }
    auto avatar = Library::Avatar ? Library::Avatar : LocalStorage::DefaultAvatar();
    Login::instance->GetUser(id, LocalStorage::JpegScaled(*avatar, Login::kUploadSide), panel);
}

// `done` runs before this returns; true means that the address could be parsed, not that the
// service answered.
void FBManager::Setup(std::function<void(bool initialised)> done) {
    Setup();
    if (done) done(initialized_);
}

void FBManager::SignIn() {
    if (FBLogin()) return;
    engine::Log::Warn("social sign-in: the service is not initialised");
    if (cts) cts->ShowUI();
}

void FBManager::Setup() {
    graph_ = engine::Settings::GetString("SocialGraphUrl", "http://127.0.0.1:7580/social");
    initialized_ = engine::ParseHttpAddress(graph_).has_value();
    if (!initialized_)
        engine::Log::Error("sign-in: SocialGraphUrl \"{}\" is not an address", graph_);
}

bool FBManager::FBLogin() {
    if (!initialized_) return false;
    std::string token = OutsideAccount::Key();
    if (token.empty()) {
        Fatal("The sign-in could not keep its account in the data folder.");
        // True although nothing was sent: the message box has taken over, and false would make
        // SignIn uncover the panel.
        return true;
    }
    // Cleared before the requests go out, because their handlers set the first two and Update acts
    // on them.
    CheckInfo = CheckAvatar = CheckGetUser = false;
    engine::HttpOptions me;
    me.owner = Life();
    engine::Http& http = engine::Http::Of(object().world());
    http.Get(
        graph_ + "/me?access_token=" + token, [this](const engine::HttpResult& r) { OnMe(r); }, me);
    engine::HttpOptions picture = me;
    picture.timeoutSeconds = OutsideAccount::AvatarWaitSeconds();
    http.Get(
        graph_ + "/me/picture?width=64&height=64&access_token=" + token,
        [this](const engine::HttpResult& r) {
            OutsideAccount::TakeAvatar(r, "social sign-in");
            // Set whatever the outcome, otherwise a failed picture would keep Update waiting.
            CheckAvatar = true;
        },
        picture);
    return true;
}

void FBManager::OnMe(const engine::HttpResult& result) {
    json me = result.Ok() ? json::parse(result.body, nullptr, false) : json();
    // The object check comes first because value() throws on anything else; an id sent as a number
    // is refused too.
    if (!me.is_object() || !me.value("id", json()).is_string() ||
        me["id"].get<std::string>().empty()) {
        json error = json::parse(result.body, nullptr, false);
        // The service's own error.message wins, even when the request itself failed; the other two
        // texts are fallbacks.
        std::string text =
            error.is_object() && error.value("error", json()).is_object() &&
                    error["error"].value("message", json()).is_string()
                ? error["error"]["message"].get<std::string>()
                : (result.Ok() ? std::string("The profile could not be read.") : result.message);
        engine::Log::Warn("social sign-in: /me failed: {}", text);
        Fatal(text);
        return;
    }
    id = me["id"].get<std::string>();
    CheckInfo = true;
}

void FBManager::Update() {
    if (CheckInfo && CheckAvatar && !CheckGetUser) {
        CheckGetUser = true;
        OutsideAccount::SignIn(id, cts);
    }
}

void FBManager::Fatal(const std::string& text) {
    MsgBox::Show(text, MsgboxButtons::OkError,
                 MsgBox::OkCallback([] { engine::World::Current().RequestQuit(0); }));
}

}  // namespace game
