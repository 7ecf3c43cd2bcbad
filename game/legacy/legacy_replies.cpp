/*
 * Cuts plain-text replies into optional fields. Tags are searched for by name anywhere in the
 * reply, so their order does not matter, while profile values are found by line position alone.
 */
#include "game/legacy/legacy_replies.hpp"

#include <charconv>
#include <vector>

namespace game::legacy {

std::optional<std::string> TagValue(std::string_view reply, std::string_view tag) {
    size_t start = reply.find(tag);
    if (start == std::string_view::npos) return std::nullopt;
    start += tag.size();
    size_t end = reply.find(']', start);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(reply.substr(start, end - start));
}

namespace {
int32_t Count(std::string_view text) {
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12x" stops at the x and gives 0, as does a value too large
    // for 32 bits.
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Text ending in a line feed yields a last empty line: "Ann\n" gives "Ann" and "".
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (true) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) return lines;
        text.remove_prefix(end + 1);
    }
}
}  // namespace

RealtimeData ParseRealtimeData(std::string_view reply) {
    RealtimeData data;
    if (auto count = TagValue(reply, "[Message:")) data.unreadMessages = Count(*count);
    data.friendRequest = TagValue(reply, "[FriendRequest:");
    if (auto invite = TagValue(reply, "[Invite:")) {
        size_t bar = invite->find('|');
        // Split at the first bar: "Bob|room|x" gives "Bob" and "room|x". Without a bar, npos as
        // the length takes the whole value.
        data.inviter = invite->substr(0, bar);
        if (bar != std::string::npos) data.inviteRoom = invite->substr(bar + 1);
    }
    return data;
}

std::optional<Profile> ParseProfile(std::string_view reply) {
    std::vector<std::string_view> lines = Lines(reply);
    if (lines.size() < 7) return std::nullopt;
    return Profile{std::string(lines[2]), std::string(lines[3]), std::string(lines[4]),
                   std::string(lines[5]), std::string(lines[6])};
}

}  // namespace game::legacy
