/*
 * Turns UTF-8 bytes into code points and back, and steps through text by character. Decode holds
 * the validity rules, and stepping, counting, offsets and sanitizing all run on it, so they agree
 * on where characters begin. It advances by at least one byte on every path, which is what ends
 * the loops over it.
 */
#include "engine/render/utf8.hpp"

namespace engine::utf8 {
namespace {
bool Continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}
}  // namespace

char32_t Decode(std::string_view s, size_t& i) {
    auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = at(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // The lead byte's high bits tell how many bytes follow: 0xE2 >> 4 is 0xE, so 2. A stray
    // continuation byte such as 0x80, or 0xF8 and above, gives -1.
    int extra = (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    if (extra < 0) {
        ++i;
        return kReplacement;
    }
    // Keeps the lead's payload bits: the mask is 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra bytes.
    char32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if (i + static_cast<size_t>(k) >= s.size() || !Continuation(at(i + k))) {
            // Skips the lead alone, so the bytes after it are decoded afresh: C3 41 gives U+FFFD,
            // then 'A'.
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (at(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        ++i;
        return kReplacement;
    }
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

size_t Next(std::string_view s, size_t i) {
    if (i >= s.size()) return s.size();
    Decode(s, i);
    return i;
}

size_t Prev(std::string_view s, size_t i) {
    if (i == 0) return 0;
    if (i > s.size()) i = s.size();
    // The character before `i` starts at most three continuation bytes back; when
    // that lead byte does not decode up to `i`, the byte before `i` stands alone.
    size_t start = i - 1;
    for (int steps = 0;
         start > 0 && steps < 3 && Continuation(static_cast<unsigned char>(s[start])); ++steps)
        --start;
    size_t k = start;
    Decode(s, k);
    // For C3 A9 and i = 2, start is 0 and decoding ends at 2, so the result is 0; for 41 80 it
    // ends at 1, so the result is 1.
    return k == i ? start : i - 1;
}

size_t Count(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++n)
        Decode(s, i);
    return n;
}

size_t ByteOffset(std::string_view s, size_t n) {
    size_t i = 0;
    while (n-- > 0 && i < s.size())
        Decode(s, i);
    return i;
}

void Append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Sanitize(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();)
        Append(out, Decode(s, i));
    return out;
}

}  // namespace engine::utf8
