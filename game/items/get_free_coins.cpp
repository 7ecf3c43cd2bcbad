/*
 * Builds the free coins pop-up and runs its two ways to earn, sharing and a rewarded video. OnShow
 * is the fork: it opens the panel, or goes straight to the video with the panel left hidden. On
 * that second path there is nothing to return to, so panelShown_ tells the endings of the video to
 * close the whole pop-up. Sharing goes in steps: OnShare opens the dialog, the focus coming back
 * sends the request, and the reply marks the account. Both ways pay through OnReward.
 */
#include "game/items/get_free_coins.hpp"

#include <limits>

#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/settings.hpp"
#include "engine/core/world.hpp"
#include "engine/platform/device.hpp"
#include "game/items/ads.hpp"
#include "game/items/item_popup.hpp"
#include "game/items/shop.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/feature_screens.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/layout_json.hpp"
#include "game/ui/msg_box.hpp"
#include "game/ui/widgets.hpp"

namespace game {
using engine::Color;
using engine::Vec2;
using nlohmann::json;
using Texts = Languages::Current;
using namespace layout;
using namespace widgets;

void GetFreeCoins::Awake() {
    instance = this;
}

void GetFreeCoins::OnDestroy() {
    if (instance == this) instance = nullptr;
}

bool GetFreeCoins::HasShared() {
    const json& more = Library::MoreInfo;
    // For anything but an object both iterators are end(), so a MoreInfo that is not filled in
    // reads as not shared. A "Share" that is not a boolean, such as 1, reads the same way.
    auto share = more.is_object() ? more.find("Share") : more.end();
    return share != more.end() && share->is_boolean() && share->get<bool>();
}

void GetFreeCoins::OnReward(int amount) {
    int64_t total = int64_t(UserInfomation::Coins) + amount;
    Shop::SetTotal(total, false);
    MsgBox::Show(Languages::Format(Texts::MsgBox::AddedMoneys(), amount, Texts::UI::Coins()),
                 MsgboxButtons::OkInfo);
}

// --- the panel

void GetFreeCoins::OnShow() {
    if (HasShared()) return OnWatchAD();
    if (Title) Title->text = Texts::UI::FreeCoins();
    if (TextShare) TextShare->text = Texts::UI::Share();
    if (TextWatch) TextWatch->text = Texts::UI::WatchAD();
    panelShown_ = true;
    object().SetActive(true);
    if (Panel) Panel->SetActive(true);
}

void GetFreeCoins::OnClose() {
    engine::Object::Destroy(&object());
}

void GetFreeCoins::ShowLoading(bool shown) {
    if (Loading) Loading->SetActive(shown);
}

void GetFreeCoins::OnRequestFailed(const RequestFailure& failure) {
    ShowLoading(false);
    MsgBox::Show(failure.PlayerText(), MsgboxButtons::OkError);
    if (!panelShown_) OnClose();
}

// --- sharing

void GetFreeCoins::OnShare() {
    if (HasShared() || isSharing) return;
    std::string link = engine::Settings::GetString("StorePageUrl");
    engine::Device::Of(object().world())
        .Share(Texts::UI::ShareSubject(), Languages::Format(Texts::UI::ShareText(), link));
    isSharing = true;
}

void GetFreeCoins::OnApplicationFocus(bool focused) {
    // Focus also comes back for other reasons; isSharing lets through only a return that follows
    // OnShare. It is cleared before the connection check, so after a lost connection the player
    // can press Share again.
    if (!focused || !isSharing) return;
    isSharing = false;
    if (!SocketServer::IsConnected())
        return MsgBox::Show(Texts::MsgBox::LostConnection(), MsgboxButtons::OkError);
    ShowLoading(true);
    SocketServer::QueryFor(*this, nullptr, "ShareToFriends", &GetFreeCoins::CallbackShareToFriends,
                           &GetFreeCoins::OnRequestFailed);
}

void GetFreeCoins::CallbackShareToFriends(const std::string& data) {
    ShowLoading(false);
    // With exceptions switched off, a malformed reply becomes a discarded value, which is no
    // object and so takes the same way out as a reply without "amount".
    json reply = json::parse(data, nullptr, false);
    auto amount = reply.is_object() ? reply.find("amount") : reply.end();
    // The order matters: the iterator is tested before it is read, and the type before the number.
    // The range keeps get<int>() below exact: 2147483647 passes, while 2147483648 and -1 leave the
    // account unmarked. 0 passes and does mark it.
    if (amount == reply.end() || !amount->is_number_integer() || amount->get<int64_t>() < 0 ||
        amount->get<int64_t>() > std::numeric_limits<int>::max())
        return;  // nothing granted
    if (!Library::MoreInfo.is_object()) Library::MoreInfo = json::object();
    Library::MoreInfo["Share"] = true;
    OnReward(amount->get<int>());
}

// --- the video

void GetFreeCoins::OnWatchAD() {
    // The video can outlast the pop-up, so the callbacks hold a Ref and test it. OnReward is
    // static and stays outside that test: the coins are granted even when the screen has gone.
    engine::Ref<GetFreeCoins> self(this);
    bool started = ads::OnShowRewardBasedVideo(
        object().world(),
        [self](int amount) {
            OnReward(amount);
            if (self) self->ShowLoading(false);
            if (self && !self->panelShown_) self->OnClose();
        },
        [self](bool watched, const RequestFailure* failure) {
            if (self) self->OnNoReward(watched, failure);
        });
    if (!started) {
        // Not loaded yet, or another is still on: the panel stays for another try.
        if (!panelShown_) OnClose();
        return;
    }
    ShowLoading(true);
}

void GetFreeCoins::OnNoReward(bool watched, const RequestFailure* failure) {
    ShowLoading(false);
    // A failure takes precedence over watched. With no failure and watched false, the pop-up says
    // nothing.
    if (failure)
        MsgBox::Show(failure->PlayerText(), MsgboxButtons::OkError);
    else if (watched)  // the server pays only so many videos an hour
        MsgBox::Show(Texts::MsgBox::RewardLimit(), MsgboxButtons::OkInfo);
    if (!panelShown_) OnClose();
}

// --- the look

GetFreeCoins& GetFreeCoins::Create(engine::World& world) {
    world.BeginBatch();
    auto built = BuildPopUp<GetFreeCoins>(world, kLayout, "Free Coins");
    const nlohmann::json& look = built.look;
    engine::Image& panel = built.panel;
    GetFreeCoins& screen = built.screen;
    engine::Object& root = screen.object();
    screen.Panel = &panel.object();
    engine::RectTransform& r = panel.rect();
    auto text = [&](const char* name, const char* key) -> engine::Text& {
        const json& l = Section(look, key);
        return Label(r, name, "", ReadVec2(l, "position", {}), ReadVec2(l, "size", {300, 30}),
                     ReadSize(l, "fontSize", 18), ReadColor(l, "color", Color::White()));
    };
    screen.Title = &text("Title", "title");
    screen.Title->outline = true;
    const json& i = Section(look, "icon");
    engine::Image& icon =
        engine::ui::CreateImage(r, "Icon", ReadText(i, "sprite", "Menu/FreeCoins"),
                                ReadVec2(i, "position", {}), ReadVec2(i, "size", {54, 54}));
    icon.preserveAspect = true;
    icon.raycastTarget = false;
    icon.color = ReadColor(i, "color", Color::White());
    engine::Ref<GetFreeCoins> self(&screen);
    struct Choice {
        const char* name;
        const char* key;
        engine::Ref<engine::Text>* label;
        void (GetFreeCoins::*action)();
    };
    // A null label marks the close button, which gets a fixed "X". The other two start blank and
    // hand their labels to the screen, for OnShow to fill in the current language.
    for (Choice c : {Choice{"Bt Share", "share", &screen.TextShare, &GetFreeCoins::OnShare},
                     Choice{"Bt Watch", "watch", &screen.TextWatch, &GetFreeCoins::OnWatchAD},
                     Choice{"Bt Close", "close", nullptr, &GetFreeCoins::OnClose}}) {
        const json& b = Section(look, c.key);
        engine::Button& button =
            FlatButton(r, c.name, c.label ? "" : "X", b, ReadVec2(b, "position", {}));
        auto action = c.action;
        button.onClick.AddListener([self, action] {
            if (self) (self.Get()->*action)();
        });
        if (c.label) *c.label = ButtonLabel(button);
    }
    // Over the whole screen: the video may run without the panel.
    screen.Loading =
        &LoadingCover(*root.GetComponent<engine::RectTransform>(), Section(look, "loading"));
    panel.object().SetActive(false);
    world.EndBatch();
    return screen;
}

namespace {
engine::Object* OpenFreeCoins(engine::World& world) {
    GetFreeCoins& screen = GetFreeCoins::Create(world);
    // Taken before OnShow, which may close the screen: with sharing done and no video ready, it
    // runs OnWatchAD and that calls OnClose. After the call only this Ref can tell whether the
    // root still exists.
    engine::Ref<engine::Object> root(&screen.object());
    screen.OnShow();
    return root.Get();  // gone already when the video could not start
}
}  // namespace

DUEL_REGISTER_FEATURE_SCREEN("FreeCoins", OpenFreeCoins);

}  // namespace game
