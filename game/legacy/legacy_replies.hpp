#pragma once
// Reading the plain-text replies of the older web back end: the profile lines of
// "GetUser" and the tags of "RealtimeData" ("[Message:3][FriendRequest:Ann]...").
// A tag's value runs from just after the tag to the first "]" after it, so one
// tag never swallows the tags that follow it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace game::legacy {

// The text after `tag` (e.g. "[Invite:") up to the first "]"; nullopt when the
// reply holds no such tag or the tag is never closed.
std::optional<std::string> TagValue(std::string_view reply, std::string_view tag);

struct RealtimeData {
    // "[Message:": the unread count, 0 when the value is not a 32-bit integer.
    std::optional<int32_t> unreadMessages;
    std::optional<std::string> friendRequest;  // "[FriendRequest:"
    std::optional<std::string> inviter;        // "[Invite:", the part before "|"
    std::optional<std::string> inviteRoom;     // and the part after it, when there is one
};
RealtimeData ParseRealtimeData(std::string_view reply);

struct Profile {
    std::string nickName, coins, diamon, exp, rank;
};
// Lines 2 to 6 of a "GetUser" reply (lines are cut at line feeds; a carriage
// return before one is dropped); nullopt when the reply is shorter.
std::optional<Profile> ParseProfile(std::string_view reply);

}  // namespace game::legacy
