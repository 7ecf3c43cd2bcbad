#pragma once
// The start-up screen's behaviour: from launch to the sign-in buttons. It checks
// that the device is online, reads the remote status file (which can close the
// game with a message) while the country is looked up, connects the social
// sign-in service, the room service and the game server at once, asks the game
// server whether this client may play ("CheckServer", which also brings the
// texts and the advertising configuration) and only then shows the sign-in
// panel. Every failure ends in a message box, with a retry or with quitting; the
// back key asks whether to quit.
//
// The sign-ins plug in through `fBManager` and `loginWithGoogle` (see
// sign_in_hooks.hpp); until something is installed a button logs a line and
// gives the panel back.
#include <functional>
#include <optional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/net/room_callbacks.hpp"
#include "game/server/game_types.hpp"
#include "game/server/sign_in_hooks.hpp"
#include "game/server/sv_check.hpp"

namespace engine {
class Object;
class RectTransform;
}  // namespace engine

namespace game {

class Country;
class LoginPanelAnimation;
class SetText;
struct RequestFailure;
enum class MsgboxButtons : int32_t;

// One flag per service of the start-up.
struct ServiceFlags {
    bool SocketServer = false;  // the game server (and its server check)
    bool RoomService = false;
    bool Fb = false;  // the social sign-in service

    bool All() const { return SocketServer && RoomService && Fb; }
};

class ConnectToServers : public engine::Component, public engine::net::RoomCallbacks {
public:
    static inline thread_local engine::Ref<ConnectToServers> instance;
    // The attempt for a service has finished / has succeeded.
    static inline thread_local ServiceFlags ConnectCompleteds;
    static inline thread_local ServiceFlags ConnectSuccessfuls;

    static constexpr const char* kAppVersion = "v1.0.0";  // the room service's
    static constexpr int kRoomSendRate = 20;
    static constexpr int kFrameRate = 60;
    static constexpr int kClientVersion = 1;  // the protocol version the server checks
    static constexpr float kInternetCheckDelay = 1;

    // The sign-ins; the social one is also set up as one of the three services.
    // Both live on this screen's object (or outlive it).
    SocialSignIn* fBManager = nullptr;
    GameServicesSignIn* loginWithGoogle = nullptr;
    // Whether a sign-in with an existing account is under way or done: a kick
    // then reads as "signed in elsewhere".
    std::function<bool()> signInUnderWay;

    // The look, set by the scene's builder.
    engine::Ref<LoginPanelAnimation> AnimatorShowUILogin;
    engine::Ref<engine::RectTransform> rect;  // where the loading indicator sits
    engine::Ref<engine::Object> Loading;
    engine::Ref<engine::Object> HideUI;   // the cover while signing in
    engine::Ref<engine::Object> LoginUI;  // the sign-in panel
    engine::Ref<SetText> setText;         // the screen's fixed labels
    // Re-reads the screen's other labels after the server's texts arrive.
    std::function<void()> refreshTexts;

    bool isConnected = false;
    std::string MessageError;
    std::string IPSocketServer;  // the setting "GameServerAddress"
    int PortSocketServer = 7512;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // The two sign-in buttons.
    void OnSocialButton();
    void OnGameServicesButton();
    // Covers the panel while a sign-in runs: the loading indicator in the middle.
    void HideUILogin();
    // Uncovers the panel again (after a failed sign-in).
    void ShowUI();
    // Hides everything, the indicator back in its corner (a new account's nickname).
    void HideAll();

    void OnConnectedToMaster() override;
    void OnDisconnected(engine::net::DisconnectCause cause) override;

private:
    void BeginInternetCheck();
    void CheckInternet();
    void OnStatus(const std::optional<ServerStatus>& status);
    void SetupFb();
    void ConnectRoom();
    void ConnectSocket();
    void RoomConnectFailed(engine::net::DisconnectCause cause);
    void OnSocketConnected(bool connected);
    void SendCheckServer();
    void CallbackCheckServer(const std::string& data);
    void CheckServerFailed(const std::string& why);
    void OnServerDisconnected(TypeDisconnect type);
    void Reconnect();
    void OnBack();
    void ShowError(const std::string& text, std::function<void()> onOk);
    void Quit();
    void SetLoading(bool shown);

    engine::Ref<Country> country_;
    struct OpenBox {
        std::string text;
    };
    std::optional<OpenBox> openBox_;  // an OK box of this screen, waiting for its answer
    bool askingQuit_ = false;
    bool stopped_ = false;  // a message ends the start-up for good
};

}  // namespace game
