/*
 * Applies the nickname rule in two strengths. FilterInput cleans text while it is being typed and
 * never refuses it, whereas Check judges the finished name and reports the first broken rule,
 * which ProblemKey turns into a text key. Text that FilterInput has cleaned can still be too short
 * or too long for Check.
 */
#include "game/server/nickname.hpp"

#include <algorithm>

namespace game::nickname {
namespace {
constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";

bool IsAllowed(char c) {
    return kAllowed.find(c) != std::string_view::npos;
}

// UTF-8 continuation bytes do not start a character.
size_t CharacterCount(std::string_view text) {
    return std::count_if(text.begin(), text.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}
}  // namespace

const char* ProblemKey(Problem problem) {
    switch (problem) {
        case Problem::TooShort:
            return "TooShort";
        case Problem::TooLong:
            return "TooLong";
        case Problem::NotAllowed:
            return "NotAllowed";
    }
    // Reached only by a value outside the enumeration.
    return "NotAllowed";
}

std::string Trim(std::string_view text) {
    size_t begin = text.find_first_not_of(kWhiteSpace);
    // Text of white space alone gives an empty string; without this return, substr would throw on
    // a start of npos.
    if (begin == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(kWhiteSpace);
    return std::string(text.substr(begin, end - begin + 1));
}

// Length is judged before the character set, so "éé" is TooShort, not NotAllowed. The last test
// goes byte by byte, which is enough because the allowed set is pure ASCII.
std::optional<Problem> Check(std::string_view name) {
    std::string trimmed = Trim(name);
    size_t length = CharacterCount(trimmed);
    if (length < kMinLength) return Problem::TooShort;
    if (length > kMaxLength) return Problem::TooLong;
    if (!std::all_of(trimmed.begin(), trimmed.end(), IsAllowed)) return Problem::NotAllowed;
    return std::nullopt;
}

// The end is not trimmed: "Bob " keeps its space, so a second word can follow. A tab between words
// is dropped.
std::string FilterInput(std::string_view text) {
    size_t begin = text.find_first_not_of(kWhiteSpace);
    std::string kept;
    if (begin == std::string_view::npos) return kept;
    // A character outside the set is removed whole: every byte of a multi-byte
    // character lies outside the ASCII set.
    std::copy_if(text.begin() + begin, text.end(), std::back_inserter(kept), IsAllowed);
    return kept;
}

}  // namespace game::nickname
