// Play modes and matchmaking on the in-process hub with a manual clock: players
// searching from the play panel meet, take their team slots, and the master
// loads the match on both; time-outs fall back to the bot; cancels, leavers
// and penalties leave the panel usable.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/net/room_client.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/text.hpp"
#include "game/lobby/play_mode.hpp"
#include "game/lobby/room_manager.hpp"
#include "game/server/library.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"
#include "tests/support/lockstep.hpp"

namespace game {
namespace {

using duel::test::Lockstep;
using engine::World;
using engine::net::RoomClient;

// Tests turn seconds into steps with this, as in 3 * kFps for three seconds.
constexpr int kFps = 60;

TEST(SearchTimeout, PingAndPlayerCountChooseTheSearchAndTheBotDelay) {
    struct Case {
        bool useBot;
        int ping, players;
        bool searchRoom;
        int low, high;  // seconds; 0, 0: no time-out
    };
    // The rows sit on the edges: a ping of 320 still searches and 321 does not, and a second
    // player online moves the bot's delay from 5 to 10 s up to 30 to 45 s. Without the bot neither
    // ping nor player count matters.
    const Case cases[] = {
        {false, 500, 0, true, 0, 0},  // no bot fall-back: search until cancelled
        {true, 100, 1, true, 5, 10},  // alone on the service: a short search
        {true, 100, 2, true, 30, 45}, {true, 320, 9, true, 30, 45},
        {true, 321, 9, false, 5, 10},  // too slow to search at all
        {true, 400, 1, false, 5, 10},
    };
    // The fixed seed makes every run draw the same numbers. Fifty draws a row try the range at
    // many points, and a failure can be repeated.
    engine::RandomSource random(7);
    for (const Case& c : cases)
        for (int draw = 0; draw < 50; ++draw) {
            SearchTimeout t = PlayMode::DecideTimeout(c.useBot, c.ping, c.players, random);
            EXPECT_EQ(t.searchRoom, c.searchRoom) << c.ping << " ms, " << c.players;
            // A high bound of 0 marks the row without a time-out, where the optional must be empty
            // and there is no range to check.
            if (c.high == 0) {
                EXPECT_FALSE(t.seconds);
                continue;
            }
            ASSERT_TRUE(t.seconds);
            EXPECT_GE(*t.seconds, c.low);
            EXPECT_LE(*t.seconds, c.high);
        }
}

TEST(ServerTimes, ReadAndShownAsTotalMinutes) {
    EXPECT_EQ(*ParseServerTime("2020-01-01 10:01:30") - *ParseServerTime("2020-01-01 10:00:00"),
              90);
    // 2020 is a leap year, so 28 February to 1 March is two days, 172800 seconds.
    EXPECT_EQ(*ParseServerTime("2020-03-01 00:00:00") - *ParseServerTime("2020-02-28 00:00:00"),
              2 * 86400);
    // The whole text has to match: a date without a time, a thirteenth month, trailing characters
    // and the bare pattern are all refused.
    for (const char* bad :
         {"", "2020-01-01", "2020-13-01 00:00:00", "2020-01-01 10:00:00 x", "yyyy-MM-dd HH:mm:ss"})
        EXPECT_FALSE(ParseServerTime(bad)) << bad;
    // Minutes are not carried into hours, so 5400 s reads 90:00, and a time already past reads
    // 00:00 instead of a negative one.
    EXPECT_EQ(MinutesSeconds(90), "01:30");
    EXPECT_EQ(MinutesSeconds(5400), "90:00");
    EXPECT_EQ(MinutesSeconds(-3), "00:00");
}

// A nickname added to the bot list without a portrait would show a blank slot.
TEST(BotRoom, EveryBotNicknameHasItsPicture) {
    auto names = engine::Resources::ReadJson("match/bot_room.json");
    ASSERT_TRUE(names && names->contains("nicknames"));
    for (const auto& name : (*names)["nicknames"])
        EXPECT_TRUE(engine::Resources::Exists(PlayMode::BotAvatarPath(name.get<std::string>())))
            << name;
}

// Clients with the play panel open, signed in under ids 1001, 1002 ...
class Matchmaking : public testing::Test {
protected:
    // Builds a fresh hub with its clients, and may be called again within a test to start over.
    // The ping and the player count come from the sources set below, so a test picks the branch of
    // DecideTimeout through its arguments. A maxRooms of 0 does not keep rooms from being made.
    void Open(int clients, int ping = 100, size_t maxRooms = 0) {
        duel::test::LockstepOptions options = duel::test::Clients(clients);
        options.hub.maxRooms = maxRooms;
        net = std::make_unique<Lockstep>(options);
        for (int i = 0; i < clients; ++i)
            net->Run(i, [i, ping, clients](World& w) {
                // These static values belong to the client that is running: client 0 and client 1
                // later read different MyIndexInMatch values. Reach them through Run or Get, never
                // directly from the test body.
                Languages::GetLanguage::LoadJson("English");
                UserInfomation::UserID = std::to_string(1001 + i);
                UserInfomation::UserIDFake = UserInfomation::UserID;
                UserInfomation::UserName = "player" + std::to_string(i);
                UserInfomation::Exp = 1234;
                Library::UseBot = true;
                PlayMode& play = PlayMode::Create(w);
                // The sources outlive this call, so they capture the numbers by value.
                play.pingSource = [ping] { return ping; };
                play.playersSource = [clients] { return clients; };
            });
        net->Step(2);
    }
    // Runs fn on that client's panel, which must still exist. Once the match scene may have
    // loaded, use Get and check the instance for null instead.
    template <typename F>
    auto OnPanel(int client, F&& fn) {
        return net->Get(client, [&](World&) { return fn(*PlayMode::instance); });
    }
    // The penalty check said "null": the search begins.
    void Search(int client) {
        net->Run(client, [](World&) { PlayMode::instance->CallbackPunish("null"); });
    }
    bool InRoom(int client) {
        return net->Get(client, [](World& w) { return RoomClient::Of(w).InRoom(); });
    }
    std::string Scene(int client) {
        return net->Get(client, [](World& w) { return w.ActiveSceneName(); });
    }
    // The path starts at the panel's root, and an object under a hidden parent counts as not
    // shown. A path that is not found also gives false, so a check for something hidden relies on
    // its exact spelling.
    bool Shown(int client, const std::string& path) {
        return OnPanel(client, [&](PlayMode& p) {
            engine::Transform* t = p.transform().Find(path);
            return t && t->object().ActiveInHierarchy();
        });
    }
    // The state before any search: Play can be pressed, and neither the search box nor the avatars
    // are up. Tests wait for it to see that a search has been fully undone.
    bool PanelIdle(int client) {
        return OnPanel(client, [](PlayMode& p) {
            return p.ButtonPlay->Interactable() && !p.SearchPanel->ActiveSelf() &&
                   !p.Avatars->ActiveSelf();
        });
    }

    // Empty until Open is called, so every test of the fixture starts with that.
    std::unique_ptr<Lockstep> net;
};

TEST_F(Matchmaking, TwoSearchersMeetInSlotsOneAndThreeAndTheMasterLoadsGameplayTwoSecondsLater) {
    Open(2);
    Search(0);
    // Waiting here fixes who opens the room: client 0 is in it before client 1 searches, and so
    // gets slot 1.
    ASSERT_TRUE(net->StepUntil([&] { return InRoom(0); }));
    EXPECT_TRUE(Shown(0, "Panel/Search"));
    Search(1);
    auto full = [&](int c) {
        return OnPanel(c, [](PlayMode& p) { return p.rooms->isReadyToStartMatch; });
    };
    ASSERT_TRUE(net->StepUntil([&] { return full(0) && full(1); }));

    for (int c : {0, 1}) {
        EXPECT_TRUE(Shown(c, "Panel/Avatars/1")) << c;
        EXPECT_TRUE(Shown(c, "Panel/Avatars/3")) << c;
        EXPECT_FALSE(Shown(c, "Panel/Avatars/2")) << c;
        EXPECT_FALSE(Shown(c, "Panel/Search/Box/Bt Cancel")) << c;
    }
    // The index is team * 2 + position: team 0 at position 1 gives 1, and team 1 at position 1
    // gives 3. Slot 2 would be the second player of team 0, so it stays hidden in 1 vs 1.
    EXPECT_EQ(net->Get(0, [](World&) { return Library::MyIndexInMatch; }), 1);
    EXPECT_EQ(net->Get(1, [](World&) { return Library::MyIndexInMatch; }), 3);
    // The profile each player published reached the other.
    EXPECT_EQ(net->Get(1, [](World&) { return Library::JsonInfoPlayersInRoom.dump(); }),
              R"([{"Exp":1234,"ID":"1001","Name":"player0","team":0}])");
    net->Step(2);
    EXPECT_FALSE(net->Get(1, [](World& w) { return RoomClient::Of(w).CurrentRoom()->isOpen; }));

    // With the two steps above this makes 112 frames since the room was seen full, just short of
    // two seconds. The load then has 30 more frames to show on both clients, so a delay that is
    // clearly too long fails as well.
    net->Step(2 * kFps - 10);
    EXPECT_NE(Scene(0), "Gameplay") << "too early";
    ASSERT_TRUE(
        net->StepUntil([&] { return Scene(0) == "Gameplay" && Scene(1) == "Gameplay"; }, 30));
}

// Everyone presses Play in the same frame: the room service pairs them in one
// room instead of each opening its own, and every client sees the room full with
// each player in its own team slot.
TEST_F(Matchmaking, SearchersStartingInTheSameFrameFillOneRoomWithDistinctSlots) {
    struct Case {
        Modes mode;
        int clients;
        // Also gives the expected avatar slots: the four pairs of 2 vs 2 become 1, 2, 3 and 4 by
        // team * 2 + position.
        std::set<std::pair<int, int>> slots;  // team, position
    };
    const Case cases[] = {
        {Modes::_1vs1, 2, {{0, 1}, {1, 1}}},
        {Modes::_2vs2, 4, {{0, 1}, {0, 2}, {1, 1}, {1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clients);
        Open(c.clients);
        // No step is made between these searches. Stepping inside the loop would let the first
        // client open its room before the others ask, which is a different case.
        for (int i = 0; i < c.clients; ++i) {
            net->Run(i, [&c](World&) { PlayMode::instance->mode = c.mode; });
            Search(i);
        }
        // A client that never saw the room full is still taken to the match by the
        // master's scene load, without its panel.
        auto full = [&](int i) {
            // The null check matters because a client already taken to the match has no panel
            // left; it then counts as not full.
            return net->Get(i, [](World&) {
                return PlayMode::instance && PlayMode::instance->rooms->isReadyToStartMatch;
            });
        };
        ASSERT_TRUE(net->StepUntil([&] {
            for (int i = 0; i < c.clients; ++i)
                if (!full(i)) return false;
            return true;
        }));
        // Sets show both mistakes: a second room makes the names more than one, and two clients
        // sharing a slot make the indexes too few.
        std::set<std::string> rooms;
        std::set<int> indexes;
        for (int i = 0; i < c.clients; ++i) {
            rooms.insert(
                net->Get(i, [](World& w) { return RoomClient::Of(w).CurrentRoom()->name; }));
            indexes.insert(net->Get(i, [](World&) { return Library::MyIndexInMatch; }));
        }
        EXPECT_EQ(rooms.size(), 1u);
        auto slots = net->Get(0, [](World& w) {
            std::set<std::pair<int, int>> held;
            // A player without a team or position is entered as -1, which matches no expected
            // pair.
            for (const auto* p : RoomClient::Of(w).PlayerList())
                held.insert({p->Get("Team").Or<int32_t>(-1), p->Get("I").Or<int32_t>(-1)});
            return held;
        });
        EXPECT_EQ(slots, c.slots);
        std::set<int> expectedIndexes;
        for (auto [team, position] : c.slots)
            expectedIndexes.insert(team * 2 + position);
        EXPECT_EQ(indexes, expectedIndexes) << "each client in its own avatar slot";
        ASSERT_TRUE(net->StepUntil(
            [&] {
                for (int i = 0; i < c.clients; ++i)
                    if (Scene(i) != "Gameplay") return false;
                return true;
            },
            3 * kFps));
    }
}

TEST_F(Matchmaking, AlonePlayerMeetsTheBotAfterTheTimeOutWithOrWithoutASearch) {
    // Being alone gives both pings the short delay of 5 to 10 s; 100 ms spends it in a room and
    // 400 ms waits without one.
    for (int ping : {100, 400}) {
        SCOPED_TRACE(ping);
        Open(1, ping);
        Search(0);
        net->Step(10);
        EXPECT_EQ(InRoom(0), ping <= PlayMode::kMaxSearchPing);
        int timeout = OnPanel(0, [](PlayMode& p) { return p.TimeoutFindMacth; });
        EXPECT_GE(timeout, 5);
        EXPECT_LE(timeout, 10);
        // Stops short of the time-out: with a delay of 5 s this is frame 10 + 240 = 250 of 300,
        // and no match may have been loaded yet.
        net->Step((timeout - 1) * kFps);
        EXPECT_TRUE(Scene(0) != "Bot" && Scene(0) != "Gameplay") << Scene(0);
        ASSERT_TRUE(net->StepUntil([&] { return Scene(0) == "Bot"; }, 4 * kFps));
        auto bot = net->Get(0, [](World&) { return Library::BotPlayer; });
        ASSERT_TRUE(bot);
        EXPECT_EQ(bot->Get("ID").Or<std::string>(""), "Bot");
        int exp = bot->Get("Exp").Or<int32_t>(-1);
        // The bot's experience is a multiple of 12, from 12 * 50 = 600 to 12 * 149 = 1788.
        EXPECT_TRUE(exp >= 600 && exp <= 1788 && exp % 12 == 0) << exp;
        const auto* avatar = bot->Get("Avatar").As<std::vector<uint8_t>>();
        EXPECT_TRUE(avatar && !avatar->empty()) << "the bot shows its own picture";
        EXPECT_EQ(net->Get(0, [](World&) { return Library::MyIndexInMatch; }), 1);
    }
}

TEST_F(Matchmaking, CancelResetsThePanelWhetherARoomWasMadeOrNot) {
    for (int ping : {100, 400}) {
        SCOPED_TRACE(ping);
        Open(1, ping);
        Search(0);
        net->Step(10);
        net->Run(0, [](World&) { PlayMode::instance->SetFindMatch(false); });
        ASSERT_TRUE(net->StepUntil([&] { return PanelIdle(0); }, 3 * kFps));
        EXPECT_FALSE(InRoom(0));
        // The search timer is gone with the search: no bot match follows.
        net->Step(12 * kFps);
        EXPECT_TRUE(Scene(0) != "Bot" && Scene(0) != "Gameplay") << Scene(0);
    }
}

// The room service has no place for the searcher's room: the player is told and
// the panel is usable again; one who had already cancelled is simply back.
TEST_F(Matchmaking, ASearchTheServiceCannotMakeARoomForEndsWithAMessageOrWithTheCancel) {
    for (bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled);
        Open(2, 100, 1);
        // Client 1 takes the single room the hub allows, and must be in it before client 0
        // searches.
        net->Run(1, [](World&) { PlayMode::instance->rooms->CreateBotRoom(nullptr); });
        ASSERT_TRUE(net->StepUntil([&] { return InRoom(1); }));
        Search(0);
        // The cancel comes before any step, so the refusal can reach the client only after the
        // player has given up. That is why no message may appear in this case.
        if (cancelled) net->Run(0, [](World&) { PlayMode::instance->SetFindMatch(false); });
        ASSERT_TRUE(net->StepUntil([&] { return PanelIdle(0); }, 3 * kFps));
        EXPECT_FALSE(InRoom(0));
        EXPECT_EQ(net->Get(0, [](World&) { return MsgBox::isShowing; }), !cancelled);
        net->Step(12 * kFps);
        EXPECT_TRUE(Scene(0) != "Bot" && Scene(0) != "Gameplay") << Scene(0);
    }
}

TEST_F(Matchmaking, PlayerLeavingAFullRoomCancelsTheStartAndFreesThePanel) {
    Open(2);
    Search(0);
    ASSERT_TRUE(net->StepUntil([&] { return InRoom(0); }));
    Search(1);
    ASSERT_TRUE(net->StepUntil(
        [&] { return OnPanel(0, [](PlayMode& p) { return p.rooms->isReadyToStartMatch; }); }));
    // Leaves through the room client, past the panel's own cancel. Client 0 has to notice the
    // departure by itself, leave the room and show a message.
    net->Run(1, [](World& w) { RoomClient::Of(w).LeaveRoom(); });
    ASSERT_TRUE(net->StepUntil([&] { return PanelIdle(0); }, 3 * kFps));
    EXPECT_FALSE(InRoom(0));
    EXPECT_TRUE(net->Get(0, [](World&) { return MsgBox::isShowing; }));
    // Longer than the two seconds between a full room and the load, so a start that was not called
    // off would show.
    net->Step(3 * kFps);
    EXPECT_TRUE(Scene(0) != "Bot" && Scene(0) != "Gameplay") << Scene(0);
}

TEST_F(Matchmaking, TeamsOfTwoKeepDistinctPositionsWhenALeaverIsReplaced) {
    Open(4);
    for (int c = 0; c < 4; ++c)
        net->Run(c, [](World&) { PlayMode::instance->mode = Modes::_2vs2; });
    for (int c = 0; c < 3; ++c) {
        Search(c);
        ASSERT_TRUE(net->StepUntil([&] { return InRoom(c); })) << c;
        // Gives the slot of the newcomer time to reach the others before the next one joins.
        net->Step(5);
    }
    // The room's creator (Green 1) leaves; the new master frees its slot.
    net->Run(0, [](World&) { PlayMode::instance->SetFindMatch(false); });
    ASSERT_TRUE(net->StepUntil([&] { return !InRoom(0); }));
    net->Step(5);
    Search(3);
    ASSERT_TRUE(net->StepUntil([&] { return InRoom(3); }));
    net->Step(10);
    auto slots = net->Get(3, [](World& w) {
        std::set<std::pair<int, int>> held;
        for (const auto* p : RoomClient::Of(w).PlayerList())
            held.insert({p->Get("Team").Or<int32_t>(-1), p->Get("I").Or<int32_t>(-1)});
        return held;
    });
    // The newcomer has the leaver's place {0, 1} again, beside the two who stayed. A slot that was
    // not freed would leave that pair out or put another in its stead.
    EXPECT_EQ(slots, (std::set<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 1}}));
}

TEST_F(Matchmaking, PrivateRoomsAreNeverFoundByARandomSearch) {
    Open(3);
    net->Run(0, [](World&) { PlayMode::instance->rooms->CreateBotRoom(nullptr); });
    net->Run(1, [](World&) {
        PlayMode::instance->rooms->CreateCustomRoom(Modes::_1vs1, Maps::None, nullptr, nullptr);
    });
    ASSERT_TRUE(net->StepUntil([&] { return InRoom(0) && InRoom(1); }));
    Search(2);
    ASSERT_TRUE(net->StepUntil([&] { return InRoom(2); }));
    auto room = net->Get(2, [](World& w) {
        const auto* r = RoomClient::Of(w).CurrentRoom();
        return std::pair{r->name, r->playerCount};
    });
    // The searcher opened a room of its own: the name starts with its user id, 1003 for client 2,
    // followed by a suffix of fixed length. It is alone in there although two other rooms exist.
    EXPECT_EQ(room.first.rfind("1003", 0), 0u) << room.first;
    EXPECT_EQ(room.first.size(), 4u + RoomManager::kRoomNameSuffix);
    EXPECT_EQ(room.second, 1);
}

TEST_F(Matchmaking, PenaltyCountsDownEverySecondAndClosesItsBox) {
    Open(1);
    net->Run(0, [](World&) {
        // Play is switched off first, so that its return at the end shows the penalty has run out.
        PlayMode::instance->ButtonPlay->SetInteractable(false);
        // The wait is the difference between the two times in the reply, 90 s here, and does not
        // depend on today's date.
        PlayMode::instance->CallbackPunish(
            R"({"CurrentTime":"2020-01-01 10:00:00","Time":"2020-01-01 10:01:30","Json":"Left early."})");
    });
    auto text = [&] { return net->Get(0, [](World&) { return MsgBox::textUI->text; }); };
    EXPECT_EQ(text(), "Left early.\nYou can search for a match again in 01:30.");
    net->Step(kFps + 1);
    EXPECT_EQ(text(), "Left early.\nYou can search for a match again in 01:29.");
    // One second has gone already, so 87 more leave 90 - 88 = 2 on display. The button must come
    // back within the three seconds that follow.
    net->Step(87 * kFps);
    EXPECT_NE(text().find("00:02"), std::string::npos) << text();
    EXPECT_FALSE(InRoom(0));
    ASSERT_TRUE(net->StepUntil(
        [&] { return OnPanel(0, [](PlayMode& p) { return p.ButtonPlay->Interactable(); }); },
        3 * kFps));
    EXPECT_FALSE(Shown(0, "Panel/Search"));
}

TEST_F(Matchmaking, KickedPlayerLearnsWhyItLeft) {
    Open(2);
    ASSERT_TRUE(net->JoinAll("friends"));
    // A kick names its target by actor number, which is asked of the guest's own client.
    int guest = net->Get(1, [](World& w) { return RoomClient::Of(w).LocalActorNumber(); });
    net->Run(0, [guest](World& w) { RoomClient::Of(w).KickPlayer(guest); });
    ASSERT_TRUE(net->StepUntil([&] { return !InRoom(1); }));
    EXPECT_EQ(net->Get(1, [](World& w) { return RoomClient::Of(w).LastLeaveReason(); }),
              engine::net::LeaveReason::Kicked);
    // The host goes of its own accord, so its reason must differ from the guest's; it is read once
    // the client is back on the master.
    net->Run(0, [](World& w) { RoomClient::Of(w).LeaveRoom(); });
    ASSERT_TRUE(net->StepUntil([&] {
        return net->Get(0, [](World& w) {
            return RoomClient::Of(w).State() == engine::net::ClientState::ConnectedToMaster;
        });
    }));
    EXPECT_EQ(net->Get(0, [](World& w) { return RoomClient::Of(w).LastLeaveReason(); }),
              engine::net::LeaveReason::Requested);
}

}  // namespace
}  // namespace game
