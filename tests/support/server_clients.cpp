/*
 * Drives several lockstep clients against one real server process. Start builds the unconnected
 * clients, SignUp connects one and creates its account, and SignIn loads the stored profile into
 * the session and stores. Requests are issued on a client's thread and answered while Until steps
 * frames, so every wait goes through it.
 */
#include "tests/support/server_clients.hpp"

#include <chrono>
#include <optional>
#include <thread>

#include "game/server/library.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"

namespace duel::test {
using namespace std::chrono_literals;

void ServerClientsTest::Start(int clients) {
    ASSERT_GT(server_.Port(), 0) << "duel-gameserver did not start";
    LockstepOptions options = Clients(clients);
    options.connect = false;  // no room service here
    options.setup = [](int, engine::World&) { game::Languages::GetLanguage::LoadJson("English"); };
    net_ = std::make_unique<Lockstep>(options);
}

// The net is null when Start was not called or gave up because the server had no port. The stores
// and statics are reset on each client's thread, which has to happen before the net is destroyed.
void ServerClientsTest::TearDown() {
    if (!net_) return;
    for (int c = 0; c < net_->Size(); ++c)
        net_->Run(c, [this](engine::World&) {
            ResetStores();
            game::UserInfomation::Reset();
            game::Library::Reset();
        });
    net_.reset();
}

// The condition is tested before the first frame, so one that already holds costs no step. The
// deadline is real time, not the hub's clock, because the server runs in its own process.
bool ServerClientsTest::Until(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        net_->Step();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The reply is checked through On, on the thread of the client that asked. Every client is stepped
// meanwhile, so the others may receive pushed calls during the wait.
std::string ServerClientsTest::Ask(int client, const std::string& method,
                                   const game::wire::RequestFields& fields) {
    std::optional<std::string> reply;
    net_->Run(client, [&](engine::World&) {
        game::SocketServer::QueryDatabase(fields, method, [&](const std::string& d) { reply = d; });
    });
    EXPECT_TRUE(Until([&] { return On(client, [&] { return reply.has_value(); }); })) << method;
    return reply.value_or("<no reply>");
}

// The name also forms the account key: "Ann" signs up as "fb-Ann", and SignIn looks up the same
// key.
void ServerClientsTest::SignUp(int client, const std::string& name) {
    std::optional<bool> connected;
    net_->Run(client, [&](engine::World&) {
        game::SocketServer::ConnectToServer("127.0.0.1", server_.Port(),
                                            [&](bool ok) { connected = ok; });
    });
    ASSERT_TRUE(Until([&] { return On(client, [&] { return connected.has_value(); }); }));
    ASSERT_TRUE(*connected);
    Ask(client, "CreateUser", {{"EmailOrID", "fb-" + name}, {"UserName", name}});
    SignIn(client, name);
}

void ServerClientsTest::SignIn(int client, const std::string& name) {
    nlohmann::json profile =
        nlohmann::json::parse(Ask(client, "GetUser", {{"EmailOrID", "fb-" + name}}));
    net_->Run(client, [&](engine::World& world) {
        EXPECT_TRUE(game::UserInfomation::Set(profile));
        LoadStores(world, profile);
    });
    net_->Step(2);  // the stores register for pushed calls
}

std::string ServerClientsTest::Id(int client) {
    return On(client, [] { return game::UserInfomation::UserID; });
}

}  // namespace duel::test
