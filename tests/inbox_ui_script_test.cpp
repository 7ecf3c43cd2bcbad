// Two friends chat through the screens: two `duel` processes, each playing a
// script against the whole local stack. Ann opens the chat from her friend
// list and writes; Bob sees the unread badge on the menu, opens the
// conversation from the inbox list and answers; Ann sees her message read and
// Bob's answer arrive. The screenshots land in $INBOX_SCREENSHOTS when it is set
// (for looking at them), else beside the logs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <tuple>

#include "tests/support/duel_cluster.hpp"
#include "tests/support/returning_players.hpp"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kChat = "\"Inbox Canvas/Panel/Chat";
constexpr const char* kBubbles = "\"Inbox Canvas/Panel/Chat/Messages/Viewport/Content";

TEST(InboxUiScript, TwoFriendsChatThroughTheScreens) {
    int64_t ann = 0, bob = 0;
    duel::test::DuelCluster cluster({.seed = [&](const fs::path& db) {
        std::tie(ann, bob) = duel::test::SeedAnnAndBob(db, true);
    }});
    ASSERT_TRUE(cluster.Started());
    const char* shotsEnv = std::getenv("INBOX_SCREENSHOTS");
    fs::path shots = shotsEnv ? fs::path(shotsEnv) : cluster.dir();

    const std::string hello = "Chào Bob! Tối nay mình đấu một trận ở Thành Phố Rực Lửa nhé?";
    const std::string answer = "Được! Hẹn 20:00 → phòng #3, chơi hết mình 100%";
    std::string annSteps = duel::test::MenuSignInSteps() +
                           "click \"New UI Canvas/Bt Friends\"\n"
                           "click \"Friends Canvas/Panel/FriendList/Viewport/Content/Row " +
                           std::to_string(bob) +
                           "/Inbox\"\n"
                           "wait-for " +
                           kChat +
                           "/Input\"\n"
                           "type \"" +
                           hello + "\" into " + kChat +
                           "/Input\"\n"
                           "click " +
                           kChat +
                           "/Send\"\n"
                           "expect \"" +
                           hello + "\" at " + kBubbles +
                           "/MChatObject\" within 10\n"
                           "# Bob opens the conversation in his own process.\n"
                           "wait-for " +
                           kBubbles +
                           "/Seen\" within 60\n"
                           "wait-for " +
                           kBubbles +
                           "/UChatObject\" within 60\n"
                           "expect \"" +
                           answer + "\" at " + kBubbles +
                           "/UChatObject\"\n"
                           "wait 1\n"
                           "screenshot \"" +
                           (shots / "inbox_chat_ann.png").string() + "\"\n" +
                           // Back leads to the friends panel the chat was opened from.
                           "click " + kChat + "/Back\"\n" +
                           "wait-for \"Friends Canvas/Panel/Tab1\" within 5\n";
    std::string bobSteps = duel::test::MenuSignInSteps() +
                           "expect 1 at \"New UI Canvas/Bt Inbox/Unread/Count\" within 60\n"
                           "screenshot \"" +
                           (shots / "inbox_badge_bob.png").string() +
                           "\"\n"
                           "click \"New UI Canvas/Bt Inbox\"\n"
                           "click \"Inbox Canvas/Panel/List/Conversations/Viewport/Content/Row " +
                           std::to_string(ann) +
                           "\"\n"
                           "expect \"" +
                           hello + "\" at " + kBubbles +
                           "/UChatObject\" within 10\n"
                           "type \"" +
                           answer + "\" into " + kChat +
                           "/Input\"\n"
                           "click " +
                           kChat +
                           "/Send\"\n"
                           "expect \"" +
                           answer + "\" at " + kBubbles +
                           "/MChatObject\" within 10\n"
                           "wait-for " +
                           kBubbles +
                           "/Seen\" within 30\n"
                           "wait 1\n"
                           "screenshot \"" +
                           (shots / "inbox_chat_bob.png").string() + "\"\n";

    cluster.LaunchScript("ann", "ann-key", annSteps);
    cluster.LaunchScript("bob", "bob-key", bobSteps);
    cluster.WaitAll(210s);
    EXPECT_TRUE(cluster.EveryClientPassed());
}

}  // namespace
