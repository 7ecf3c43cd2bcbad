// Custom rooms with three clients on the in-process hub and one duel-gameserver
// child process that relays their calls: the master creates the room and
// invites its friends, who answer the invitation box; guests toggle ready, the
// master changes the stage, kicks, starts with its 1.5 s check, and everybody
// comes back to the same room after the match.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/net/room_client.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "game/lobby/custom.hpp"
#include "game/lobby/invite.hpp"
#include "game/lobby/play_mode.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/lockstep.hpp"
#include "tests/support/test_support.hpp"
#include "tools/gameserver/store.hpp"

namespace game {
namespace {

using duel::test::Lockstep;
using engine::World;
using engine::net::RoomClient;
using engine::net::Value;
using Texts = Languages::Current;

struct Account {
    std::string key, name, id;
};

// Three players who own a character; Ann is everybody's friend, Ben and Cat are
// each other's only when `guestsAreFriends`.
std::vector<Account> SeedFriends(const std::filesystem::path& db, bool guestsAreFriends) {
    gameserver::Store store(db.string());
    std::vector<Account> accounts;
    for (const char* name : {"Ann", "Ben", "Cat"}) {
        std::string key = std::string("key-") + name;
        int64_t id = *store.CreateAccount({key, name}, "2024-01-01 00:00:00");
        store.AddItem(id,
                      {"1", name[0] == 'B' ? "Shadow" : "SwordMaster", "Character", 1, 3, true});
        accounts.push_back({key, name, std::to_string(id)});
    }
    for (size_t a = 0; a < accounts.size(); ++a)
        for (size_t b = a + 1; b < accounts.size(); ++b) {
            if (a > 0 && !guestsAreFriends) continue;
            int64_t x = std::stoll(accounts[a].id), y = std::stoll(accounts[b].id);
            store.AddFriendRequest(x, y, "2024-01-01 00:00:00");
            store.AcceptFriendRequest(y, x);
        }
    return accounts;
}

// The room screens of a client without the main menu: what the menu's
// "CustomRoom" entry opens.
void OpenRoomScreens(World& w) {
    PlayMode& play = PlayMode::Create(w);
    Custom::Create(play).ShowPanel();
}

class CustomRoomTest : public testing::Test {
protected:
    explicit CustomRoomTest(bool guestsAreFriends = true)
        : accounts(SeedFriends(dir.path() / "game.db", guestsAreFriends)), game(dir.path()) {}

    void SetUp() override {
        ASSERT_GT(game.Port(), 0);
        // The texts the players see, for this thread's expectations too.
        Languages::GetLanguage::current = engine::Resources::ReadJson("Languages/English.json")
                                              .value_or(nlohmann::json())["English"];
        net = std::make_unique<Lockstep>(duel::test::Clients(3));
        int port = game.Port();
        for (int i = 0; i < 3; ++i)
            net->Run(i, [this, i, port](World&) {
                Languages::GetLanguage::LoadJson("English");
                UserInfomation::UserID = UserInfomation::UserIDFake = accounts[i].id;
                UserInfomation::UserName = accounts[i].name;
                UserInfomation::Exp = 1500 + 1000 * i;
                UserInfomation::Rank = 300;
                // A slot's picture names the character and level it was drawn for.
                Custom::drawCharacter = [](engine::Image& icon, const std::string& character,
                                           int level) {
                    icon.sprite = character + "/" + std::to_string(level);
                };
                SocketServer::ConnectToServer("127.0.0.1", port, [](bool) {});
            });
        ASSERT_TRUE(Until([&] {
            for (int i = 0; i < 3; ++i)
                if (!net->Get(i, [](World&) { return SocketServer::IsConnected(); })) return false;
            return true;
        }));
        for (int i = 0; i < 3; ++i)
            net->Run(i, [this, i](World& w) {
                SocketServer::QueryDatabase({{"EmailOrID", accounts[i].key}}, "GetUser",
                                            [](const std::string&) { signedIn() = true; });
                Invite::Create(w);
                Invite::openRoomScreens = [&w] { OpenRoomScreens(w); };
                Invite::closeRoomScreens = [&w] {
                    if (PlayMode::instance && !RoomClient::Of(w).InRoom())
                        engine::Object::Destroy(&PlayMode::instance->object());
                };
            });
        ASSERT_TRUE(Until([&] {
            for (int i = 0; i < 3; ++i)
                if (!net->Get(i, [](World&) { return signedIn(); })) return false;
            return true;
        }));
    }

    void TearDown() override {
        for (int i = 0; i < 3; ++i)
            net->Run(i, [](World&) { SocketServer::Shutdown(); });
        net.reset();
        Languages::GetLanguage::current.reset();
    }

    static bool& signedIn() {
        static thread_local bool value = false;
        return value;
    }

    // Frames at about real pace, so the relays through the game server keep up.
    bool Until(const std::function<bool()>& done, int frames = 900) {
        return net->StepUntil(
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return done();
            },
            frames);
    }
    void Wait(float seconds) {
        Until([] { return false; }, static_cast<int>(seconds * 60));
    }

    template <typename F>
    auto OnRoom(int c, F&& fn) {
        return net->Get(c, [&](World&) { return fn(*Custom::instance); });
    }
    bool HasRoom(int c) {
        return net->Get(c, [](World&) { return Custom::instance != nullptr; });
    }
    bool InRoom(int c) {
        return net->Get(c, [](World& w) { return RoomClient::Of(w).InRoom(); });
    }
    int Players(int c) {
        return net->Get(c, [](World& w) {
            const auto* room = RoomClient::Of(w).CurrentRoom();
            return room ? room->playerCount : 0;
        });
    }
    bool PlayUsable(int c) {
        return OnRoom(c, [](Custom& r) { return r.PlayBt->Interactable(); });
    }
    std::string PlayLabel(int c) {
        return OnRoom(c, [](Custom& r) {
            return r.PlayBt->transform().Find("Text")->object().GetComponent<engine::Text>()->text;
        });
    }
    bool SlotShown(int c, int slot) {
        return OnRoom(c, [slot](Custom& r) { return r.Slots[slot]->ActiveSelf(); });
    }
    std::string BoxText(int c) {
        return net->Get(c, [](World&) {
            return MsgBox::isShowing && MsgBox::textUI ? MsgBox::textUI->text : std::string();
        });
    }
    void AnswerBox(int c, bool yes) {
        net->Run(c, [yes](World&) { MsgBox::OnBtYesOrNoClick(yes); });
    }
    void CloseBox(int c) {
        net->Run(c, [](World&) { MsgBox::Close(); });
    }
    void PressPlay(int c) {
        net->Run(c, [](World&) { PlayMode::instance->FindMatch(); });
    }

    // Client 0 opens the room screens and creates a room of `mode` on the stage
    // of the pop-up's button `stageIndex` (-1: none chosen).
    void CreateRoom(Modes mode, int stageIndex = 1 /* Storehouse */) {
        net->Run(0, [mode, stageIndex](World& w) {
            OpenRoomScreens(w);
            Custom::instance->OnShow();
            Custom::instance->ChangePlayMode(mode);
            if (stageIndex >= 0) Custom::instance->SelectStage(stageIndex);
            Custom::instance->CreateCustomRoom();
        });
        ASSERT_TRUE(Until(
            [&] { return OnRoom(0, [](Custom& r) { return r.isMaster && !r.isCreating; }); }));
    }
    // The master invites client `c`, whose player answers Yes; true once the
    // guest's room screen is set up.
    bool InviteAndAccept(int c) {
        std::string id = accounts[c].id;
        net->Run(0, [id](World&) { Invite::instance->OnInvite(id); });
        std::string question = accounts[0].name + Texts::MsgBox::InviteCustom();
        if (!Until([&] { return BoxText(c) == question; })) {
            ADD_FAILURE() << "no invitation box; it shows \"" << BoxText(c) << "\"";
            return false;
        }
        AnswerBox(c, true);
        bool in = Until([&] {
            return HasRoom(c) && OnRoom(c, [](Custom& r) { return r.IndexOfIDs.size() >= 2; }) &&
                   !net->Get(c, [](World&) { return Invite::instance->loading->ActiveSelf(); });
        });
        if (!in)
            ADD_FAILURE() << "guest " << c << ": in room " << InRoom(c) << ", screen " << HasRoom(c)
                          << ", box \"" << BoxText(c) << "\"";
        return in;
    }
    std::string Id(int c) const { return accounts[c].id; }
    int SlotOf(int viewer, int c) {
        return OnRoom(viewer, [&](Custom& r) {
            auto it = r.IndexOfIDs.find(Id(c));
            return it == r.IndexOfIDs.end() ? 0 : it->second;
        });
    }
    // What `viewer` shows in `c`'s slot.
    bool ReadyMarkShown(int viewer, int c) {
        return OnRoom(viewer, [&](Custom& r) {
            auto it = r.IndexOfIDs.find(Id(c));
            return it != r.IndexOfIDs.end() &&
                   r.Slots[it->second]->transform().Find("Ready")->object().ActiveSelf();
        });
    }
    std::string CharacterShown(int viewer, int c) {
        return OnRoom(viewer, [&](Custom& r) {
            auto it = r.IndexOfIDs.find(Id(c));
            if (it == r.IndexOfIDs.end()) return std::string("<no slot>");
            auto* icon = r.Slots[it->second]->transform().Find("Character/Icon");
            return icon->object().GetComponent<engine::Image>()->sprite;
        });
    }
    // The slots of `c`'s screen that show a free place.
    std::vector<int> WaitingPlaces(int c) {
        return OnRoom(c, [](Custom& r) {
            std::vector<int> free;
            for (int slot = 1; slot < Custom::kSlots; ++slot)
                if (r.EmptySlots[slot]->ActiveSelf()) free.push_back(slot);
            return free;
        });
    }
    bool IsMaster(int c) {
        return net->Get(c, [](World& w) { return RoomClient::Of(w).IsMasterClient(); });
    }
    uint8_t RoomMap(int c) {
        return net->Get(c, [](World& w) {
            const auto* room = RoomClient::Of(w).CurrentRoom();
            return room ? room->Get("Map").Or<uint8_t>(0) : uint8_t{0};
        });
    }
    std::string StageBadge(int c) {
        return OnRoom(c, [](Custom& r) { return r.stageLabel->text; });
    }
    bool MasterSeesReady(int c, bool ready) {
        return OnRoom(0, [&](Custom& r) {
            auto it = r.PlayersReady.find(Id(c));
            return it != r.PlayersReady.end() && it->second == ready;
        });
    }

    duel::test::TempDir dir;
    std::vector<Account> accounts;
    duel::test::GameServerProcess game;
    std::unique_ptr<Lockstep> net;
};

TEST_F(CustomRoomTest, TwoVsTwoReadyTogglesAStageChangeThatUnreadiesGuestsAndAKick) {
    CreateRoom(Modes::_2vs2);
    ASSERT_TRUE(InviteAndAccept(1));
    ASSERT_TRUE(InviteAndAccept(2));
    EXPECT_EQ(Players(0), 3);
    // Every member sees every slot with the server's character for it; the
    // master holds the first Green place.
    for (int c : {0, 1, 2}) {
        EXPECT_TRUE(SlotShown(c, 1)) << c;
        EXPECT_TRUE(SlotShown(c, 2)) << c;
        EXPECT_TRUE(SlotShown(c, 3)) << c;
        EXPECT_FALSE(SlotShown(c, 0)) << c;
    }
    EXPECT_EQ(PlayLabel(1), Texts::UI::Ready());
    EXPECT_EQ(PlayLabel(0), Texts::UI::Play());
    EXPECT_FALSE(PlayUsable(0));

    // A guest toggles ready twice; the master sees true, then false.
    PressPlay(1);
    ASSERT_TRUE(Until([&] { return MasterSeesReady(1, true); }));
    EXPECT_EQ(PlayLabel(1), Texts::UI::Cancel());
    PressPlay(1);
    ASSERT_TRUE(Until([&] { return MasterSeesReady(1, false); }));
    EXPECT_EQ(PlayLabel(1), Texts::UI::Ready());

    // Both guests ready, but three of four places taken: no start.
    PressPlay(1);
    PressPlay(2);
    ASSERT_TRUE(Until([&] { return MasterSeesReady(1, true) && MasterSeesReady(2, true); }));
    EXPECT_FALSE(PlayUsable(0));
    // The other guest sees the ready marker too.
    EXPECT_TRUE(Until([&] {
        return OnRoom(2, [&](Custom& r) {
            return r.Slots[r.IndexOfIDs.at(Id(1))]
                ->transform()
                .Find("Ready")
                ->object()
                .ActiveSelf();
        });
    }));

    // The master changes the stage: the ready guests are not ready any more.
    net->Run(0, [](World&) {
        Custom::instance->OnShow();
        Custom::instance->SelectStage(3);  // TrainingRoom
        Custom::instance->CreateCustomRoom();
    });
    ASSERT_TRUE(Until([&] { return MasterSeesReady(1, false) && MasterSeesReady(2, false); }));
    for (int c : {1, 2}) {
        EXPECT_EQ(PlayLabel(c), Texts::UI::Ready()) << c;
        EXPECT_EQ(OnRoom(c, [](Custom& r) { return r.CurrentStage; }), Maps::TrainingRoom) << c;
    }
    EXPECT_EQ(
        net->Get(
            1, [](World& w) { return RoomClient::Of(w).CurrentRoom()->Get("Map").Or<uint8_t>(0); }),
        static_cast<uint8_t>(Maps::TrainingRoom));
    // The stage deselected: the room plays a random one, the badges say "random".
    net->Run(0, [](World&) {
        Custom::instance->OnShow();
        Custom::instance->SelectStage(3);
        Custom::instance->CreateCustomRoom();
    });
    auto random = [](Custom& r) { return r.CurrentStage == Maps::None; };
    ASSERT_TRUE(Until([&] { return OnRoom(1, random) && OnRoom(2, random); }));
    for (int c : {0, 1, 2}) {
        EXPECT_GE(RoomMap(c), 1) << c;
        EXPECT_LE(RoomMap(c), 4) << c;
        EXPECT_EQ(StageBadge(c), RoomManager::GetNameOfStage(Maps::None)) << c;
    }

    // The master kicks Cat: Cat is told, its screen goes back to slot 0, and the
    // others free its slot.
    int catSlot = OnRoom(0, [&](Custom& r) { return r.IndexOfIDs.at(Id(2)); });
    net->Run(0, [&](World&) { Custom::instance->OnKickPlayer(Id(2), "Cat"); });
    ASSERT_EQ(BoxText(0), Languages::Format(Texts::MsgBox::AskKick(), "Cat"));
    AnswerBox(0, true);
    ASSERT_TRUE(Until([&] { return BoxText(2) == Texts::MsgBox::Kicked(); }));
    EXPECT_FALSE(InRoom(2));
    EXPECT_TRUE(SlotShown(2, 0));
    EXPECT_FALSE(SlotShown(2, catSlot));
    ASSERT_TRUE(Until([&] { return !SlotShown(0, catSlot) && !SlotShown(1, catSlot); }));
    EXPECT_FALSE(OnRoom(0, [&](Custom& r) { return r.IndexOfIDs.contains(Id(2)); }));
    // Kicking somebody who is not there any more says so.
    net->Run(0, [&](World&) { Custom::instance->OnKickPlayer(Id(2), "Cat"); });
    EXPECT_EQ(BoxText(0), Texts::MsgBox::NotExistPlayer());
}

TEST_F(CustomRoomTest, FullRoomAnswerALeaverDuringTheStartCheckAndReEntryAfterTheMatch) {
    CreateRoom(Modes::_1vs1);
    EXPECT_EQ(WaitingPlaces(0), std::vector<int>{2});
    ASSERT_TRUE(InviteAndAccept(1));
    // The room is full now: the second friend who accepts is told so.
    net->Run(0, [&](World&) { Invite::instance->OnInvite(Id(2)); });
    ASSERT_TRUE(Until([&] { return !BoxText(2).empty(); }));
    AnswerBox(2, true);
    ASSERT_TRUE(Until([&] { return BoxText(2) == Texts::MsgBox::FullRoom(); }));
    EXPECT_FALSE(InRoom(2));
    EXPECT_FALSE(net->Get(2, [](World&) { return Invite::instance->loading->ActiveSelf(); }));
    CloseBox(2);

    // Ready, start, and the guest walks out during the 1.5 s check.
    PressPlay(1);
    ASSERT_TRUE(Until([&] { return PlayUsable(0); }));
    PressPlay(0);
    ASSERT_TRUE(Until([&] { return OnRoom(1, [](Custom& r) { return r.isStarting; }); }, 60));
    net->Run(1, [](World& w) { RoomClient::Of(w).LeaveRoom(); });
    ASSERT_TRUE(Until([&] { return BoxText(0) == Texts::MsgBox::SomeoneLeftRoom(); }, 120));
    Wait(2);
    EXPECT_NE(net->Get(0, [](World& w) { return w.ActiveSceneName(); }), "Gameplay");
    EXPECT_FALSE(PlayUsable(0));
    EXPECT_FALSE(OnRoom(0, [](Custom& r) { return r.isStarting; }));
    CloseBox(0);

    // Cat may be asked again, comes in, and the match starts.
    ASSERT_TRUE(InviteAndAccept(2));
    PressPlay(2);
    ASSERT_TRUE(Until([&] { return PlayUsable(0); }));
    PressPlay(0);
    auto scene = [&](int c) { return net->Get(c, [](World& w) { return w.ActiveSceneName(); }); };
    ASSERT_TRUE(Until([&] { return scene(0) == "Gameplay" && scene(2) == "Gameplay"; }, 600));

    // The match has counted its arrivals and rounds; its master brings the room
    // back to the menu.
    net->Run(0, [](World& w) {
        RoomClient& client = RoomClient::Of(w);
        client.SetRoomProperties({{"InGame", Value(int32_t{2})},
                                  {"WGreen", Value(int32_t{2})},
                                  {"WRed", Value(int32_t{1})}});
        client.LoadLevel("New UI");
    });
    ASSERT_TRUE(Until([&] {
        return scene(0) == "New UI" && scene(2) == "New UI" && HasRoom(0) && HasRoom(2) &&
               OnRoom(2, [](Custom& r) { return r.IndexOfIDs.size() == 2; });
    }));
    for (int c : {0, 2}) {
        EXPECT_TRUE(InRoom(c)) << c;
        EXPECT_TRUE(SlotShown(c, 1) && SlotShown(c, 2)) << c;
        EXPECT_FALSE(SlotShown(c, 0)) << c;
        EXPECT_EQ(OnRoom(c, [](Custom& r) { return r.CurrentStage; }), Maps::Storehouse) << c;
    }
    ASSERT_TRUE(Until([&] {
        return net->Get(2, [](World& w) {
            const auto* room = RoomClient::Of(w).CurrentRoom();
            return room && room->Get("InGame").Or<int32_t>(-1) == 0 &&
                   room->Get("ready").Or<int32_t>(-1) == 0 && room->Get("WGreen").IsNull() &&
                   room->Get("WRed").IsNull();
        });
    }));
    EXPECT_EQ(PlayLabel(2), Texts::UI::Ready());
    EXPECT_TRUE(PlayUsable(2));
    EXPECT_FALSE(PlayUsable(0));
    // Each sees the other's character again (drawn by the menu's own pictures now).
    auto drawn = [&](int viewer, int c) {
        return CharacterShown(viewer, c).find("SwordMaster") != std::string::npos;
    };
    EXPECT_TRUE(Until([&] { return drawn(2, 0) && drawn(0, 2); }))
        << CharacterShown(2, 0) << " " << CharacterShown(0, 2);
    // The room works as before: the guest's ready reaches the new screens.
    PressPlay(2);
    EXPECT_TRUE(Until([&] { return PlayUsable(0); }));
}

// Ben and Cat are Ann's friends but not each other's.
class StrangerGuestsRoomTest : public CustomRoomTest {
protected:
    StrangerGuestsRoomTest() : CustomRoomTest(false) {}
    // Marks that go guest to guest through the game server, on a busy machine.
    static constexpr int kRelayFrames = 3000;
};

TEST_F(StrangerGuestsRoomTest, RandomStageReadyMarksCharactersAndTheMasterHandOver) {
    // No stage chosen: the room plays a random one, the badges say "random".
    CreateRoom(Modes::_2vs2, -1);
    EXPECT_EQ(WaitingPlaces(0), (std::vector<int>{2, 3, 4}));
    ASSERT_TRUE(InviteAndAccept(1));
    ASSERT_TRUE(InviteAndAccept(2));
    for (int c : {0, 1, 2}) {
        EXPECT_GE(RoomMap(c), 1) << c;
        EXPECT_LE(RoomMap(c), 4) << c;
        EXPECT_EQ(StageBadge(c), RoomManager::GetNameOfStage(Maps::None)) << c;
    }

    // Each guest's ready mark reaches the master and the other guest.
    PressPlay(1);
    PressPlay(2);
    ASSERT_TRUE(Until(
        [&] {
            return MasterSeesReady(1, true) && MasterSeesReady(2, true) && ReadyMarkShown(2, 1) &&
                   ReadyMarkShown(1, 2) && ReadyMarkShown(0, 1) && ReadyMarkShown(0, 2);
        },
        kRelayFrames));

    // Cat switches character: every slot view shows it, and the ready guests,
    // Cat too, are not ready any more.
    ASSERT_TRUE(Until([&] { return CharacterShown(1, 2) == "SwordMaster/3"; }));
    net->Run(2, [](World&) { Custom::instance->HandlePlayerChangedCharacter("Shadow", 4); });
    ASSERT_TRUE(Until(
        [&] {
            return CharacterShown(0, 2) == "Shadow/4" && CharacterShown(1, 2) == "Shadow/4" &&
                   CharacterShown(2, 2) == "Shadow/4";
        },
        kRelayFrames));
    EXPECT_TRUE(Until(
        [&] {
            return MasterSeesReady(1, false) && MasterSeesReady(2, false) &&
                   !ReadyMarkShown(1, 2) && !ReadyMarkShown(2, 1);
        },
        kRelayFrames));
    for (int c : {1, 2})
        EXPECT_EQ(PlayLabel(c), Texts::UI::Ready()) << c;
    PressPlay(1);
    PressPlay(2);
    ASSERT_TRUE(Until(
        [&] {
            return MasterSeesReady(1, true) && MasterSeesReady(2, true) && ReadyMarkShown(1, 2) &&
                   ReadyMarkShown(2, 1);
        },
        kRelayFrames));

    // The master leaves: the next member runs the room, the other follows.
    int annSlot = SlotOf(1, 0);
    net->Run(0, [](World&) { Custom::instance->OnLeaveCustomRoom(); });
    AnswerBox(0, true);
    ASSERT_TRUE(Until([&] { return !InRoom(0) && (IsMaster(1) || IsMaster(2)); }));
    int next = IsMaster(1) ? 1 : 2, other = 3 - next;
    ASSERT_TRUE(Until([&] {
        return OnRoom(next, [](Custom& r) { return r.isMaster; }) && !SlotShown(next, annSlot) &&
               !SlotShown(other, annSlot);
    }));
    EXPECT_EQ(PlayLabel(next), Texts::UI::Play());
    EXPECT_FALSE(PlayUsable(next));
    // Ann's place waits for a new player on both screens, beside the fourth one
    // still free; Ann's screen shows no room.
    for (int c : {next, other})
        EXPECT_EQ(WaitingPlaces(c), (std::vector<int>{annSlot, 4})) << c;
    EXPECT_TRUE(Until([&] { return WaitingPlaces(0).empty(); }));
    // The guest starts over as not ready, on every screen.
    ASSERT_TRUE(Until([&] { return PlayLabel(other) == Texts::UI::Ready(); }));
    EXPECT_TRUE(Until([&] { return !ReadyMarkShown(next, other); }, kRelayFrames));
    EXPECT_EQ(OnRoom(next,
                     [&](Custom& r) {
                         return std::count_if(r.PlayersReady.begin(), r.PlayersReady.end(),
                                              [](const auto& entry) { return entry.second; });
                     }),
              1)
        << "only the new master counts as ready";
    // The new master may kick the guest; the guest may not kick anybody.
    EXPECT_TRUE(OnRoom(next, [&](Custom& r) {
        return r.Slots[r.IndexOfIDs.at(Id(other))]->transform().Find("Kick")->object().ActiveSelf();
    }));
    EXPECT_FALSE(OnRoom(other, [&](Custom& r) {
        return r.Slots[r.IndexOfIDs.at(Id(next))]->transform().Find("Kick")->object().ActiveSelf();
    }));
    // A ready mark between the two strangers still gets through.
    PressPlay(other);
    EXPECT_TRUE(Until(
        [&] {
            return OnRoom(next,
                          [&](Custom& r) {
                              auto it = r.PlayersReady.find(Id(other));
                              return it != r.PlayersReady.end() && it->second;
                          }) &&
                   ReadyMarkShown(next, other);
        },
        kRelayFrames));
}

}  // namespace
}  // namespace game

namespace game {
namespace {

// The invited player's wait on a slow room service, without the game server:
// the relayed answers are handed to Invite directly.
class InviteWaitTest : public testing::Test {
protected:
    void SetUp() override {
        engine::net::LinkConditions slow;
        slow.delay = 0.4;  // a join takes about 0.8 s
        net = std::make_unique<Lockstep>(duel::test::Clients(2, slow));
        engine::net::RoomOptions options;
        options.maxPlayers = 2;
        ASSERT_TRUE(net->JoinAll("room-a", options));
        net->Run(1, [](World& w) {
            Languages::GetLanguage::LoadJson("English");
            RoomClient::Of(w).LeaveRoom();
            Invite::Create(w);
        });
        net->StepUntil([&] { return !InRoom(); });
        // The invitation is accepted: the 5 s wait begins.
        net->Run(1, [](World&) { Invite::instance->InviteRequest("100001", "Ann"); });
        net->Step();
        net->Run(1, [](World&) { MsgBox::OnBtYesOrNoClick(true); });
    }
    bool InRoom() {
        return net->Get(1, [](World& w) { return RoomClient::Of(w).InRoom(); });
    }
    std::string Box() {
        return net->Get(1, [](World&) {
            return MsgBox::isShowing && MsgBox::textUI ? MsgBox::textUI->text : std::string();
        });
    }
    bool Waiting() {
        return net->Get(1, [](World&) { return Invite::instance->WaitingJoinRoom; });
    }
    void RoomName(const char* name) {
        net->Run(1, [name](World&) { Invite::instance->CallbackCanJoinCustomRoom(name, 2); });
    }

    std::unique_ptr<Lockstep> net;
};

TEST_F(InviteWaitTest, AJoinUnderWayWhenTheWaitEndsDecidesTheOutcome) {
    net->Step(static_cast<int>(4.8f * 60));
    RoomName("room-a");
    net->Step(static_cast<int>(0.4f * 60));  // the 5 s are over, the join is not
    EXPECT_FALSE(InRoom());
    EXPECT_TRUE(Box().empty()) << Box();
    ASSERT_TRUE(net->StepUntil([&] { return InRoom(); }, 120));
    net->Step(30);
    EXPECT_FALSE(Waiting());
    EXPECT_TRUE(Box().empty()) << Box();
}

TEST_F(InviteWaitTest, NoRoomNameInTimeTellsThePlayerAndALateNameIsIgnored) {
    net->Step(static_cast<int>(5.1f * 60));
    Languages::GetLanguage::current =
        engine::Resources::ReadJson("Languages/English.json").value_or(nlohmann::json())["English"];
    EXPECT_EQ(Box(), Texts::MsgBox::RoomError());
    EXPECT_FALSE(Waiting());
    EXPECT_FALSE(net->Get(1, [](World&) { return Invite::instance->loading->ActiveSelf(); }));
    RoomName("room-a");
    net->Step(120);
    EXPECT_FALSE(InRoom());
    Languages::GetLanguage::current.reset();
}

}  // namespace
}  // namespace game
