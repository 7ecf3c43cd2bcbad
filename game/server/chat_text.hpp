#pragma once
// The rule of chat messages between friends, one definition for the client's
// chat view and the game server: a message is plain text, valid UTF-8 without
// control characters, not blank, and at most the server's length cap (counted
// in characters). The server's refusal codes say which rule a message broke,
// so the sender can be told why.
#include <cstddef>
#include <string>
#include <string_view>

namespace game::chat {

inline constexpr size_t kDefaultMaxLength = 500;

// Refusal codes of "AddMessage" (the "error" of its reply).
inline constexpr const char* kNotFriends = "NOT FRIENDS";
inline constexpr const char* kEmptyMessage = "EMPTY MESSAGE";
inline constexpr const char* kMessageTooLong = "MESSAGE TOO LONG";
inline constexpr const char* kTooManyMessages = "TOO MANY MESSAGES";

// `text` as it is stored and shown: every byte that does not belong to a valid
// UTF-8 sequence becomes U+FFFD, control characters (C0, DEL, C1) are removed
// and white space is cut from both ends.
std::string Clean(std::string_view text);
// Characters (code points) of valid UTF-8 text.
size_t CharacterCount(std::string_view text);

}  // namespace game::chat
