// Friends between real accounts: headless clients on their own threads, each
// with its friend store, signed up on a duel-gameserver child process. What one
// player does reaches the other's store through the server's pushed calls.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/text.hpp"
#include "game/match/end_match.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/user_infomation.hpp"
#include "game/social/friend_request.hpp"
#include "game/social/friends.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/lockstep.hpp"
#include "tests/support/test_support.hpp"

namespace {
using namespace std::chrono_literals;
using game::FriendRequest;
using game::SocketServer;
using game::UserStatus;
using nlohmann::json;

class FriendsServerTest : public ::testing::Test {
protected:
    void Start(int clients) {
        ASSERT_GT(server_.Port(), 0) << "duel-gameserver did not start";
        duel::test::LockstepOptions options = duel::test::Clients(clients);
        options.connect = false;  // no room service here
        options.setup = [](int, engine::World&) {
            game::Languages::GetLanguage::LoadJson("English");
        };
        net_ = std::make_unique<duel::test::Lockstep>(options);
    }
    void TearDown() override {
        if (!net_) return;
        for (int c = 0; c < net_->Size(); ++c)
            net_->Run(c, [](engine::World&) {
                FriendRequest::Reset();
                game::UserInfomation::Reset();
                game::Library::Reset();
            });
        net_.reset();
    }

    // Frames on every client until `done` holds on the test's thread; the server
    // answers in real time, so each frame waits a little.
    bool Until(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            net_->Step();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    template <typename F>
    auto On(int client, F&& fn) {
        return net_->Get(client, [&](engine::World&) { return fn(); });
    }

    std::string Ask(int client, const std::string& method,
                    const game::wire::RequestFields& fields) {
        std::optional<std::string> reply;
        net_->Run(client, [&](engine::World&) {
            SocketServer::QueryDatabase(fields, method, [&](const std::string& d) { reply = d; });
        });
        EXPECT_TRUE(Until([&] { return On(client, [&] { return reply.has_value(); }); })) << method;
        return reply.value_or("<no reply>");
    }

    // Connects, creates the account and signs in with it as the game does: the
    // profile fills the session and the friend store.
    void SignUp(int client, const std::string& name) {
        std::optional<bool> connected;
        net_->Run(client, [&](engine::World&) {
            SocketServer::ConnectToServer("127.0.0.1", server_.Port(),
                                          [&](bool ok) { connected = ok; });
        });
        ASSERT_TRUE(Until([&] { return On(client, [&] { return connected.has_value(); }); }));
        ASSERT_TRUE(*connected);
        Ask(client, "CreateUser", {{"EmailOrID", "fb-" + name}, {"UserName", name}});
        SignIn(client, name);
    }
    void SignIn(int client, const std::string& name) {
        json profile = json::parse(Ask(client, "GetUser", {{"EmailOrID", "fb-" + name}}));
        net_->Run(client, [&](engine::World& world) {
            EXPECT_TRUE(game::UserInfomation::Set(profile));
            FriendRequest::Reset();
            game::Library::JsonFriendList = profile["FriendList"];
            if (FriendRequest::instance) {
                FriendRequest::ParseSignIn();
            } else {
                FriendRequest::Ensure(world);
            }
        });
        net_->Step(2);  // the store registers for pushed calls
    }
    std::string Id(int client) {
        return On(client, [] { return game::UserInfomation::UserID; });
    }
    // The store as "name" for friends and "name?" for requests.
    std::vector<std::string> Store(int client) {
        return On(client, [] {
            std::vector<std::string> out;
            for (size_t i = 0; i < FriendRequest::IDs.size(); ++i)
                out.push_back(FriendRequest::Names[i] + (FriendRequest::Accept[i] ? "" : "?"));
            return out;
        });
    }
    bool StoreBecomes(int client, const std::vector<std::string>& expected) {
        return Until([&] { return Store(client) == expected; });
    }
    void Presence(int client, UserStatus status) {
        net_->Run(client, [&](engine::World&) { SocketServer::ChangeUserStatus(status); });
    }
    std::vector<std::string> Search(int client, const std::string& text) {
        std::vector<std::string> names;
        for (const json& r : json::parse(Ask(client, "SearchFriends", {{"IDOrName", text}})))
            names.push_back(r["UserName"]);
        return names;
    }

    duel::test::TempDir dir_;
    duel::test::GameServerProcess server_{dir_.path()};
    std::unique_ptr<duel::test::Lockstep> net_;
};

TEST_F(FriendsServerTest, RequestAcceptPresenceAndRemovalReachBothStores) {
    Start(2);
    SignUp(0, "Ann");
    SignUp(1, "Bob");
    std::string bob = Id(1), ann = Id(0);

    // Asked from the result screen's "Add", which the store wires up.
    net_->Run(0, [&](engine::World&) {
        ASSERT_TRUE(game::EndMatch::onAddFriend);
        game::EndMatch::onAddFriend(bob);
    });
    ASSERT_TRUE(StoreBecomes(1, {"Ann?"}));
    EXPECT_TRUE(Store(0).empty());

    net_->Run(1, [&](engine::World&) { FriendRequest::instance->AcceptFriend(ann); });
    ASSERT_TRUE(StoreBecomes(0, {"Bob"}));
    ASSERT_TRUE(StoreBecomes(1, {"Ann"}));
    EXPECT_EQ(On(1, [] { return FriendRequest::CountFriendActive; }), 1);

    struct Step {
        UserStatus status;
        int count;
    };
    for (Step s : {Step{UserStatus::InGame, 1},
                   {UserStatus::Busy, 1},
                   {UserStatus::Offline, 0},
                   {UserStatus::Online, 1}}) {
        Presence(1, s.status);
        EXPECT_TRUE(Until([&] {
            return On(0, [&] { return FriendRequest::Statuses.at(0) == s.status; });
        })) << game::UserStatusName(s.status);
        EXPECT_EQ(On(0, [] { return FriendRequest::CountFriendActive; }), s.count)
            << game::UserStatusName(s.status);
    }

    net_->Run(1, [&](engine::World&) { FriendRequest::instance->DeleteFriend(ann); });
    EXPECT_TRUE(StoreBecomes(1, {}));
    EXPECT_TRUE(StoreBecomes(0, {}));
    EXPECT_EQ(On(0, [] { return FriendRequest::CountFriendActive; }), 0);
}

TEST_F(FriendsServerTest, SearchCrossedRequestsAndARequestKeptUntilSignIn) {
    Start(3);
    SignUp(0, "Ann");
    SignUp(1, "Bobby");
    SignUp(2, "Cat");
    std::string shownBob = On(1, [] { return game::UserInfomation::UserIDFake; });
    ASSERT_NE(shownBob, Id(1));

    EXPECT_EQ(Search(2, shownBob), std::vector<std::string>{"Bobby"});
    EXPECT_EQ(Search(2, "bOBb"), std::vector<std::string>{"Bobby"});
    EXPECT_TRUE(Search(2, On(2, [] { return game::UserInfomation::UserIDFake; })).empty());
    EXPECT_TRUE(Search(2, "CAT").empty());

    // Ann and Cat ask each other: both become friends, counted once.
    net_->Run(0, [&, cat = Id(2)](engine::World&) { FriendRequest::instance->AddFriend(cat); });
    ASSERT_TRUE(StoreBecomes(2, {"Ann?"}));
    net_->Run(2, [&, ann = Id(0)](engine::World&) { FriendRequest::instance->AddFriend(ann); });
    EXPECT_TRUE(StoreBecomes(2, {"Ann"}));
    EXPECT_TRUE(StoreBecomes(0, {"Cat"}));
    EXPECT_EQ(On(2, [] { return FriendRequest::CountFriendActive; }), 1);
    EXPECT_EQ(On(2, [] { return FriendRequest::PendingCount(); }), 0);

    // A request to a player who is away is in the friend list at the next sign-in.
    net_->Run(1, [](engine::World&) { FriendRequest::Reset(); });
    net_->Run(0, [&, bob = Id(1)](engine::World&) { FriendRequest::instance->AddFriend(bob); });
    net_->Step(30);
    SignIn(1, "Bobby");
    EXPECT_EQ(Store(1), std::vector<std::string>{"Ann?"});
    EXPECT_EQ(On(1, [] { return FriendRequest::FisrtCountRequest; }), 1);
}

TEST_F(FriendsServerTest, ARefusedAnswerTellsThePlayerAndLeavesThePanelUsable) {
    Start(1);
    SignUp(0, "Ann");
    net_->Run(0, [](engine::World& world) {
        game::Friends::Create(world).OnShow();
        // A request row naming nobody the server knows.
        game::Friends::instance->OnRefureFriend("12x");
    });
    EXPECT_TRUE(On(0, [] { return game::Friends::instance->Loading->ActiveSelf(); }));
    ASSERT_TRUE(Until([&] { return On(0, [] { return game::MsgBox::isShowing; }); }));
    EXPECT_EQ(On(0, [] { return game::MsgBox::textUI->text; }),
              On(0, [] { return game::Languages::Current::MsgBox::RequestRefused(); }));
    EXPECT_FALSE(On(0, [] { return game::Friends::instance->Loading->ActiveSelf(); }));
}

}  // namespace
