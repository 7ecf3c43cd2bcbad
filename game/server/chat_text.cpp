/*
 * Decodes, filters and re-encodes a message one code point at a time, then trims it; counting is
 * left to the engine's UTF-8 helper.
 */
#include "game/server/chat_text.hpp"

#include "engine/render/utf8.hpp"

namespace game::chat {
namespace {
constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";

bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}
}  // namespace

std::string Clean(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // Decode moves i past the bytes it read, so the loop has no step of its own.
        char32_t c = engine::utf8::Decode(text, i);
        if (!IsControl(c)) engine::utf8::Append(out, c);
    }
    size_t begin = out.find_first_not_of(kWhiteSpace);
    if (begin == std::string::npos) return {};
    return out.substr(begin, out.find_last_not_of(kWhiteSpace) - begin + 1);
}

size_t CharacterCount(std::string_view text) {
    return engine::utf8::Count(text);
}

}  // namespace game::chat
