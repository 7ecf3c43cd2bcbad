#pragma once
// The older web client's back end: plain-text replies to form posts on
// "/GameServer/<Name>.php", answered from the same accounts, friends and
// messages as the TCP side. A legacy player is known by the e-mail it signs in
// with (kept as the account's outside id, under kOutsideIdPrefix) and addressed
// by nickname. Every form carries the shared access key; a form without it, or
// with another, is refused with 403 before anything is read.
//
// Replies (body, status 200 unless said):
//   GetUser      "NewUser" | "Error" | "User\n<id>\n<nickname>\n<coins>\n<gems>\n<exp>\n<rank>"
//   CreateUser   "Successful" | "Exist" (nickname or e-mail taken) | "Error" (against the rules)
//   AddFriend    "Sent" | "Accepted" (the other had asked too) | "Error"
//   AcceptFriend "Accepted" | "Refused" | "Error"
//   InviteFriend "Sent" | "Error"
//   SendMessage  "Sent" | "Error"
//   GetMessages  one line per message, oldest first: "<sender>: <text>"
//   RealtimeData "[Message:<unread>]" then "[FriendRequest:<nickname>]" for the latest
//                open request and "[Invite:<inviter>|<room>]" once per invitation
// A missing field gives 400 "Error"; an unknown path 404.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/gameserver/store.hpp"

namespace gameserver {

class LegacyRoutes {
public:
    static constexpr std::string_view kOutsideIdPrefix = "legacy:";
    static constexpr const char* kPathPrefix = "/GameServer/";
    static constexpr size_t kMaxFieldLength = 500;

    using Form = std::map<std::string, std::string>;
    struct Reply {
        int status = 200;
        std::string body;
    };
    // Runs `work` with the store to itself (the TCP side's lock).
    using StoreGuard = std::function<void(const std::function<void(Store&)>& work)>;
    using Clock = std::function<std::string()>;

    struct Options {
        std::string key;  // the shared access key; empty: every form is refused
        int64_t newAccountCoins = 0, newAccountDiamond = 0;
    };

    LegacyRoutes(StoreGuard guard, Options options, Clock clock);

    // The reply to a form posted to `name` ("GetUser", "RealtimeData", ...).
    Reply Answer(std::string_view name, const Form& form);
    // The names served, for registering their paths.
    static const std::vector<std::string>& Names();

private:
    struct Invitation {
        std::string inviter, room;
    };
    // nullopt: the form lacks a field it needs.
    using Handler = std::optional<std::string> (LegacyRoutes::*)(Store&, const Form&);

    std::optional<std::string> GetUser(Store& store, const Form& form);
    std::optional<std::string> CreateUser(Store& store, const Form& form);
    std::optional<std::string> AddFriend(Store& store, const Form& form);
    std::optional<std::string> AcceptFriend(Store& store, const Form& form);
    std::optional<std::string> InviteFriend(Store& store, const Form& form);
    std::optional<std::string> SendMessage(Store& store, const Form& form);
    std::optional<std::string> GetMessages(Store& store, const Form& form);
    std::optional<std::string> RealtimeData(Store& store, const Form& form);
    static const std::unordered_map<std::string_view, Handler>& Handlers();

    StoreGuard guard_;
    Options options_;
    Clock clock_;
    // By invitee, the latest one; like the store, only touched under the guard.
    std::unordered_map<int64_t, Invitation> invitations_;
};

}  // namespace gameserver
