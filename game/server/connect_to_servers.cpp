/*
 * Takes the game from launch to the sign-in panel. Once the network is reachable and the status
 * file says the game is active, the social service, the room service and the game server are
 * started without waiting for one another. Each sets its flag in ConnectCompleteds when it has a
 * result, and in ConnectSuccessfuls if that result is good. Update waits for all the results, then
 * shows the panel or offers to retry what failed. Errors that allow no retry set stopped_, which
 * keeps Update from acting again.
 */
#include "game/server/connect_to_servers.hpp"

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/settings.hpp"
#include "engine/core/world.hpp"
#include "engine/net/room_client.hpp"
#include "engine/platform/back_key.hpp"
#include "engine/platform/device.hpp"
#include "engine/ui/rect_transform.hpp"
#include "game/server/country.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/start_panel.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"
#include "game/ui/set_text.hpp"

namespace game {
namespace {
using engine::Log;
using engine::net::DisconnectCause;
using nlohmann::json;
using Texts = Languages::Current;

// Where the loading indicator waits while connecting, and where it goes while
// a sign-in covers the panel.
constexpr engine::Vec2 kCornerAnchor{1, 0};
// Measured from the bottom right corner, which is the anchor (1, 0): 60 units to the left and 60
// up.
constexpr engine::Vec2 kCornerPosition{-60, 60};
constexpr engine::Vec2 kMiddleAnchor{0.5f, 0.5f};
constexpr float kCoverScale = 1.5f;

}  // namespace

void ConnectToServers::Awake() {
    instance = this;
    engine::World& world = object().world();
    engine::Device& device = engine::Device::Of(world);
    device.KeepScreenOn(true);
    device.SetTargetFrameRate(kFrameRate);
    Languages::GetLanguage loader;
    IPSocketServer = engine::Settings::GetString("GameServerAddress", "127.0.0.1");
    PortSocketServer = engine::Settings::GetInt("GameServerPort", PortSocketServer);
    // The flags are static and outlive the component, so results of an earlier start-up must be
    // cleared before the services report again.
    ConnectCompleteds = {};
    ConnectSuccessfuls = {};
    // Start and the socket handlers use country_ without a null check, so it has to exist when
    // Awake ends.
    country_ = object().GetComponent<Country>();
    if (!country_) country_ = &object().AddComponent<Country>();
    if (!setText) setText = object().GetComponent<SetText>();
    if (!setText) setText = &object().AddComponent<SetText>();
}

void ConnectToServers::Start() {
    engine::World& world = object().world();
    engine::net::RoomClient::Of(world).AddCallbackTarget(this);
    engine::BackKey::Of(world).Listen(Life(), [this] { OnBack(); });
    // The check is sent when country_ calls this hook, not directly when the socket connects. The
    // hook has to be set before ConnectSocket can call CheckOnLoaded.
    country_->sendCheck = [this] { SendCheckServer(); };
    // The texts are loaded by now (Awake); the builder's labels were made before.
    if (refreshTexts) refreshTexts();
    BeginInternetCheck();
}

void ConnectToServers::OnDestroy() {
    // TryGet may give null, so this also works when the world has no room client.
    if (auto* room = object().world().TryGet<engine::net::RoomClient>())
        room->RemoveCallbackTarget(this);
    if (instance == this) instance = nullptr;
}

// --- network check and status file

void ConnectToServers::BeginInternetCheck() {
    // This is also the OK action of the "no internet" box, so each retry shows the loading
    // indicator and waits for the delay again.
    SetLoading(true);
    Invoke("CheckInternet", kInternetCheckDelay, [this] { CheckInternet(); });
}

void ConnectToServers::CheckInternet() {
    if (!engine::Device::Of(object().world()).IsNetworkReachable()) {
        SetLoading(false);
        ShowError(Texts::MsgBox::NoInternet(), [this] { BeginInternetCheck(); });
        return;
    }
    // The country lookup is started first, and the status request does not wait for it.
    country_->GetLocateCountry();
    SVCheck::Fetch(object().world(), Life(),
                   [this](const std::optional<ServerStatus>& status) { OnStatus(status); });
}

void ConnectToServers::OnStatus(const std::optional<ServerStatus>& status) {
    if (!status) {
        stopped_ = true;
        SetLoading(false);
        ShowError(Texts::MsgBox::ConnectFailed(), [this] { Quit(); });
        return;
    }
    // An inactive status ends the start-up before any service is contacted. Its message is taken
    // in the current language, or left empty if there is none, and OK opens the address if one was
    // given.
    if (!status->Active) {
        stopped_ = true;
        SetLoading(false);
        std::string text = status->MessageFor(Languages::CurrentLanguageName).value_or("");
        // Copied because the box is answered later, when status may no longer exist.
        std::string url = status->OpenURL;
        ShowError(text, [this, url] {
            if (!url.empty()) engine::Device::Of(object().world()).OpenUrl(url);
        });
        return;
    }
    SetupFb();
    ConnectRoom();
    ConnectSocket();
}

// --- the three services

void ConnectToServers::SetupFb() {
    // A late result must not touch the static flags once this component is gone, since a newer
    // instance may be using them. That is why self is tested before the flags are set.
    auto done = [self = engine::Ref<ConnectToServers>(this)](bool initialised) {
        if (!self) return;
        ConnectCompleteds.Fb = true;
        ConnectSuccessfuls.Fb = initialised;
        if (!initialised) self->MessageError = Texts::MsgBox::ConnectFailed();
    };
    if (fBManager) return fBManager->Setup(done);
    // No social service is installed: there is nothing to wait for.
    done(true);
}

void ConnectToServers::ConnectRoom() {
    auto& room = engine::net::RoomClient::Of(object().world());
    room.SetSendRate(kRoomSendRate);
    room.SetAutomaticallySyncScene(true);
    // A client that is already ready would send no new callback, so the handler is called
    // directly. If the attempt cannot even be started, it counts as a failed connection at once.
    if (room.IsConnectedAndReady()) return OnConnectedToMaster();
    if (room.IsConnected()) return;  // its result is on the way
    if (!room.ConnectUsingSettings(kAppVersion)) RoomConnectFailed(DisconnectCause::ConnectFailed);
}

void ConnectToServers::OnConnectedToMaster() {
    if (ConnectCompleteds.RoomService) return;  // back from a room later on
    ConnectCompleteds.RoomService = true;
    ConnectSuccessfuls.RoomService = true;
}

void ConnectToServers::OnDisconnected(DisconnectCause cause) {
    // After a successful connection a drop is only logged and start-up goes on. Before that it is
    // the result of the attempt and counts as a failure.
    if (ConnectSuccessfuls.RoomService) {
        Log::Warn("room service: disconnected ({})", engine::net::DisconnectCauseName(cause));
        return;
    }
    RoomConnectFailed(cause);
}

void ConnectToServers::RoomConnectFailed(DisconnectCause cause) {
    Log::Warn("room service: cannot connect ({})", engine::net::DisconnectCauseName(cause));
    MessageError = cause == DisconnectCause::MaxUsers ? Texts::MsgBox::MaxCCU()
                                                      : Texts::MsgBox::ConnectFailed();
    // Completed without the success flag is how a service tells Update that it failed.
    ConnectCompleteds.RoomService = true;
}

void ConnectToServers::ConnectSocket() {
    // Set before connecting, so that a connection lost right after it was made already finds its
    // handler.
    SocketServer::SocketServerDisconnected() =
        [self = engine::Ref<ConnectToServers>(this)](TypeDisconnect type) {
            if (self) self->OnServerDisconnected(type);
        };
    // A server check that failed on a live connection is simply asked again.
    if (SocketServer::IsConnected()) {
        country_->AllowCheckAgain();
        country_->CheckOnLoaded(true);
        return;
    }
    SocketServer::ConnectToServer(IPSocketServer, PortSocketServer,
                                  [self = engine::Ref<ConnectToServers>(this)](bool connected) {
                                      if (self) self->OnSocketConnected(connected);
                                  });
}

void ConnectToServers::OnSocketConnected(bool connected) {
    // A connection alone does not complete the game server's part. The flags wait for the reply to
    // "CheckServer".
    if (connected) {
        country_->CheckOnLoaded(true);
        return;
    }
    Log::Warn("game server: cannot connect to {}:{}", IPSocketServer, PortSocketServer);
    MessageError = Texts::MsgBox::ConnectFailed();
    ConnectCompleteds.SocketServer = true;
}

// --- the server check

void ConnectToServers::SendCheckServer() {
    wire::RequestFields fields = {
        {"Country", Country::Stored()},
        {"Version", kClientVersion},
        {"Language", Languages::GetLanguage::GetCurrentNameLanguage()},
    };
    auto self = engine::Ref<ConnectToServers>(this);
    SocketServer::QueryDatabase(
        fields, "CheckServer",
        [self](const std::string& data) {
            if (self) self->CallbackCheckServer(data);
        },
        [self](const RequestFailure& failure) {
            // A lost connection has its own message, from OnServerDisconnected.
            if (self && failure.reason != RequestFailure::Reason::ConnectionLost)
                self->CheckServerFailed(failure.Describe());
        });
}

void ConnectToServers::CallbackCheckServer(const std::string& data) {
    // With exceptions turned off, broken JSON becomes a discarded value. That is not an object, so
    // it takes the same failure path as a reply without the flag.
    json reply = json::parse(data, nullptr, false);
    if (!reply.is_object() || !reply.contains("Version") || !reply["Version"].is_boolean())
        return CheckServerFailed("the reply holds no flag \"Version\"");
    if (!reply["Version"].get<bool>()) {
        stopped_ = true;
        return ShowError(Texts::MsgBox::oldVersion(), [this] { Quit(); });
    }
    // An "Info" text stops the start-up even though the version was accepted: it is shown, and OK
    // quits.
    if (auto info = reply.find("Info"); info != reply.end() && info->is_string()) {
        stopped_ = true;
        return ShowError(info->get<std::string>(), [this] { Quit(); });
    }
    Languages::GetLanguage loader;
    // The labels were already filled in Start, so texts that come with the reply need another
    // refresh to show.
    if (auto texts = reply.find("Language"); texts != reply.end()) {
        Languages::GetLanguage::LanguagePasre(texts->dump(), *setText);
        if (refreshTexts) refreshTexts();
    }
    ConnectCompleteds.SocketServer = true;
    ConnectSuccessfuls.SocketServer = true;
    Library::UseBot = true;
    if (auto config = reply.find("GoogleConfig"); config != reply.end() && config->is_object())
        Library::GoogleConfig = *config;
    else
        Log::Warn("CheckServer: no advertising configuration in the reply");
}

void ConnectToServers::CheckServerFailed(const std::string& why) {
    Log::Warn("CheckServer: {}", why);
    MessageError = Texts::MsgBox::ConnectFailed();
    ConnectCompleteds.SocketServer = true;
}

// --- results, retries, the end

void ConnectToServers::Update() {
    // Nothing here clears isConnected or stopped_ once they are set, so either one ends this
    // polling.
    if (isConnected || stopped_ || !ConnectCompleteds.All()) return;
    SetLoading(false);
    if (ConnectSuccessfuls.All()) {
        if (AnimatorShowUILogin) AnimatorShowUILogin->Play(LoginPanelAnimation::kShowState);
        isConnected = true;
        Log::Info("start-up: ready to sign in");
        return;
    }
    // Only the failed services lose their completed flag. If just the room service failed, Fb and
    // SocketServer stay completed, All() turns false, and Update stays quiet instead of opening a
    // box every frame until the retry has a result. If several failed, the last one to write
    // MessageError decides the text.
    if (!ConnectSuccessfuls.Fb) ConnectCompleteds.Fb = false;
    if (!ConnectSuccessfuls.RoomService) ConnectCompleteds.RoomService = false;
    if (!ConnectSuccessfuls.SocketServer) ConnectCompleteds.SocketServer = false;
    ShowError(MessageError, [this] { Reconnect(); });
}

// Relies on Update having cleared the flags of the failed services, so those that succeeded are
// not started again.
void ConnectToServers::Reconnect() {
    SetLoading(true);
    if (!ConnectCompleteds.Fb) SetupFb();
    if (!ConnectCompleteds.RoomService) ConnectRoom();
    if (!ConnectCompleteds.SocketServer) ConnectSocket();
}

void ConnectToServers::OnServerDisconnected(TypeDisconnect type) {
    stopped_ = true;
    SetLoading(false);
    // The hook is optional, and without it the player counts as not signed in. A kick then shows
    // the lost-connection text, as any other loss does.
    bool signedIn = signInUnderWay && signInUnderWay();
    ShowError(type == TypeDisconnect::Kick && signedIn ? Texts::MsgBox::KickUser()
                                                       : Texts::MsgBox::LostConnection(),
              [this] { Quit(); });
}

void ConnectToServers::OnBack() {
    // The question is up already: the box takes Escape as its No.
    if (askingQuit_) return;
    askingQuit_ = true;
    auto self = engine::Ref<ConnectToServers>(this);
    MsgBox::Show(Texts::MsgBox::Quit(), MsgboxButtons::YesOrNo, [self](bool isYes) {
        if (!self) return;
        self->askingQuit_ = false;
        if (isYes) return self->Quit();
        // The question covered a box that still waits for its answer: put it back.
        if (self->openBox_) MsgBox::Show(self->openBox_->text, MsgboxButtons::OkError);
    });
}

void ConnectToServers::ShowError(const std::string& text, std::function<void()> onOk) {
    // Remembers the text while the box waits, so that OnBack can show it again after its own
    // question has covered it.
    openBox_ = OpenBox{text};
    auto self = engine::Ref<ConnectToServers>(this);
    MsgBox::Show(text, MsgboxButtons::OkError, [self, onOk = std::move(onOk)] {
        if (!self) return;
        // Cleared before onOk runs; the other way round, an error box opened from inside onOk
        // would lose its entry.
        self->openBox_.reset();
        if (onOk) onOk();
    });
}

void ConnectToServers::Quit() {
    Log::Info("start-up: quitting");
    object().world().RequestQuit(0);
}

void ConnectToServers::SetLoading(bool shown) {
    if (Loading) Loading->SetActive(shown);
}

// --- the sign-in panel

void ConnectToServers::OnSocialButton() {
    // The panel is covered before sign-in starts, so it cannot be pressed twice. With no sign-in
    // installed, ShowUI uncovers it again at once.
    HideUILogin();
    if (fBManager) return fBManager->SignIn();
    Log::Info("sign-in: no social sign-in is installed");
    ShowUI();
}

void ConnectToServers::OnGameServicesButton() {
    HideUILogin();
    if (loginWithGoogle) return loginWithGoogle->SignIn();
    Log::Info("sign-in: no game-services sign-in is installed");
    ShowUI();
}

// HideUI is the cover itself, so it is switched on to hide the panel. The loading indicator moves
// to the middle and grows to 1.5 times its size.
void ConnectToServers::HideUILogin() {
    if (rect) {
        rect->SetAnchors(kMiddleAnchor, kMiddleAnchor);
        rect->SetAnchoredPosition({0, 0});
        rect->transform().SetLocalScale({kCoverScale, kCoverScale, 1});
    }
    if (HideUI) HideUI->SetActive(true);
    SetLoading(true);
}

// Takes the cover away but leaves rect in the middle; HideAll is what moves it back to the corner.
void ConnectToServers::ShowUI() {
    if (HideUI) HideUI->SetActive(false);
    SetLoading(false);
}

// Unlike ShowUI, this also switches off the sign-in panel.
void ConnectToServers::HideAll() {
    if (rect) {
        rect->SetAnchors(kCornerAnchor, kCornerAnchor);
        rect->SetAnchoredPosition(kCornerPosition);
        rect->transform().SetLocalScale({1, 1, 1});
    }
    if (HideUI) HideUI->SetActive(false);
    SetLoading(false);
    if (LoginUI) LoginUI->SetActive(false);
}

}  // namespace game
