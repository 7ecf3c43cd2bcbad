// Two players befriend each other through the screens: two `duel` processes,
// each playing a script against the whole local stack. Ann finds Bob by his
// nickname in another letter case and asks; Bob answers the request box in the
// main menu; both friend lists then show the other. The screenshots land in
// $FRIENDS_SCREENSHOTS when it is set (for looking at them), else beside the logs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <tuple>

#include "engine/core/resources.hpp"
#include "game/ui/languages.hpp"
#include "tests/support/duel_cluster.hpp"
#include "tests/support/returning_players.hpp"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kFriends = "Friends Canvas/Panel";

// The two scripts meet only through the stack: Ann's Add raises the box Bob waits for, and Bob's
// Yes turns Ann's button from the sent text to the added one.
TEST(FriendsUiScript, TwoPlayersBefriendEachOtherThroughTheScreens) {
    int64_t ann = 0, bob = 0;
    // The seed callback fills both ids by reference. The row paths below read them, so they may be
    // built only once the cluster has started.
    duel::test::DuelCluster cluster(
        {.seed = [&](const fs::path& db) { std::tie(ann, bob) = duel::test::SeedAnnAndBob(db); }});
    ASSERT_TRUE(cluster.Started());
    const char* shotsEnv = std::getenv("FRIENDS_SCREENSHOTS");
    fs::path shots = shotsEnv ? fs::path(shotsEnv) : cluster.dir();

    // The expected texts are built in this process, so it needs the English table as well. An
    // unreadable file yields a null table here instead of an exception from the missing value.
    game::Languages::GetLanguage::current =
        engine::Resources::ReadJson("Languages/English.json").value_or(nlohmann::json())["English"];
    using Texts = game::Languages::Current;
    // Rows are named by the friend's id, so an id of 7 ends in "Row 7". Ann's row is looked up in
    // Bob's list, and Bob's row in Ann's.
    std::string annRow =
        std::string(kFriends) + "/FriendList/Viewport/Content/Row " + std::to_string(ann);
    std::string bobRow =
        std::string(kFriends) + "/FriendList/Viewport/Content/Row " + std::to_string(bob);

    // Typing "b-O!B" must leave "bOB": the field drops the two signs but keeps the letter case,
    // and the search still has to find "Bob".
    std::string annSteps = duel::test::MenuSignInSteps() +
                           "click \"New UI Canvas/Bt Friends\"\n"
                           "click \"" +
                           std::string(kFriends) +
                           "/Tab2\"\n"
                           "type \"b-O!B\" into \"" +
                           kFriends +
                           "/Input\"\n"
                           "expect bOB at \"" +
                           kFriends +
                           "/Input\"\n"
                           "click \"" +
                           kFriends +
                           "/Search\"\n"
                           "expect Bob at \"" +
                           kFriends +
                           "/FriendSearch1/Name\" within 10\n"
                           "screenshot \"" +
                           (shots / "friends_search.png").string() +
                           "\"\n"
                           "click \"" +
                           kFriends +
                           "/FriendSearch1/Add\"\n"
                           "expect \"" +
                           Texts::UI::Sent() + "\" at \"" + kFriends +
                           "/FriendSearch1/Add/Text\"\n"
                           // Bob accepts in his own process.
                           "expect \"" +
                           Texts::UI::Added() + "\" at \"" + kFriends +
                           "/FriendSearch1/Add/Text\" within 60\n"
                           "click \"" +
                           kFriends +
                           "/Tab1\"\n"
                           "expect Bob at \"" +
                           bobRow +
                           "/Name\" within 5\n"
                           "screenshot \"" +
                           (shots / "friends_list_ann.png").string() + "\"\n";
    std::string request = game::Languages::Format(Texts::MsgBox::RequestFriends(), "Ann");
    // The box may take up to 60 s to appear, because Ann has to sign in, search and click Add
    // first.
    std::string bobSteps = duel::test::MenuSignInSteps() + "expect \"" + request +
                           "\" at \"MsgBox Canvas/MsgBox/Text\" within 60\n"
                           "click \"MsgBox Canvas/MsgBox/Bt Yes\"\n"
                           "wait 2\n"
                           "click \"New UI Canvas/Bt Friends\"\n"
                           "expect Ann at \"" +
                           annRow +
                           "/Name\" within 10\n"
                           "wait 1\n"
                           "screenshot \"" +
                           (shots / "friends_list_bob.png").string() + "\"\n";
    // Both scripts already hold their texts as plain strings, so the shared language can be
    // cleared, but not before this point.
    game::Languages::GetLanguage::current.reset();

    // Both clients must run at once, since each script waits for a step of the other.
    cluster.LaunchScript("ann", "ann-key", annSteps);
    cluster.LaunchScript("bob", "bob-key", bobSteps);
    // The limits written above add up to 75 s for Ann (10 + 60 + 5) and 73 s for Bob (60 + 2 + 10
    // + 1); the rest is room for start-up and sign-in.
    cluster.WaitAll(210s);
    EXPECT_TRUE(cluster.EveryClientPassed());
}

}  // namespace
