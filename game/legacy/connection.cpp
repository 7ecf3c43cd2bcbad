/*
 * Signs one account in over form posts and then keeps its data fresh. Start posts the sign-in; an
 * unknown account opens the nickname panel, and the name accepted there is posted and followed by
 * a second sign-in. A profile reply fills InfoUser, connects the realtime side and starts a poll
 * that books its own successor. Every request here goes through Post, which handles the waiting
 * cover and failures, so the other methods hold little more than form fields and reply handling.
 */
#include "game/legacy/connection.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/settings.hpp"
#include "engine/core/world.hpp"
#include "game/legacy/create_user.hpp"
#include "game/legacy/info_user.hpp"
#include "game/legacy/legacy_replies.hpp"
#include "game/legacy/legacy_view.hpp"
#include "game/legacy/realtime.hpp"
#include "game/server/localised_text.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"

namespace game {
namespace {
// The name the delayed poll is queued under in SchedulePoll.
constexpr const char* kPollCall = "RequestRealtimeData";

std::string Text(const char* key) {
    return LocalisedText::Get("Legacy", key);
}
}  // namespace

void Connection::Awake() {
    instance = this;
    Host = engine::Settings::GetString("LegacyHost", "http://127.0.0.1:7580/");
    // The URL_ paths have no leading slash, so without this a host ending in "7580" would give
    // "7580GameServer/GetUser.php". The empty check comes first because back() on an empty string
    // is undefined.
    if (!Host.empty() && Host.back() != '/') Host += '/';
    Key = engine::Settings::GetString("LegacyKey");
    Email = engine::Settings::GetString("LegacyEmail");
    URLImage = engine::Settings::GetString("LegacyAvatarUrl");
    RoomName = engine::Settings::GetString("LegacyInviteRoom");
    ChatContent = engine::Settings::GetString("LegacyChatText");
    // The field's present value, 10 unless changed, is its own fallback.
    requestSeconds = engine::Settings::GetFloat("RequestTimeoutSeconds", requestSeconds);
}

void Connection::Start() {
    if (GCreateUser) {
        engine::Ref<Connection> self = this;
        GCreateUser->onAccepted = [self](const std::string& nickname) {
            if (self) self->OnCreateUser(nickname);
        };
    }
    GetUser();
}

void Connection::OnDestroy() {
    // A later Connection may have put itself here in its Awake; only the current holder clears the
    // entry.
    if (instance.Get() == this) instance = nullptr;
}

// Callers must pass a `path` that lives until the reply, since the lambda keeps the bare pointer;
// the URL_ constants do.
void Connection::Post(const char* path, engine::HttpFields fields, OnReply onReply, bool waits,
                      std::function<void()> onFailed) {
    fields.emplace_back("Key", Key);
    if (waits && view) view->SetWaiting(true);
    engine::Ref<Connection> self = this;
    engine::HttpOptions options;
    options.timeoutSeconds = requestSeconds;
    options.owner = Life();
    engine::Http::Of(object().world())
        .PostForm(
            Host + path, fields,
            [self, path, onReply = std::move(onReply), waits,
             onFailed = std::move(onFailed)](const engine::HttpResult& result) {
                // The callers' lambdas hold a bare `this`, so this check has to come before either
                // of them runs.
                if (!self) return;
                // The cover comes down before the reply is handled because the handler may post
                // again: OnCreateUser calls GetUser, which raises the cover anew, and lowering it
                // afterwards would hide it during that second post.
                if (waits && self->view) self->view->SetWaiting(false);
                if (result.Ok()) return onReply(result.body);
                self->Failed(path, result, waits);
                if (onFailed) onFailed();
            },
            options);
}

void Connection::Failed(const char* path, const engine::HttpResult& result, bool waits) {
    engine::Log::Warn("legacy: {}: {} {}", path, engine::HttpErrorName(result.error),
                      result.message);
    // Quiet posts stop at the log. The poll is one of them, and a box for each failed poll would
    // bury the player in messages.
    if (!waits) return;
    bool late = result.error == engine::HttpError::Timeout;
    MsgBox::Show(late ? LocalisedText::Get("MsgBox", "RequestTimedOut") : Text("NoBackEnd"),
                 MsgboxButtons::OkError, MsgBox::OkCallback());
}

void Connection::LogReply(const char* path, const std::string& body) {
    engine::Log::Info("legacy: {}: {}", path, body);
}

// Besides Start, this runs again after an account is created. The reply is either the word
// "NewUser", the word "Error", or text that SignedIn tries to read as a profile.
void Connection::GetUser() {
    if (view) view->SetStatus("");
    Post(
        URL_GETUSER, {{"Email", Email}},
        [this](const std::string& reply) {
            if (reply == "NewUser") {
                if (view) view->ShowNicknamePanel(true);
            } else if (reply == "Error") {
                if (view) view->SetStatus(Text("SignInRefused"));
            } else {
                SignedIn(reply);
            }
        },
        true);
}

void Connection::SignedIn(const std::string& reply) {
    auto profile = legacy::ParseProfile(reply);
    // Parsing comes before any write to InfoUser, so a malformed reply leaves the earlier profile
    // whole.
    if (!profile) {
        engine::Log::Warn("legacy: a sign-in reply without the profile lines: {}", reply);
        if (view) view->SetStatus(Text("SignInRefused"));
        return;
    }
    // The later posts name the player by this value, so it must be set before the first poll goes
    // out.
    InfoUser::NickName = profile->nickName;
    InfoUser::coins = profile->coins;
    InfoUser::Diamon = profile->diamon;
    InfoUser::Exp = profile->exp;
    InfoUser::Rank = profile->rank;
    if (view) view->ShowProfile();
    if (realtime) realtime->Connect();
    // Another successful sign-in must not send a second poll beside the one already going round.
    // Connect stands outside this guard and runs each time.
    if (!polling_) {
        polling_ = true;
        RequestRealtimeData();
    }
}

void Connection::OnCreateUser(const std::string& nickname) {
    Post(
        URL_CREATEUSER, {{"Email", Email}, {"Name", nickname}, {"URLImage", URLImage}},
        [this](const std::string& reply) {
            if (reply == "Successful") {
                if (view) view->ShowNicknamePanel(false);
                // "Successful" brings no profile with it, so a new sign-in fetches one. On other
                // replies the panel stays open for another try.
                return GetUser();
            }
            LogReply(URL_CREATEUSER, reply);
            if (GCreateUser)
                GCreateUser->ShowProblem(reply == "Exist"
                                             ? LocalisedText::Get("CreateNickname", "ExistNickname")
                                             : Text("NotCreated"));
        },
        true);
}

// The next poll is booked only when this one has been answered or has failed, so polls do not
// overlap. With the default 0.5 s pause, a reply after 0.2 s puts the posts about 0.7 s apart.
void Connection::RequestRealtimeData() {
    Post(
        URL_REALTIMEDATA, {{"Name", InfoUser::NickName}},
        [this](const std::string& reply) {
            ReadRealtimeData(reply);
            SchedulePoll();
        },
        false,
        // A poll that failed is no reason to stop noticing what arrives later.
        [this] {
            pollFailed_ = true;
            if (view) view->SetStatus(Text("PollFailed"));
            SchedulePoll();
        });
}

void Connection::SchedulePoll() {
    Invoke(kPollCall, pollSeconds, [this] { RequestRealtimeData(); });
}

void Connection::ReadRealtimeData(const std::string& reply) {
    // Cleared only after a failed poll; otherwise each poll would wipe whatever else the status
    // line says.
    if (pollFailed_ && view) view->SetStatus("");
    pollFailed_ = false;
    legacy::RealtimeData data = legacy::ParseRealtimeData(reply);
    // Tests that the tag is there, not its value: "[Message:0]" sets the count to 0, while a reply
    // without the tag keeps the old count.
    if (data.unreadMessages) InfoUser::TotalUnReadMessage = *data.unreadMessages;
    // Polling goes on after a request or an invitation, so each new one is noticed;
    // a request the back end keeps reporting is logged once.
    if (data.friendRequest && *data.friendRequest != InfoUser::NameFriendRequest) {
        // Only the latest name is kept, so reports of Ann, Ann, Bob, Ann are logged as Ann, Bob,
        // Ann.
        InfoUser::NameFriendRequest = *data.friendRequest;
        engine::Log::Info("legacy: friend request from {}", InfoUser::NameFriendRequest);
    }
    if (data.inviter) {
        engine::Log::Info("legacy: invitation from {}", *data.inviter);
        if (view) view->ShowInvite(*data.inviter);
    }
    if (view) view->ShowProfile();
}

void Connection::AddFriend(const std::string& name) {
    Post(
        URL_ADDFRIEND, {{"Name", InfoUser::NickName}, {"NameFriend", name}},
        [](const std::string& body) { engine::Log::Info("legacy: AddFriend: {}", body); }, false);
}

// Takes no name: the answer goes to the player in NameFriendRequest, the request last read by a
// poll.
void Connection::AcceptFriend(bool isAccept) {
    Post(
        URL_ACCEPTFRIEND,
        {{"Name", InfoUser::NickName},
         {"NameFriend", InfoUser::NameFriendRequest},
         {"Accept", isAccept ? "1" : "0"}},
        [](const std::string& body) { engine::Log::Info("legacy: AcceptFriend: {}", body); },
        false);
}

void Connection::InviteFriend(const std::string& nameFriend) {
    Post(
        URL_INVITEFRIEND,
        {{"Name", InfoUser::NickName}, {"NameFriend", nameFriend}, {"RoomName", RoomName}},
        [](const std::string& body) { engine::Log::Info("legacy: InviteFriend: {}", body); },
        false);
}

void Connection::SendMessage_(const std::string& nameFriend) {
    Post(
        URL_SENDMESSAGE,
        {{"Name", InfoUser::NickName}, {"NameFriend", nameFriend}, {"Content", ChatContent}},
        [](const std::string& body) { engine::Log::Info("legacy: SendMessage: {}", body); }, false);
}

void Connection::GetMessages() {
    // The text is replaced whole on a reply; a failed post leaves the previous one.
    Post(
        URL_GETMESSAGES, {{"Name", InfoUser::NickName}},
        [this](const std::string& body) { messages = body; }, false);
}

}  // namespace game
