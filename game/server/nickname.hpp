#pragma once
// The nickname rule of accounts, one definition for the client's nickname panel and
// the game server: 3 to 15 characters after trimming, each an ASCII letter, a
// digit or a space.
#include <optional>
#include <string>
#include <string_view>

namespace game::nickname {

inline constexpr size_t kMinLength = 3;
inline constexpr size_t kMaxLength = 15;
inline constexpr std::string_view kAllowed =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ";

// The first rule a name breaks, as its key in the section "CreateNickname".
enum class Problem { TooShort, TooLong, NotAllowed };
const char* ProblemKey(Problem problem);

// White space cut from both ends.
std::string Trim(std::string_view text);
// The rule applied to the trimmed `name`; lengths count characters, not bytes.
std::optional<Problem> Check(std::string_view name);
// What the nickname field keeps of typed or pasted text: leading white space and
// every character outside the allowed set are removed.
std::string FilterInput(std::string_view text);

}  // namespace game::nickname
