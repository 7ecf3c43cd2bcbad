#pragma once
// The game-services sign-in. On a desktop it talks to the stand-in player
// service of duel-gameserver's web side (setting "GameServicesUrl") with the
// same account key as the social sign-in. A failed sign-in tells the player and
// returns to the sign-in buttons; a missing picture leaves the default avatar.
#include <string>

#include "engine/core/component.hpp"
#include "engine/http/http_client.hpp"
#include "game/server/sign_in_hooks.hpp"

namespace game {

class SignInPanel;

class LoginWithGoogle : public engine::Component, public GameServicesSignIn {
public:
    SignInPanel* cts = nullptr;

    // Activates the game-services platform.
    void Start() override;
    bool IsActivated() const { return activated_; }
    void Login();
    // The sign-in panel's button.
    void SignIn() override { Login(); }

private:
    void OnPlayer(const engine::HttpResult& result);
    void Failed(const std::string& why);

    bool activated_ = false;
    std::string service_;
    std::string id_;
};

}  // namespace game
