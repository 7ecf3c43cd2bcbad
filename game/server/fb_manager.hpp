#pragma once
// The social-network sign-in. On a desktop it talks to the stand-in social
// network of duel-gameserver's web side (setting "SocialGraphUrl"): the account
// is a key kept in the data folder (or chosen with --user), so this machine's
// player comes back as the same player. The graph gives the id ("/me") and a
// 64 × 64 picture ("/me/picture"); a picture that fails, does not decode or is
// late (setting "AvatarWaitSeconds") leaves the default avatar, and the sign-in
// goes on.
#include <functional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/http/http_client.hpp"
#include "game/server/sign_in_hooks.hpp"

namespace engine {
class World;
}

namespace game {

class SignInPanel;

// The outside account of this machine's player, shared by both sign-ins.
class OutsideAccount {
public:
    // Set from the command line (--user); empty: the key kept in the data folder.
    static inline thread_local std::string chosenKey;
    static constexpr const char* kKeyFile = "player_key.txt";

    // The key, made and stored on the first call of a fresh data folder; empty
    // when it can be neither read nor stored.
    static std::string Key();
    // Library::Avatar from a picture reply, scaled to 64 × 64; the default avatar
    // when the request failed or the bytes are not a picture.
    static void TakeAvatar(const engine::HttpResult& result, const char* service);
    // Login::GetUser with the id and the avatar scaled to 32 × 32 as a JPEG.
    static void SignIn(const std::string& id, SignInPanel* panel);
    static float AvatarWaitSeconds();
};

class FBManager : public engine::Component, public SocialSignIn {
public:
    // The screen in charge of the sign-in panel; it lives in the same scene.
    SignInPanel* cts = nullptr;
    std::string id;
    bool CheckInfo = false;
    bool CheckAvatar = false;
    bool CheckGetUser = false;

    // Initialises the social service (start-up); `done` hears whether it is ready.
    void Setup(std::function<void(bool initialised)> done) override;
    void Setup();
    bool IsInitialized() const { return initialized_; }
    // Starts the sign-in; false, doing nothing, before Setup.
    bool FBLogin();
    // The sign-in panel's button: FBLogin, or its failure message when it cannot start.
    void SignIn() override;

    void Update() override;

private:
    void OnMe(const engine::HttpResult& result);
    static void Fatal(const std::string& text);

    bool initialized_ = false;
    std::string graph_;
};

}  // namespace game
