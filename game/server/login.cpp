/*
 * Builds the nickname and loading panels and takes a player from a sign-in result to the menu
 * scene or the character chooser. GetUser asks the server for the profile: a known player goes on
 * through TakeProfile, an unknown one through the nickname panel, CreateUser and
 * CreateUserCallback, and both ways meet in UploadAvatar. UploadAvatarCallback chooses the next
 * screen from Library::JsonBackpack, so the profile has to be stored before the upload begins.
 * Server replies come back through callbacks that hold an engine::Ref to the Login and test it
 * before use.
 */
#include "game/server/login.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/server/connect_to_servers.hpp"
#include "game/server/fb_manager.hpp"
#include "game/server/library.hpp"
#include "game/server/login_with_google.hpp"
#include "game/server/nickname.hpp"
#include "game/server/report.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/start_scene.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/layout_json.hpp"
#include "game/ui/msg_box.hpp"
#include "game/ui/set_text.hpp"

namespace game {
namespace {
using engine::Vec2;
using nlohmann::json;
using Texts = Languages::Current;

constexpr const char* kLookFile = "ui/login.json";
constexpr const char* kUploadWait = "UploadWait";

void Quit() {
    engine::World::Current().RequestQuit(0);
}

bool IsCharacter(const json& item) {
    // A missing "Type" becomes a null value, which equals no string, so odd items are passed over
    // without an exception.
    return item.is_object() && item.value("Type", json()) == "Character";
}

// The first active character of a backpack sets the one the player fights with.
void TakeActiveCharacter(const json& backpack) {
    for (const json& item : backpack) {
        // Only a JSON true counts as active; the number 1 or the text "true" does not.
        if (!IsCharacter(item) || item.value("Active", json()) != true) continue;
        // value() returns a temporary, and binding it to a const reference keeps it alive to the
        // end of the loop body.
        const json& name = item.value("Name", json());
        if (name == "SwordMaster")
            Library::CurrentCharacter = Characters::SwordMaster;
        else if (name == "Shadow")
            Library::CurrentCharacter = Characters::Shadow;
        else
            continue;
        // A missing or non-integer level leaves LevelCharacter as it was. An active item named
        // "Shadow" with level 3 sets Characters::Shadow and 3, and the search ends there.
        const json& level = item.value("Level", json());
        if (level.is_number_integer()) Library::LevelCharacter = level.get<int>();
        return;
    }
}

// Any character counts here, active or not. A new player's backpack is still null, which gives
// false and leads to the chooser.
bool HasCharacter() {
    if (!Library::JsonBackpack.is_array()) return false;
    for (const json& item : Library::JsonBackpack)
        if (IsCharacter(item)) return true;
    return false;
}

// Position, size, font size and colour come from the look when it has them; fallback and fontSize
// fill in for a missing colour or font size.
engine::Text& Label(engine::RectTransform& parent, const char* name, const json& look,
                    engine::Color fallback, int fontSize) {
    engine::Text& text =
        engine::ui::CreateText(parent, name, "", layout::ReadVec2(look, "position", {}),
                               layout::ReadVec2(look, "size", {300, 24}),
                               static_cast<int>(layout::ReadFloat(look, "fontSize", fontSize)));
    text.alignment = engine::TextAnchor::MiddleCenter;
    text.color = layout::ReadColor(look, "color", fallback);
    text.raycastTarget = false;
    return text;
}

// The start-up screen as the sign-in sees it.
class StartScreenLink : public engine::Component, public SignInPanel {
public:
    // Tested in each method, so the sign-ins can keep calling the link when there is no start-up
    // screen behind it.
    engine::Ref<ConnectToServers> cts;
    void ShowUI() override {
        if (cts) cts->ShowUI();
    }
    void HideAll() override {
        if (cts) cts->HideAll();
    }
    void HideLoginButtons() override {
        if (cts && cts->LoginUI) cts->LoginUI->SetActive(false);
    }
};

// Both sign-ins and the nickname and first-character panels join the start-up scene.
const bool kInStartScene = ExtendStartScene("Login", [](StartScene& scene) {
    // The function is registered by the initialiser of kInStartScene, during static
    // initialisation; the constant itself exists for that side effect. Both sign-ins share one
    // link on the object that carries scene.cts.
    engine::Object& holder = scene.cts.object();
    auto& link = holder.AddComponent<StartScreenLink>();
    link.cts = &scene.cts;
    auto& social = holder.AddComponent<FBManager>();
    social.cts = &link;
    auto& services = holder.AddComponent<LoginWithGoogle>();
    services.cts = &link;
    scene.cts.fBManager = &social;
    scene.cts.loginWithGoogle = &services;
    // Reads the static flag at each call, so the screen sees its current state and not a copy from
    // start-up.
    scene.cts.signInUnderWay = [] { return Login::OnLogin; };
    Login::Create(scene.world);
});

}  // namespace

Login& Login::Create(engine::World& world) {
    // Without a readable look file an empty object is used, and the defaults written below apply.
    json look = engine::Resources::ReadJson(kLookFile).value_or(json::object());
    engine::Canvas& canvas = engine::Canvas::Create(world, "Login Canvas");
    canvas.sortingOrder = static_cast<int>(layout::ReadFloat(look, "sortingOrder", 100));
    engine::RectTransform& root = canvas.rect();
    // Login's members are filled in before the matching EndBatch; a return added in between would
    // leave the batch open.
    world.BeginBatch();
    Login& login = canvas.object().AddComponent<Login>();
    login.uploadWaitSeconds = layout::ReadFloat(look, "uploadWaitSeconds", 10);

    const json& panelLook = layout::Section(look, "panel");
    engine::RectTransform& dim = engine::ui::CreateElement(root, kNicknamePanel, {0, 0}, {0, 0});
    engine::ui::Stretch(dim);
    auto& shade = dim.object().AddComponent<engine::Image>();
    shade.color = layout::ReadColor(panelLook, "backdrop", {0, 0, 0, 0.6f});
    engine::Image& card = engine::ui::CreateImage(dim, "Panel", "UI/Panel",
                                                  layout::ReadVec2(panelLook, "position", {0, 10}),
                                                  layout::ReadVec2(panelLook, "size", {380, 230}));
    card.type = engine::Image::Type::Sliced;
    card.color = layout::ReadColor(panelLook, "color", {0.07f, 0.1f, 0.17f, 0.96f});
    engine::RectTransform& body = card.rect();

    engine::Color ink = layout::ReadColor(look, "text", engine::Color::White());
    login.Username = &Label(body, "Title", layout::Section(look, "title"), ink, 20);
    engine::InputField& field = engine::ui::CreateInputField(
        body, "InputName", "",
        layout::ReadVec2(layout::Section(look, "input"), "position", {0, 20}),
        layout::ReadVec2(layout::Section(look, "input"), "size", {280, 40}));
    login.InputName = &field;
    engine::Text& help1 = Label(body, "Help1", layout::Section(look, "help1"), ink, 13);
    engine::Text& help2 = Label(body, "Help2", layout::Section(look, "help2"), ink, 13);
    const json& acceptLook = layout::Section(look, "accept");
    engine::Button& accept = engine::ui::CreateButton(
        body, "Accept", "", layout::ReadVec2(acceptLook, "position", {0, -80}),
        layout::ReadVec2(acceptLook, "size", {180, 40}));
    login.Accept = &accept;
    // The backdrop is the parent of the card, so switching this one object shows or hides the
    // whole nickname panel.
    login.CreateNickname = &dim.object();

    auto& texts = dim.object().AddComponent<SetText>();
    texts.EnterYourNickname = SetText::Label(*login.Username);
    texts.Help1 = SetText::Label(help1);
    texts.Help2 = SetText::Label(help2);
    // The caption is a child made by CreateButton; if it is not found, the button merely stays out
    // of the translated texts.
    if (auto* label = accept.object().transform().Find("Text"))
        if (auto* text = label->object().GetComponent<engine::Text>())
            texts.textAccept = SetText::Label(*text);

    const json& loadingLook = layout::Section(look, "loading");
    // The loading cover hangs on the root and not on the nickname panel, so each can be shown
    // without the other.
    engine::RectTransform& cover = engine::ui::CreateElement(root, "Loading", {0, 0}, {0, 0});
    engine::ui::Stretch(cover);
    cover.object().AddComponent<engine::Image>().color =
        layout::ReadColor(loadingLook, "cover", {0, 0, 0, 0.55f});
    engine::Text& dots = Label(cover, "Text", loadingLook, ink, 28);
    dots.text = "...";
    login.Loading = &cover.object();

    // Capturing login by reference relies on the field and the button sitting below the canvas
    // object that carries the Login component.
    field.onValueChanged.AddListener([&login](const std::string&) { login.CheckTextInput(); });
    accept.onClick.AddListener([&login] { login.OnCreateUser(); });
    world.EndBatch();
    // Both panels start hidden; ShowNicknamePanel and ShowLoading switch them later.
    dim.object().SetActive(false);
    cover.object().SetActive(false);
    // The builder is optional. Without one GChoose stays unset, and UploadAvatarCallback has no
    // chooser to open.
    if (BuildChooser()) login.GChoose = BuildChooser()(world);
    return login;
}

// Returns a reference so that other code can install a builder, which must happen before Create
// runs. The static inside the function is constructed on first use, so it may be assigned even
// during static initialisation.
Login::ChooserBuilder& Login::BuildChooser() {
    static ChooserBuilder builder;
    return builder;
}

void Login::Awake() {
    instance = this;
}

void Login::OnDestroy() {
    // A newer Login may already have taken over instance in Awake; without the test, destroying
    // the older one would clear the newer one's entry.
    if (instance.Get() == this) instance = nullptr;
}

void Login::GetUser(const std::string& EmailOrID, std::vector<uint8_t> Avatar, SignInPanel* panel) {
    OnLogin = true;
    // Both values outlive this request: CreateUser sends the same EmailOrID again, and
    // UploadAvatar sends the picture at the end of either path.
    _EmailOrID = EmailOrID;
    _Avatar = std::move(Avatar);
    cts = panel;
    engine::Ref<Login> self = this;
    SocketServer::QueryDatabase(
        {{"EmailOrID", EmailOrID}}, "GetUser",
        [self](const std::string& data) {
            if (self) self->GetUserCallback(data);
        },
        [self](const RequestFailure& failure) {
            if (self) self->SignInFailed("GetUser " + failure.Describe(), failure.PlayerText());
        });
}

void Login::GetUserCallback(const std::string& data) {
    // This reply is plain text and not JSON, so it has to be recognised before parsing. The flag
    // is cleared because the next step waits for the player to choose a name.
    if (data == "NOT FOUND") {
        OnLogin = false;
        if (cts) cts->HideAll();
        ShowNicknamePanel(true);
        engine::Log::Info("Chưa đăng ký");
        return;
    }
    // Parsing without exceptions turns malformed text into a discarded value, which is no object
    // and so ends in the same failure as a wrong type.
    json info = json::parse(data, nullptr, false);
    if (!info.is_object()) {
        return SignInFailed("GetUser answered something that is not a profile",
                            RequestFailure{RequestFailure::Reason::BadReply, ""}.PlayerText());
    }
    // The mere presence of "Active" marks the account as locked, whatever its value; the message
    // leads to Quit and the profile is not taken.
    if (info.contains("Active")) {
        MsgBox::Show(Texts::MsgBox::AccountLocked(), MsgboxButtons::OkError,
                     MsgBox::OkCallback(Quit));
        return;
    }
    TakeProfile(info);
}

// Members are optional: one that is absent leaves the matching Library value untouched.
void Login::TakeProfile(const json& info) {
    if (info.contains("Alert")) Library::Alert = info["Alert"];
    if (info.contains("Backpack")) {
        if (cts) cts->HideLoginButtons();
        // The backpack arrives as JSON text inside a string, so it is parsed a second time. An
        // empty string is skipped without a warning, and text that is not an array is logged and
        // leaves JsonBackpack unchanged.
        const json& text = info["Backpack"];
        if (text.is_string() && !text.get<std::string>().empty()) {
            json backpack = json::parse(text.get<std::string>(), nullptr, false);
            if (backpack.is_array()) {
                Library::JsonBackpack = backpack;
                TakeActiveCharacter(backpack);
            } else {
                engine::Log::Warn("sign-in: the backpack is not a list of items; it is left out");
            }
        }
    }
    if (info.contains("FriendList")) Library::JsonFriendList = info["FriendList"];
    if (info.contains("InboxList")) Library::JsonInboxList = info["InboxList"];
    if (info.contains("More")) Library::MoreInfo = info["More"];
    Report::Create(object().world());
    // An incomplete profile does not stop the sign-in; it is logged and the upload follows all the
    // same.
    if (!UserInfomation::Set(info))
        engine::Log::Warn("sign-in: the profile lacks a member; the session keeps what it had");
    UploadAvatar();
}

void Login::SignInFailed(const std::string& why, const std::string& playerText) {
    engine::Log::Warn("sign-in: {}", why);
    OnLogin = false;
    ShowLoading(false);
    // The panel is copied now, so a later GetUser with another panel does not change which one
    // returns when the message is closed.
    SignInPanel* panel = cts;
    engine::Ref<Login> self = this;
    MsgBox::Show(playerText, MsgboxButtons::OkError, MsgBox::OkCallback([self, panel] {
                     if (self && panel) panel->ShowUI();
                 }));
}

void Login::OnCreateUser() {
    CreateUser();
}

void Login::CheckTextInput() {
    if (!InputName) return;
    std::string kept = nickname::FilterInput(InputName->GetText());
    // Written back without notifying, because onValueChanged calls this very method, and only when
    // the filter removed something.
    if (kept != InputName->GetText()) InputName->SetTextWithoutNotify(kept);
}

// Returns true when the nickname rules find no problem; otherwise it shows the matching message
// itself, so callers just stop.
bool Login::CheckName(const std::string& newName) {
    auto problem = nickname::Check(newName);
    if (!problem) return true;
    MsgBox::Show(Texts::Text(Texts::CreateNickname::kSection, nickname::ProblemKey(*problem)),
                 MsgboxButtons::OkError);
    return false;
}

void Login::CreateUser() {
    if (!InputName) return;
    std::string name = nickname::Trim(InputName->GetText());
    // The name is checked first, so a bad one gets its message even when no GetUser has supplied
    // an EmailOrID yet.
    if (!CheckName(name) || _EmailOrID.empty()) return;
    // Keeps a second press from sending a second request. The "EXIST" reply and CreateUserFailed
    // enable the button again; success leaves it disabled.
    if (Accept) Accept->SetInteractable(false);
    engine::Ref<Login> self = this;
    SocketServer::QueryDatabase(
        {{"EmailOrID", _EmailOrID}, {"UserName", name}}, "CreateUser",
        [self](const std::string& data) {
            if (self) self->CreateUserCallback(data);
        },
        [self](const RequestFailure& failure) {
            if (self) self->CreateUserFailed(failure);
        });
    ShowLoading(true);
}

void Login::CreateUserCallback(const std::string& data) {
    // A taken name keeps the panel open with the typed text, so the player can alter it and try
    // again.
    if (data == "EXIST") {
        ShowLoading(false);
        if (Accept) Accept->SetInteractable(true);
        MsgBox::Show(Texts::CreateNickname::ExistNickname(), MsgboxButtons::OkError);
        return;
    }
    json reply = json::parse(data, nullptr, false);
    // The ID must be a string, since it is read as one below; any other reply is handled like a
    // failed request.
    if (!reply.is_object() || !reply.value("ID", json()).is_string())
        return CreateUserFailed({RequestFailure::Reason::BadReply, ""});
    Report::Create(object().world());
    UserInfomation::Set(reply["ID"].get<std::string>(), nickname::Trim(InputName->GetText()));
    if (reply.contains("More")) Library::MoreInfo = reply["More"];
    // The cover raised by CreateUser stays up during the upload and is taken down in
    // UploadAvatarCallback.
    UploadAvatar();
}

void Login::CreateUserFailed(const RequestFailure& failure) {
    engine::Log::Warn("sign-in: CreateUser {}", failure.Describe());
    ShowLoading(false);
    if (Accept) Accept->SetInteractable(true);
    MsgBox::Show(failure.PlayerText(), MsgboxButtons::OkError);
}

// The result is awaited for a bounded time: the server answers uploads without
// a sequence number, so one that never comes must not hold the player here.
void Login::UploadAvatar() {
    // Set before anything else, because the shortcut on the next line calls UploadAvatarCallback
    // directly and that does nothing unless an upload is pending.
    uploadPending_ = true;
    // No picture or no connection counts as a failed upload, which is logged but does not hold up
    // the sign-in.
    if (_Avatar.empty() || !SocketServer::IsConnected()) return UploadAvatarCallback(false);
    engine::Ref<Login> self = this;
    SocketServer::SendFile(_Avatar, kAvatarFile, [self](bool uploaded) {
        if (self) self->UploadAvatarCallback(uploaded);
    });
    // Ten seconds unless the look file says otherwise.
    Invoke(kUploadWait, uploadWaitSeconds, [this] {
        engine::Log::Warn("sign-in: no answer to the avatar upload; going on");
        UploadAvatarCallback(false);
    });
}

void Login::UploadAvatarCallback(bool uploaded) {
    // Both the server's answer and the timer can end up here. The first clears the flag and the
    // later one returns, so the next screen is opened once per upload.
    if (!uploadPending_) return;
    uploadPending_ = false;
    CancelInvoke(kUploadWait);
    if (!uploaded) engine::Log::Warn("sign-in: the avatar was not uploaded");
    ShowLoading(false);
    ShowNicknamePanel(false);
    if (HasCharacter())
        object().world().LoadScene(kMenuScene);
    else if (GChoose)
        GChoose->SetActive(true);
}

void Login::ShowLoading(bool shown) {
    if (Loading) Loading->SetActive(shown);
}

void Login::ShowNicknamePanel(bool shown) {
    if (CreateNickname) CreateNickname->SetActive(shown);
}

}  // namespace game
