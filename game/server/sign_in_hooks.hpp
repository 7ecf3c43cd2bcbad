#pragma once
// The two outside sign-ins the start-up screen offers. The sign-in code plugs
// its components in through these interfaces (ConnectToServers::fBManager and
// ::loginWithGoogle); the start-up screen only knows that a service can be set
// up and that a button starts a sign-in.
#include <functional>

namespace game {

// The social-network sign-in service.
class SocialSignIn {
public:
    virtual ~SocialSignIn() = default;
    // Initialises the service; `done` runs once, on the world's thread, with
    // whether it is ready.
    virtual void Setup(std::function<void(bool initialised)> done) = 0;
    // The player pressed the social-network button (the panel is already covered).
    virtual void SignIn() = 0;
};

// The game-services sign-in.
class GameServicesSignIn {
public:
    virtual ~GameServicesSignIn() = default;
    virtual void SignIn() = 0;
};

}  // namespace game
