// Two players befriend each other through the screens: two `duel` processes,
// each playing a script against the whole local stack. Ann finds Bob by his
// nickname in another letter case and asks; Bob answers the request box in the
// main menu; both friend lists then show the other. The screenshots land in
// $FRIENDS_SCREENSHOTS when it is set (for looking at them), else beside the logs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "engine/core/resources.hpp"
#include "game/ui/languages.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/test_support.hpp"
#include "tools/gameserver/store.hpp"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kFriends = "Friends Canvas/Panel";

// Returning players who own a character, so both sign-ins end in the menu.
std::pair<int64_t, int64_t> SeedPlayers(const fs::path& db) {
    gameserver::Store store(db.string());
    auto ann = store.CreateAccount({"ann-key", "Ann"}, "2024-01-01 00:00:00");
    auto bob = store.CreateAccount({"bob-key", "Bob"}, "2024-01-01 00:00:00");
    store.AddItem(*ann, {"1", "SwordMaster", "Character", 1, 3, true});
    store.AddItem(*bob, {"2", "Shadow", "Character", 1, 2, true});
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

TEST(FriendsUiScript, TwoPlayersBefriendEachOtherThroughTheScreens) {
    duel::test::TempDir dir, annData, bobData;
    auto [ann, bob] = SeedPlayers(dir.path() / "game.db");
    duel::test::GameServerProcess game(dir.path(), {"--http-port", "0"});
    ASSERT_GT(game.HttpPort(), 0);
    duel::test::ChildProcess rooms("duel-roomserver", {"--port", "0"});
    auto roomPort =
        duel::test::NumberAfter(rooms.ReadLine(5s), "duel-roomserver listening on 127.0.0.1:");
    ASSERT_TRUE(roomPort);
    const char* shotsEnv = std::getenv("FRIENDS_SCREENSHOTS");
    fs::path shots = shotsEnv ? fs::path(shotsEnv) : dir.path();

    game::Languages::GetLanguage::current =
        engine::Resources::ReadJson("Languages/English.json").value_or(nlohmann::json())["English"];
    using Texts = game::Languages::Current;
    std::string annRow =
        std::string(kFriends) + "/FriendList/Viewport/Content/Row " + std::to_string(ann);
    std::string bobRow =
        std::string(kFriends) + "/FriendList/Viewport/Content/Row " + std::to_string(bob);

    std::string annSteps = SignInSteps() +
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
    std::string bobSteps = SignInSteps() + "expect \"" + request +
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
    game::Languages::GetLanguage::current.reset();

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
