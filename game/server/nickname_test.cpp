/*
 * Checks the nickname rule and the input filter at their edges: both length limits, trimming, and
 * characters of more than one byte.
 */
#include "game/server/nickname.hpp"

#include <gtest/gtest.h>

namespace game::nickname {
namespace {

// The names of 15 and 16 characters sit on either side of the upper limit. "éé" tells the two ways
// of counting apart: by bytes it would have length 4 and come out as NotAllowed.
TEST(Nickname, TheRuleNamesTheFirstProblem) {
    struct Case {
        const char* name;
        std::optional<Problem> problem;
    };
    const Case cases[] = {
        {"ab", Problem::TooShort},
        {"  ab  ", Problem::TooShort},  // trimmed first
        {"abc", std::nullopt},
        {"fifteen chars x", std::nullopt},
        {"sixteen chars xx", Problem::TooLong},
        {"Bob Ross", std::nullopt},
        {"bad_user!", Problem::NotAllowed},
        {"dash-name", Problem::NotAllowed},
        {"Zoë", Problem::NotAllowed},
        {"éé", Problem::TooShort},                 // two characters, four bytes
        {"ééééééééééééééé", Problem::NotAllowed},  // fifteen characters
        {"   ", Problem::TooShort},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Check(c.name), c.problem) << c.name;
}

TEST(Nickname, TheFieldKeepsOnlyAllowedCharacters) {
    EXPECT_EQ(FilterInput("  Bob Ross"), "Bob Ross");
    EXPECT_EQ(FilterInput("a!?b.c"), "abc");
    // Both bytes of "ë" go, leaving two characters that Check would refuse as TooShort.
    EXPECT_EQ(FilterInput("Zoë"), "Zo");
    EXPECT_EQ(FilterInput(" \t "), "");
}

}  // namespace
}  // namespace game::nickname
