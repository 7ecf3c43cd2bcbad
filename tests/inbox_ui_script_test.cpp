// Two friends chat through the screens: two `duel` processes, each playing a
// script against the whole local stack. Ann opens the chat from her friend
// list and writes; Bob sees the unread badge on the menu, opens the
// conversation from the inbox list and answers; Ann sees her message read and
// Bob's answer arrive. The screenshots land in $INBOX_SCREENSHOTS when it is set
// (for looking at them), else beside the logs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "engine/core/resources.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/test_support.hpp"
#include "tools/gameserver/store.hpp"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kChat = "\"Inbox Canvas/Panel/Chat";
constexpr const char* kBubbles = "\"Inbox Canvas/Panel/Chat/Messages/Viewport/Content";

// Two returning players who are friends, so both sign-ins end in the menu.
std::pair<int64_t, int64_t> SeedFriends(const fs::path& db) {
    gameserver::Store store(db.string());
    auto ann = store.CreateAccount({"ann-key", "Ann"}, "2024-01-01 00:00:00");
    auto bob = store.CreateAccount({"bob-key", "Bob"}, "2024-01-01 00:00:00");
    store.AddItem(*ann, {"1", "SwordMaster", "Character", 1, 3, true});
    store.AddItem(*bob, {"2", "Shadow", "Character", 1, 2, true});
    store.AddFriendRequest(*ann, *bob, "2024-01-01 00:00:00");
    store.AcceptFriendRequest(*bob, *ann);
    return {*ann, *bob};
}

std::string SignInSteps() {
    return "wait-for \"Start/Login UI/Bt Facebook\" within 30\n"
           "click \"Start/Login UI/Bt Facebook\"\n"
           "wait-for \"New UI Canvas/Bt Friends\" within 30\n";
}

fs::path Write(const fs::path& file, const std::string& steps) {
    std::ofstream(file) << steps;
    return file;
}

TEST(InboxUiScript, TwoFriendsChatThroughTheScreens) {
    duel::test::TempDir dir, annData, bobData;
    auto [ann, bob] = SeedFriends(dir.path() / "game.db");
    duel::test::GameServerProcess game(dir.path(), {"--http-port", "0"});
    ASSERT_GT(game.HttpPort(), 0);
    duel::test::ChildProcess rooms("duel-roomserver", {"--port", "0"});
    auto roomPort =
        duel::test::NumberAfter(rooms.ReadLine(5s), "duel-roomserver listening on 127.0.0.1:");
    ASSERT_TRUE(roomPort);
    const char* shotsEnv = std::getenv("INBOX_SCREENSHOTS");
    fs::path shots = shotsEnv ? fs::path(shotsEnv) : dir.path();

    const std::string hello = "Chào Bob! Tối nay mình đấu một trận ở Thành Phố Rực Lửa nhé?";
    const std::string answer = "Được! Hẹn 20:00 → phòng #3, chơi hết mình 100%";
    std::string annSteps = SignInSteps() +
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
    std::string bobSteps = SignInSteps() +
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

    std::string web = "http://127.0.0.1:" + std::to_string(game.HttpPort());
    auto run = [&](const std::string& name, const fs::path& data, const std::string& steps) {
        fs::path log = dir.path() / (name + ".log");
        std::vector<std::string> args = {"--headless",
                                         "--data-dir",
                                         data.string(),
                                         "--user",
                                         name + "-key",
                                         "--ui-script",
                                         Write(dir.path() / (name + ".txt"), steps).string(),
                                         "--set",
                                         "GameServerPort=" + std::to_string(game.Port()),
                                         "--set",
                                         "RoomServerPort=" + std::to_string(*roomPort),
                                         "--set",
                                         "StatusFileUrl=" + web + "/Config.json",
                                         "--set",
                                         "CountryLookupUrl=" + web + "/country",
                                         "--set",
                                         "SocialGraphUrl=" + web + "/social",
                                         "--set",
                                         "GameServicesUrl=" + web + "/games"};
        return std::make_unique<duel::test::ChildProcess>(
            "duel", args, duel::test::ChildProcess::Output{.stdoutFile = log, .stderrFile = log});
    };
    auto annRun = run("ann", annData.path(), annSteps);
    auto bobRun = run("bob", bobData.path(), bobSteps);
    std::optional<int> annCode = annRun->WaitExit(150s);
    std::optional<int> bobCode = bobRun->WaitExit(60s);
    EXPECT_EQ(annCode, 0) << engine::ReadFile(dir.path() / "ann.log").value_or("");
    EXPECT_EQ(bobCode, 0) << engine::ReadFile(dir.path() / "bob.log").value_or("");
    if (annCode != 0 || bobCode != 0)
        ADD_FAILURE() << engine::ReadFile(dir.path() / "server.log").value_or("");
}

}  // namespace
