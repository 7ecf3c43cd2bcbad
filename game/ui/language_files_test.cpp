// The language files against the key lists and against what callers fill in.
#include <map>
#include <regex>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/core/resources.hpp"
#include "game/ui/languages.hpp"

namespace game {
namespace {
using nlohmann::json;

// Each name is both a file name and the single top-level key expected inside that file.
const char* const kLanguages[] = {"English", "Vietnamese"};

// Returns what lies under the language's name. A file of another shape records a failure and
// yields an empty object, so the calling test carries on.
json Sections(const std::string& language) {
    auto doc = engine::Resources::ReadJson("Languages/" + language + ".json");
    if (!doc || !doc->is_object() || doc->size() != 1 || !doc->contains(language)) {
        ADD_FAILURE() << language << ": not { \"" << language << "\": sections }";
        return json::object();
    }
    return doc->at(language);
}

// The "{n}" arguments a text uses.
std::set<int> Arguments(const std::string& text) {
    // "{0} of {1}, {0}" gives the set 0 and 1, as repeats fall together. The pattern is static so
    // that it is compiled once and not for each text.
    static const std::regex kArgument(R"(\{(\d+)\})");
    std::set<int> found;
    for (std::sregex_iterator it(text.begin(), text.end(), kArgument), end; it != end; ++it)
        found.insert(std::stoi((*it)[1]));
    return found;
}

// Compares whole sets, so a key or section that a file lacks fails, and so does one that the lists
// do not know.
TEST(LanguageFilesTest, HoldExactlyTheSectionsAndKeysOfTheLists) {
    for (const char* language : kLanguages) {
        SCOPED_TRACE(language);
        json sections = Sections(language);
        std::set<std::string> expectedSections;
        for (const auto& [section, keys] : Languages::Keys()) {
            expectedSections.emplace(section);
            // A section the file lacks reads as an empty object and fails here on its keys, then
            // again in the comparison of sections. Binding to a const reference keeps the returned
            // temporary alive.
            const json& texts = sections.value(std::string(section), json::object());
            std::set<std::string> expectedKeys(keys.begin(), keys.end());
            std::set<std::string> actualKeys;
            for (const auto& [key, text] : texts.items()) {
                actualKeys.insert(key);
                // The type is tested first because get would throw on a value that is not a
                // string.
                EXPECT_TRUE(text.is_string() && !text.get<std::string>().empty())
                    << section << "/" << key << " is not a text";
            }
            EXPECT_EQ(actualKeys, expectedKeys) << "section " << section;
        }
        std::set<std::string> actualSections;
        for (const auto& [section, texts] : sections.items())
            actualSections.insert(section);
        EXPECT_EQ(actualSections, expectedSections);
    }
}

// Holds each translation to the exact arguments: a MsgBox/AddedMoneys that drops {1} or gains {2}
// fails in that language.
TEST(LanguageFilesTest, FormatArgumentsAreTheOnesCallersFill) {
    // The texts that callers format, with the arguments they pass; every other
    // text is shown as it stands and takes none.
    const std::map<std::string, std::set<int>> kFilled = {
        {"Alert/AFK", {0}},
        {"Alert/PUNISH", {0, 1}},
        {"MsgBox/MaxUpgradeLevel", {0}},
        {"MsgBox/AskDo", {0}},
        {"MsgBox/WarningHaveNoAmunet", {0}},
        {"MsgBox/RemoveFriends", {0}},
        {"MsgBox/NothaveenoughGems", {0}},
        {"MsgBox/NothaveenoughCoins", {0}},
        {"MsgBox/AskBuy", {0}},
        {"MsgBox/Purchased", {0, 1, 2}},
        {"MsgBox/AskKick", {0}},
        {"MsgBox/AddedMoneys", {0, 1}},
        {"MsgBox/RequestFriends", {0}},
        {"Inbox/SeenAt", {0}},
        {"Inbox/Unread", {0}},
        {"UI/ShareText", {0}},
        {"UI/KeyTaken", {0}},
        {"Legacy/NickName", {0}},
        {"Legacy/Coins", {0}},
        {"Legacy/Gems", {0}},
        {"Legacy/Exp", {0}},
        {"Legacy/Rank", {0}},
        {"Legacy/Unread", {0}},
        {"Legacy/FriendRequest", {0}},
        {"Legacy/Invite", {0}},
    };
    // The files are read once per language here, not again for each key in the loops below.
    std::map<std::string, json> sections;
    for (const char* language : kLanguages)
        sections[language] = Sections(language);

    for (const auto& [section, keys] : Languages::Keys()) {
        for (std::string_view key : keys) {
            std::string path = std::string(section) + "/" + std::string(key);
            auto filled = kFilled.find(path);
            // A path that is not in the table expects the empty set, so a text shown as it stands
            // fails if it holds any numbered argument.
            std::set<int> expected = filled == kFilled.end() ? std::set<int>{} : filled->second;
            for (const char* language : kLanguages) {
                // A missing text reads as empty, which has no arguments. It passes here if none
                // are expected, and its absence is reported by the test above.
                std::string text = sections[language]
                                       .value(std::string(section), json::object())
                                       .value(std::string(key), "");
                // The formatting check below passes three values because the widest entry in the
                // table uses arguments 0 to 2.
                EXPECT_EQ(Arguments(text), expected) << language << " " << path;
                // No stray brace that would break formatting.
                EXPECT_NO_THROW(fmt::format(fmt::runtime(text), "a", "b", "c"))
                    << language << " " << path;
            }
        }
    }
}

}  // namespace
}  // namespace game
