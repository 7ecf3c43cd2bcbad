// A custom room through the screens: the whole stack on loopback (DuelCluster)
// with three `duel` processes at "New UI" whose scripted players are
// friends. Ann makes a 1 vs 1 room and invites Bob from her friend list; Bob
// accepts and marks himself ready; Cid, invited into the full room, is told it
// is full. Ann starts, both play the match by autoplay, accept the result, and
// meet again in the same room.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/resources.hpp"
#include "game/ui/languages.hpp"
#include "tests/support/duel_cluster.hpp"
#include "tools/gameserver/store.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kRoom = "Play Mode/Custom/Panel/Room";
constexpr const char* kRows = "Friends Canvas/Panel/FriendList/Viewport/Content/Row ";
constexpr const char* kBox = "MsgBox Canvas/MsgBox";

// Three friends who own a character.
std::vector<std::string> SeedFriends(const fs::path& db) {
    gameserver::Store store(db.string());
    std::vector<int64_t> ids;
    for (const char* name : {"Ann", "Bob", "Cid"}) {
        ids.push_back(
            *store.CreateAccount({std::string(name) + "-key", name}, "2024-01-01 00:00:00"));
        store.AddItem(ids.back(), {"1", "SwordMaster", "Character", 1, 3, true});
    }
    for (size_t a = 0; a < ids.size(); ++a)
        for (size_t b = a + 1; b < ids.size(); ++b) {
            store.AddFriendRequest(ids[a], ids[b], "2024-01-01 00:00:00");
            store.AcceptFriendRequest(ids[b], ids[a]);
        }
    return {std::to_string(ids[0]), std::to_string(ids[1]), std::to_string(ids[2])};
}

std::string Q(const std::string& text) {
    return "\"" + text + "\"";
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line.empty() || line.back() == '\n' ? line : line + "\n";
    return text;
}

std::string Shot(const fs::path& folder, const char* name) {
    return "screenshot " + Q((folder / name).string());
}

// The master accepts last: its return brings every member back to the menu.
std::string AcceptResultAndComeBack(int waitSeconds) {
    return "wait-for \"EndMatch Canvas/EndMatch/Panel/Bt Accept\" within 400\n"
           "wait " +
           std::to_string(waitSeconds) +
           "\n"
           "click \"EndMatch Canvas/EndMatch/Panel/Bt Accept\"\n";
}

TEST(CustomRoomUiScript, FriendsMeetInARoomPlayAndComeBackToItAndALateFriendFindsItFull) {
    std::vector<std::string> ids;
    duel::test::DuelCluster cluster({.seed = [&](const fs::path& db) { ids = SeedFriends(db); }});
    ASSERT_TRUE(cluster.Started());

    // Screenshots land in $CUSTOM_ROOM_SCREENSHOTS when it is set, else beside the logs.
    const char* shotsEnv = std::getenv("CUSTOM_ROOM_SCREENSHOTS");
    const fs::path shots = shotsEnv ? fs::path(shotsEnv) : cluster.dir();
    game::Languages::GetLanguage::current =
        engine::Resources::ReadJson("Languages/English.json").value_or(json())["English"];
    using Texts = game::Languages::Current;
    const std::string room = kRoom, box = kBox;
    const std::string invitation = "Ann" + Texts::MsgBox::InviteCustom();

    const std::string bobRow = kRows + ids[1], cidRow = kRows + ids[2];
    std::string ann = Lines({
        "wait-for \"New UI Canvas/Bt CustomRoom\" within 30",
        "wait 3",  // the friends sign in meanwhile
        "click \"New UI Canvas/Bt CustomRoom\"",
        "click " + Q(room + "/Popup/Stages/Storehouse"),
        "click " + Q(room + "/Popup/Bt Create"),
        "wait-for " + Q(room + "/Bt Friends") + " within 20",
        "click " + Q(room + "/Bt Friends"),
        "wait 1",
        "click " + Q(bobRow + "/Invite"),
        "expect Bob at " + Q(room + "/Slot2/Name") + " within 30",
        Shot(shots, "custom_friends_invite.png"),
        "click " + Q(cidRow + "/Invite"),
        "wait 3",
        "click \"Friends Canvas/Panel/Close\"",
        "wait-for " + Q(room + "/Slot2/Ready") + " within 30",
        Shot(shots, "custom_master_ready.png"),
        "wait 1",
        "click " + Q(room + "/Bt Play"),
        AcceptResultAndComeBack(7),
        "expect Bob at " + Q(room + "/Slot2/Name") + " within 60",
        "expect Ann at " + Q(room + "/Slot1/Name"),
        "wait 2",
    });
    std::string bob = Lines({
        "expect " + Q(invitation) + " at " + Q(box + "/Text") + " within 90",
        "click " + Q(box + "/Bt Yes"), "expect Ann at " + Q(room + "/Slot1/Name") + " within 30",
        "expect " + Q(Texts::UI::Ready()) + " at " + Q(room + "/Bt Play/Text") + " within 10",
        "click " + Q(room + "/Bt Play"),
        "expect " + Q(Texts::UI::Cancel()) + " at " + Q(room + "/Bt Play/Text"),
        Shot(shots, "custom_guest_ready.png"), AcceptResultAndComeBack(2),
        "expect Ann at " + Q(room + "/Slot1/Name") + " within 60",
        "expect " + Q(Texts::UI::Ready()) + " at " + Q(room + "/Bt Play/Text") + " within 10",
        Shot(shots, "custom_guest_back.png"),
        "wait 25",  // still in the room while Ann, who accepts later, comes back
    });
    std::string cid = Lines({
        "expect " + Q(invitation) + " at " + Q(box + "/Text") + " within 120",
        "wait 1",  // the box has opened
        Shot(shots, "custom_invitation.png"),
        "click " + Q(box + "/Bt Yes"),
        "expect " + Q(Texts::MsgBox::FullRoom()) + " at " + Q(box + "/Text") + " within 20",
        "click " + Q(box + "/Bt OK"),
        "wait 1",
    });
    game::Languages::GetLanguage::current.reset();

    struct Player {
        std::string name, key, script;
        bool plays;
    };
    const std::vector<Player> players = {{"ann", "Ann-key", ann, true},
                                         {"bob", "Bob-key", bob, true},
                                         {"cid", "Cid-key", cid, false}};
    for (size_t i = 0; i < players.size(); ++i) {
        const Player& p = players[i];
        std::vector<std::string> args = {
            "--scene",     "New UI",
            "--user",      p.key,
            "--seed",      std::to_string(31 + i),
            "--ui-script", cluster.Write(p.name + ".txt", p.script).string()};
        if (p.plays) args.push_back("--autoplay");
        cluster.Launch(p.name, args, p.plays);
    }

    cluster.WaitAll(9min);
    ASSERT_TRUE(cluster.EveryClientPassed());
    std::optional<json> annReport = cluster.clients[0]->Report();
    std::optional<json> bobReport = cluster.clients[1]->Report();
    ASSERT_TRUE(annReport && bobReport) << cluster.Logs();
    EXPECT_EQ((*annReport)["winner"], (*bobReport)["winner"]);
    EXPECT_EQ((*annReport)["rounds"], (*bobReport)["rounds"]);
}

}  // namespace
