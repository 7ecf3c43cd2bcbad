/*
 * Checks Clean against a table of inputs and expected results, and CharacterCount against texts
 * whose characters take one, three or four bytes.
 */
#include "game/server/chat_text.hpp"

#include <gtest/gtest.h>

namespace game::chat {
namespace {

TEST(ChatText, CleanKeepsTextAndMendsWhatIsNot) {
    struct Case {
        const char* what;
        std::string in, out;
    };
    // The replacement count follows the bytes, not the broken sequence: E1 BA without its third
    // byte gives two U+FFFD, and the surrogate ED A0 80 gives three.
    const Case cases[] = {
        {"plain and Vietnamese text", "Xin chào, bạn khỏe không?", "Xin chào, bạn khỏe không?"},
        {"markup stays as typed", "<b>hi</b> {0} %s", "<b>hi</b> {0} %s"},
        {"control characters go", "a\tb\nc\x1b[31md\x7f", "abc[31md"},
        {"C1 controls go", "a\xC2\x85z", "az"},
        {"white space at the ends goes", "  hi  \n", "hi"},
        {"a stray byte becomes U+FFFD", "a\xFFz", "a\xEF\xBF\xBDz"},
        {"a cut sequence", "ab\xE1\xBA", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"an overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"only controls and spaces", " \x01\x02 ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Clean(c.in), c.out) << c.what;
}

TEST(ChatText, LengthCountsCharactersNotBytes) {
    // The accented letter takes three bytes, so these 8 characters fill 10 bytes.
    EXPECT_EQ(CharacterCount("Việt Nam"), 8u);
    EXPECT_EQ(CharacterCount(std::string(kDefaultMaxLength, 'a')), kDefaultMaxLength);
    EXPECT_EQ(CharacterCount("\xF0\x9F\x98\x80"), 1u);
}

}  // namespace
}  // namespace game::chat
