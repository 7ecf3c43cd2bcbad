/*
 * Keeps the player's friends and open friend requests in parallel arrays, where one index is one
 * person and a false Accept marks a request still to be answered. Sign-in data fills the store
 * once; after that, server replies and pushed calls change it, adjust the counters and tell the
 * list view through Reload. A pushed request is shown as a yes/no box at once if the player is
 * idle in the menu, otherwise it waits in ListRequest until Update finds the player idle. The
 * store is static and can be filled before a component exists.
 */
#include "game/social/friend_request.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "game/match/end_match.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"

namespace game {
namespace {
using nlohmann::json;
using Texts = Languages::Current;

bool IsText(const json& v) {
    return v.is_string();
}
// True for whole JSON numbers only; 3.0 is a float and fails.
bool IsInt(const json& v) {
    return v.is_number_integer();
}

// The elements of a sign-in array, or none when the member is missing or no list.
const json& Array(const json& list, const char* key) {
    // Static because the function returns a reference. An empty result brings the shared count in
    // ParseSignIn to zero, so one missing array means no entries.
    static const json kEmpty = json::array();
    auto it = list.find(key);
    return it != list.end() && it->is_array() ? *it : kEmpty;
}
}  // namespace

FriendRequest::FriendRequest() : RpcHandler(kClassName) {}

// Returns the living component, or makes one on an object that survives scene loads. `instance`
// itself is set in Awake.
FriendRequest& FriendRequest::Ensure(engine::World& world) {
    if (instance) return *instance;
    ParseSignIn();  // builders read the store before the new component wakes
    engine::Object* holder = world.CreateObject("Friend Requests");
    holder->DontDestroyOnLoad();
    return holder->AddComponent<FriendRequest>();
}

void FriendRequest::Awake() {
    instance = this;
    ParseSignIn();
    auto calls = &droppedCalls;
    // Checks the shape shared by Request and Accepted: name, id, exp, rank. The size comes first
    // so that the later tests cannot index past the end; a call that does not fit is counted and
    // dropped.
    auto about = [calls](const Arguments& a) {
        bool ok = a.size() == 4 && IsText(a[0]) && IsText(a[1]) && IsInt(a[2]) && IsInt(a[3]);
        if (!ok) ++*calls;
        return ok;
    };
    AddRpcOperation("Request", [this, about](const Arguments& a) {
        if (about(a)) Request(a[0], a[1], a[2].get<int>(), a[3].get<int>());
    });
    AddRpcOperation("Accepted", [this, about](const Arguments& a) {
        if (about(a)) Accepted(a[0], a[1], a[2].get<int>(), a[3].get<int>());
    });
    AddRpcOperation("Delete", [this, calls](const Arguments& a) {
        if (a.size() == 1 && IsText(a[0]))
            Delete(a[0]);
        else
            ++*calls;
    });
    // Wrong arguments and an unknown status name both end as nullopt, so they share the branch
    // that counts the dropped call.
    AddRpcOperation("ChangedFriendStatus", [this, calls](const Arguments& a) {
        auto status = a.size() == 2 && IsText(a[0]) && IsText(a[1])
                          ? UserStatusFromName(a[1].get<std::string>())
                          : std::nullopt;
        if (status)
            ChangedFriendStatus(a[0], *status);
        else
            ++*calls;
    });
    // The result screen sits below this folder; it reaches the store through these.
    EndMatch::onAddFriend = [](const std::string& id) {
        // The hook captures nothing and looks the instance up when called, so it does nothing once
        // the component is gone.
        if (instance) instance->AddFriend(id);
    };
    EndMatch::isFriend = [](const std::string& id) { return IsListed(id); };
}

void FriendRequest::OnDestroy() {
    // If a newer component has taken over in Awake, the hooks serve that one and must stay when
    // this one is destroyed.
    if (instance.Get() == this) {
        instance = nullptr;
        EndMatch::onAddFriend = nullptr;
        EndMatch::isFriend = nullptr;
    }
}

void FriendRequest::Update() {
    const std::string scene = object().world().ActiveSceneName();
    // Registers on the first frame, when registeredFor_ is still empty, and again when the active
    // scene's name changes.
    if (!registeredFor_ || scene != *registeredFor_) {
        SocketServer::AddClassRPC(*this);
        registeredFor_ = scene;
    }
    if (!ListRequest.empty() && PlayerIsIdleInMenu()) {
        // Copied before pop_front, which destroys the element. One request at most is taken per
        // frame, oldest first.
        QueuedRequest next = ListRequest.front();
        ListRequest.pop_front();
        // It may have been answered or withdrawn while it waited.
        int index = IndexOf(next.ID);
        if (index >= 0 && !Accept[index]) ShowRequestBox(next);
    }
}

// --- store

int FriendRequest::IndexOf(const std::string& id) {
    // Finds the first match, or -1. The index holds until the next removal, which shifts later
    // entries down.
    auto it = std::find(IDs.begin(), IDs.end(), id);
    return it == IDs.end() ? -1 : static_cast<int>(it - IDs.begin());
}

bool FriendRequest::IsFriend(const std::string& id) {
    int index = IndexOf(id);
    return index >= 0 && Accept[index];
}

int FriendRequest::PendingCount() {
    return static_cast<int>(std::count(Accept.begin(), Accept.end(), false));
}

// Runs once per sign-in. Without a list it returns before setting isParse, so a later call can
// still pick the data up.
void FriendRequest::ParseSignIn() {
    if (isParse) return;
    const json& list = Library::JsonFriendList;
    if (!list.is_object()) return;
    const json &names = Array(list, "Name"), &ids = Array(list, "UserID"),
               &accept = Array(list, "Accept"), &status = Array(list, "Status"),
               &exps = Array(list, "Exp"), &ranks = Array(list, "Rank");
    // The arrays are parallel; an entry missing from any of them is left out.
    size_t count = std::min(
        {names.size(), ids.size(), accept.size(), status.size(), exps.size(), ranks.size()});
    for (size_t i = 0; i < count; ++i) {
        auto presence =
            status[i].is_string() ? UserStatusFromName(status[i].get<std::string>()) : std::nullopt;
        // A bad entry is skipped whole, never in part; otherwise the arrays would slip and one
        // person would get another's rank or status.
        if (!names[i].is_string() || !ids[i].is_string() || !accept[i].is_boolean() || !presence ||
            !exps[i].is_number_integer() || !ranks[i].is_number_integer()) {
            ++droppedCalls;
            continue;
        }
        Append(names[i], ids[i], exps[i].get<int>(), ranks[i].get<int>(), accept[i].get<bool>(),
               *presence);
        if (!accept[i].get<bool>()) ++FisrtCountRequest;
        if (accept[i].get<bool>() && *presence != UserStatus::Offline) ++CountFriendActive;
    }
    isParse = true;
    // Cleared last because `list` and the arrays taken from it are references into this value.
    Library::JsonFriendList = nullptr;
}

// Clearing isParse allows another ParseSignIn, which then needs a new list since the last one was
// consumed. Neither the badge nor the list view is told.
void FriendRequest::Reset() {
    Names.clear();
    IDs.clear();
    Exps.clear();
    Ranks.clear();
    Accept.clear();
    Statuses.clear();
    ListRequest.clear();
    CountFriendActive = FisrtCountRequest = droppedCalls = 0;
    isParse = false;
}

// The arrays grow together here and nowhere else. Duplicates are not checked and counters are not
// touched; both are up to the caller.
void FriendRequest::Append(const std::string& name, const std::string& id, int exp, int rank,
                           bool accepted, UserStatus status) {
    Names.push_back(name);
    IDs.push_back(id);
    Exps.push_back(exp);
    Ranks.push_back(rank);
    Accept.push_back(accepted);
    Statuses.push_back(status);
}

void FriendRequest::BecomeFriend(int index) {
    // An entry already accepted must not move the counters again, as when both a reply and a
    // pushed call report the same friendship.
    if (Accept[index]) return;
    Accept[index] = true;
    if (Statuses[index] != UserStatus::Offline) ++CountFriendActive;
    ChangeBadge(-1);
}

void FriendRequest::RemoveFromStore(const std::string& id) {
    // Searches again after each removal, so duplicate entries go too. `id` must not refer into
    // IDs, since erasing shifts those strings.
    for (int index = IndexOf(id); index >= 0; index = IndexOf(id)) {
        // The counters are corrected before the erase, while the index still points at this
        // person.
        if (Accept[index] && Statuses[index] != UserStatus::Offline) --CountFriendActive;
        if (!Accept[index]) ChangeBadge(-1);
        for (auto* list : {&Names, &IDs})
            list->erase(list->begin() + index);
        Exps.erase(Exps.begin() + index);
        Ranks.erase(Ranks.begin() + index);
        Accept.erase(Accept.begin() + index);
        Statuses.erase(Statuses.begin() + index);
    }
    Reload();
}

// --- requests

void FriendRequest::AddFriend(const std::string& id) {
    // Sent without callbacks: the store stays unchanged until the server pushes a call such as
    // Accepted.
    SocketServer::QueryDatabase({{"FriendID", id}}, "AddFriend");
}

void FriendRequest::AcceptFriend(const std::string& id, Ended onEnd) {
    engine::Ref<FriendRequest> self = this;
    SocketServer::QueryDatabase(
        {{"Person", id}}, "AcceptFriend",
        [self, onEnd](const std::string& data) {
            if (self) self->CallbackAcceptFriend(data);
            // True means the server answered, not that the friendship exists; an unreadable or
            // negative answer gets here too. It runs even when the component is gone.
            if (onEnd) onEnd(true);
        },
        FailurePath("accepting " + id, onEnd));
}

void FriendRequest::CallbackAcceptFriend(const std::string& data) {
    // With exceptions turned off, broken JSON gives a discarded value, which is no object and is
    // caught by the next check.
    json reply = json::parse(data, nullptr, false);
    if (!reply.is_object() || !reply.value("ID", json()).is_string()) {
        engine::Log::Warn("friends: AcceptFriend answered something unreadable");
        return;
    }
    const std::string id = reply["ID"];
    int index = IndexOf(id);
    if (reply.value("Accepted", false) != true) {
        // The request is gone (withdrawn, or answered elsewhere).
        if (index >= 0 && !Accept[index]) RemoveFromStore(id);
        return;
    }
    if (index >= 0) {
        BecomeFriend(index);
    } else {
        // A missing or unknown status counts as Online. This branch adds a friend whose request is
        // not in the store, so it must raise the counter itself.
        auto status = UserStatusFromName(reply.value("Status", std::string("Online")))
                          .value_or(UserStatus::Online);
        Append(reply.value("UserName", std::string()), id, reply.value("Exp", 0),
               reply.value("Rank", 0), true, status);
        if (status != UserStatus::Offline) ++CountFriendActive;
    }
    Reload();
}

void FriendRequest::DeleteFriend(const std::string& id, Ended onEnd) {
    engine::Ref<FriendRequest> self = this;
    SocketServer::QueryDatabase(
        {{"FriendID", id}}, "DeleteFriend",
        [self, onEnd](const std::string& data) {
            json reply = json::parse(data, nullptr, false);
            // The entry stays until the server confirms the deletion. is_object comes before
            // value(), which throws on anything but an object.
            if (self && reply.is_object() && reply.value("Deleted", false) == true &&
                reply.value("ID", json()).is_string())
                self->RemoveFromStore(reply["ID"]);
            if (onEnd) onEnd(true);
        },
        FailurePath("removing " + id, onEnd));
}

SocketServer::FailureCallback FriendRequest::FailurePath(std::string what, Ended onEnd) {
    // Holds no pointer to the component, so a late failure is still reported. The caller hears of
    // it before the message box opens.
    return [what = std::move(what), onEnd](const RequestFailure& failure) {
        engine::Log::Warn("friends: {} {}", what, failure.Describe());
        if (onEnd) onEnd(false);
        MsgBox::Show(failure.PlayerText(), MsgboxButtons::OkError);
    };
}

// --- pushed calls

void FriendRequest::Request(const std::string& Name, const std::string& ID, int Exp, int Rank) {
    // A repeated request adds no second row, badge step or box.
    if (IsListed(ID)) return;
    Append(Name, ID, Exp, Rank, false, UserStatus::Online);
    ChangeBadge(1);
    Reload();
    // The queue must be empty as well, or a new request would overtake those already waiting.
    bool now = PlayerIsIdleInMenu() && ListRequest.empty();
    engine::Log::Info("friends: a request from {}, {}", ID, now ? "shown" : "kept for later");
    if (now)
        ShowRequestBox({Name, ID});
    else
        ListRequest.push_back({Name, ID});
}

void FriendRequest::Accepted(const std::string& Name, const std::string& ID, int Exp, int Rank) {
    // Listeners are called before the store changes, so they still see the old list.
    if (onAdded) onAdded(ID, Name);
    int index = IndexOf(ID);
    if (index >= 0) {
        // Both asked each other: the request received becomes the friendship.
        BecomeFriend(index);
    } else {
        Append(Name, ID, Exp, Rank, true, UserStatus::Online);
        ++CountFriendActive;
    }
    Reload();
}

void FriendRequest::Delete(const std::string& ID) {
    // The check avoids a needless Reload, which RemoveFromStore calls even when it finds nothing.
    if (IsListed(ID)) RemoveFromStore(ID);
}

void FriendRequest::ChangedFriendStatus(const std::string& ID, UserStatus newStatus) {
    int index = IndexOf(ID);
    if (index < 0) return;
    UserStatus old = Statuses[index];
    Statuses[index] = newStatus;
    // The counter is of friends, and moves only when one comes or goes offline.
    bool wasActive = old != UserStatus::Offline, isActive = newStatus != UserStatus::Offline;
    // Offline to Online adds 1, Online to Offline takes 1 away, and other changes add nothing. A
    // pending request's status is stored but not counted; BecomeFriend uses it later.
    if (Accept[index] && wasActive != isActive) CountFriendActive += isActive ? 1 : -1;
    Reload();
}

// --- helpers

bool FriendRequest::PlayerIsIdleInMenu() const {
    return object().world().ActiveSceneName() == kMenuScene && !MsgBox::isShowing &&
           SocketServer::Status() == UserStatus::Online;
}

void FriendRequest::ShowRequestBox(const QueuedRequest& request) {
    engine::Ref<FriendRequest> self = this;
    // The id is copied into the callback because `request` may be gone by the time the player
    // answers.
    MsgBox::Show(Languages::Format(Texts::MsgBox::RequestFriends(), request.Name),
                 MsgboxButtons::YesOrNo, [self, id = request.ID](bool yes) {
                     // No leaves the request waiting in the requests tab.
                     if (yes && self) self->AcceptFriend(id);
                 });
}

void FriendRequest::Reload() const {
    if (CallbackReloadList) CallbackReloadList();
}

void FriendRequest::ChangeBadge(int delta) const {
    // Passes a step, not a total. With no listener the step is lost, but PendingCount can still
    // give the full number.
    if (CountRequest) CountRequest(delta);
}

}  // namespace game
