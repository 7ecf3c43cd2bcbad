#pragma once
// Small UTF-8 helpers for text layout and editing. Invalid bytes count as one
// character each (decoded as U+FFFD), so text from outside never derails a caret.
#include <cstddef>
#include <string>
#include <string_view>

namespace engine::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the character at byte `i` and moves `i` past it.
char32_t Decode(std::string_view s, size_t& i);
// Byte index of the character after / before the one at byte `i`.
size_t Next(std::string_view s, size_t i);
size_t Prev(std::string_view s, size_t i);
size_t Count(std::string_view s);
// Byte index of character number `n` (clamped to the end).
size_t ByteOffset(std::string_view s, size_t n);
void Append(std::string& out, char32_t c);
// Valid UTF-8: bad sequences become U+FFFD.
std::string Sanitize(std::string_view s);

}  // namespace engine::utf8
