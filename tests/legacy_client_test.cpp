// The older web client against a real duel-gameserver's web side: a new account
// goes through the nickname panel (a name against the rule is refused before
// anything is sent), signs in again after "Successful" and shows its profile;
// what other players do over the TCP side shows up in the legacy poll.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/net/room_client.hpp"
#include "engine/render/screen.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_script.hpp"
#include "game/legacy/connection.hpp"
#include "game/legacy/info_user.hpp"
#include "game/legacy/legacy_view.hpp"
#include "game/ui/msg_box.hpp"
#include "tests/support/server_world.hpp"
#include "tools/gameserver/store.hpp"

namespace {
using game::InfoUser;

constexpr const char* kPanel = "Legacy Canvas/Create Nickname/Panel/";
constexpr const char* kProfile = "Legacy Canvas/Profile/";

// `reachable` false: the back end's address is a port nobody listens on.
duel::test::ServerWorld::Options LegacyOptions(bool reachable) {
    duel::test::ServerWorld::Options options;
    options.webSide = true;
    options.language = "English";
    options.world = [reachable](engine::WorldOptions& world) {
        // The web side's root, taken from the status file's address.
        std::string status = world.settings["StatusFileUrl"];
        world.settings["LegacyHost"] =
            reachable ? status.substr(0, status.rfind('/') + 1) : "http://127.0.0.1:1/";
        world.settings["LegacyEmail"] = "ann@duel.invalid";
        world.settings["RoomServerPort"] = 1;  // no room service: the quick match only connects
    };
    return options;
}

class LegacyClientTest : public testing::Test {
protected:
    explicit LegacyClientTest(bool reachable = true) : env(LegacyOptions(reachable)) {
        engine::Screen::Of(world).SetSize(1280, 720);
        InfoUser::Reset();
    }
    ~LegacyClientTest() override { InfoUser::Reset(); }

    testing::AssertionResult Play(const std::string& steps) {
        auto& script = engine::UiScript::Of(world);
        if (auto refused = script.AddLines(steps))
            return testing::AssertionFailure() << refused->Describe();
        env.Until([&] { return !script.Running(); }, std::chrono::seconds(20));
        if (!script.Passed()) return testing::AssertionFailure() << script.Failure()->Describe();
        return testing::AssertionSuccess();
    }
    std::string Line(const char* name) {
        auto* object = world.Find("Legacy Canvas");
        auto* line = object ? object->transform().Find(std::string("Profile/") + name) : nullptr;
        auto* text = line ? line->object().GetComponent<engine::Text>() : nullptr;
        return text ? text->text : "";
    }

    duel::test::ServerWorld env;
    engine::World& world = env.world();
};

TEST_F(LegacyClientTest, NewAccountChoosesANicknameThenSeesItsProfileAndWhatFriendsDo) {
    world.LoadScene("Legacy");
    game::LegacyView* view = nullptr;
    ASSERT_TRUE(env.Until([&] {
        view = world.FindObjectOfType<game::LegacyView>();
        return view && view->nicknamePanel->ActiveSelf();
    }));
    EXPECT_FALSE(view->loading->ActiveSelf());

    // "_" is outside the rule: the panel says so and sends nothing, or the
    // account would exist and the second name would be refused as taken.
    ASSERT_TRUE(Play(std::string("type Ann_ into \"") + kPanel + "InputName\"\n" + "click \"" +
                     kPanel + "Bt Create\"\n" + "expect \"" +
                     "Nicknames may contain only letters, digits and spaces.\" at \"" + kPanel +
                     "Problem\"\n"));
    EXPECT_TRUE(view->nicknamePanel->ActiveSelf());

    ASSERT_TRUE(Play(std::string("click \"") + kPanel + "InputName\"\npress Backspace\n" +
                     "type \" 1\" into \"" + kPanel + "InputName\"\n" + "click \"" + kPanel +
                     "Bt Create\"\n" + "expect \"Nickname: Ann 1\" at \"" + kProfile +
                     "NickName\" within 30\n"));
    EXPECT_FALSE(view->nicknamePanel->ActiveSelf());
    EXPECT_EQ(InfoUser::NickName, "Ann 1");
    EXPECT_EQ(Line("Coins"), "Coins: " + InfoUser::coins);
    EXPECT_EQ(InfoUser::Exp, "0");
    EXPECT_EQ(InfoUser::Rank, "0");
    // Signed in: the quick match goes to the room service under the nickname.
    EXPECT_EQ(engine::net::RoomClient::Of(world).NickName(), "Ann 1");
    auto* connection = game::Connection::instance.Get();
    ASSERT_TRUE(connection);
    EXPECT_TRUE(connection->Polling());

    // Bob asks over the TCP side; the legacy poll hears of it.
    const std::string ann = std::to_string(gameserver::Store::kFirstUserId);
    ASSERT_TRUE(env.SignUp("bob-key", "Bob 2"));
    ASSERT_TRUE(env.Ask("AddFriend", {{"FriendID", ann}})) << env.lastFailure->Describe();
    ASSERT_TRUE(env.Until([] { return InfoUser::NameFriendRequest == "Bob 2"; }));
    ASSERT_TRUE(env.Until([&] { return Line("FriendRequest") == "Friend request from Bob 2"; }));

    // Polling goes on after the request: Ann accepts, Bob writes, the count arrives.
    connection->AcceptFriend(true);
    ASSERT_TRUE(env.Until([&] {
        return env.Ask("AddMessage", {{"FriendID", ann}, {"Message", "hi"}}).has_value();
    }));
    ASSERT_TRUE(env.Until([] { return InfoUser::TotalUnReadMessage == 1; }));
    EXPECT_TRUE(env.Until([&] { return Line("Unread") == "Unread messages: 1"; }));
}

class UnreachableLegacyTest : public LegacyClientTest {
protected:
    UnreachableLegacyTest() : LegacyClientTest(false) {}
};

TEST_F(UnreachableLegacyTest, PlayerIsToldAndCanSignInAgain) {
    world.LoadScene("Legacy");
    ASSERT_TRUE(env.Until([&] { return game::MsgBox::isShowing; }));
    auto* view = world.FindObjectOfType<game::LegacyView>();
    ASSERT_TRUE(view);
    EXPECT_EQ(game::MsgBox::textUI->text, "Could not reach the web service. Please try again.");
    EXPECT_FALSE(view->loading->ActiveSelf());
    game::MsgBox::Close();
    EXPECT_TRUE(view->signIn->object().ActiveSelf());
}

}  // namespace
