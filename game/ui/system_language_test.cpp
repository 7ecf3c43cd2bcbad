/*
 * Checks how a locale value becomes a language name and which environment variable supplies that
 * value. Both tests walk a table of cases: the first hands each value straight to FromLocale(),
 * while the second sets the variables and reads the answer through Name().
 */
#include "game/ui/system_language.hpp"

#include <gtest/gtest.h>

#include "game/ui/scoped_locale.hpp"

namespace game {
namespace {

TEST(SystemLanguageTest, NamesTheLanguageOfALocale) {
    // Case, encoding and "@" suffixes must not change the answer. Chinese is split by region:
    // zh_TW is Traditional, while zh_CN and a bare zh are Simplified. "_VN" has a region but no
    // language.
    struct Case {
        const char* locale;
        const char* name;
    } cases[] = {
        {"vi", "Vietnamese"},
        {"vi_VN", "Vietnamese"},
        {"vi_VN.UTF-8", "Vietnamese"},
        {"VI_vn.utf8", "Vietnamese"},
        {"vi_VN@tcvn", "Vietnamese"},
        {"en_US.UTF-8", "English"},
        {"fr_CA", "French"},
        {"pt_BR.UTF-8", "Portuguese"},
        {"nb_NO.UTF-8", "Norwegian"},
        {"zh_TW.UTF-8", "ChineseTraditional"},
        {"zh_CN.GB2312", "ChineseSimplified"},
        {"zh", "ChineseSimplified"},
        {"C", "Unknown"},
        {"C.UTF-8", "Unknown"},
        {"POSIX", "Unknown"},
        {"xx_YY", "Unknown"},
        {"", "Unknown"},
        {"_VN", "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemLanguage::FromLocale(c.locale), c.name) << c.locale;
}

TEST(SystemLanguageTest, LcAllThenLcMessagesThenLang) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* name;
    } cases[] = {
        {nullptr, nullptr, "vi_VN.UTF-8", "Vietnamese"},
        {nullptr, "fr_FR.UTF-8", "vi_VN.UTF-8", "French"},
        {"de_DE.UTF-8", "fr_FR.UTF-8", "vi_VN.UTF-8", "German"},
        {"C", nullptr, "vi_VN.UTF-8", "Unknown"},  // a set LC_ALL wins even when it is C
        {"", "", "vi_VN.UTF-8", "Vietnamese"},     // empty values count as unset
        {nullptr, nullptr, nullptr, "Unknown"},
    };
    for (const auto& c : cases) {
        // The arguments run in the reverse order of the table's columns. All three are plain
        // strings, so a swap would still compile. The object lasts for one pass of the loop, so
        // each case sets its own environment.
        test::ScopedLocale env(c.lang, c.lcMessages, c.lcAll);
        EXPECT_EQ(SystemLanguage::Name(), c.name)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

}  // namespace
}  // namespace game
