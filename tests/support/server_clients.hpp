#pragma once
// Several headless clients in one process, each a world on its own thread (see
// lockstep.hpp), against one duel-gameserver child process on a fresh database:
// the fixture of tests where what one player does must reach another through
// the real server.
//
//   class ChatTest : public duel::test::ServerClientsTest {
//       void LoadStores(engine::World& w, const nlohmann::json& profile) override {...}
//       void ResetStores() override {...}
//   };
//   Start(2); SignUp(0, "Ann"); SignUp(1, "Bob");
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/core/world.hpp"
#include "game/server/socket_server.hpp"
#include "nlohmann/json.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/lockstep.hpp"
#include "tests/support/test_support.hpp"

namespace duel::test {

class ServerClientsTest : public ::testing::Test {
protected:
    // Makes `clients` clients with the English texts; none is connected yet.
    void Start(int clients);
    // Drops the stores and the session on every client's thread, then the clients.
    void TearDown() override;

    // Fills the test's stores from the stored profile at sign-in, on the
    // client's thread (the session is already set from it).
    virtual void LoadStores(engine::World&, const nlohmann::json& /*profile*/) {}
    // Drops the test's stores, on each client's thread at tear-down.
    virtual void ResetStores() {}

    // Frames on every client until `done` holds on the test's thread; the server
    // answers in real time, so each frame waits a little. False after 10 s.
    bool Until(const std::function<bool()>& done);
    // `fn()` run on the client's thread, its result handed back.
    template <typename F>
    auto On(int client, F&& fn) {
        return net_->Get(client, [&](engine::World&) { return fn(); });
    }
    // The reply's data to `method`, or "<no reply>" (and a failed expectation).
    std::string Ask(int client, const std::string& method, const game::wire::RequestFields& fields);

    // Connects, creates the account "fb-<name>" named `name` and signs in with it.
    void SignUp(int client, const std::string& name);
    // Signs in as the game does: the stored profile sets the session, then
    // LoadStores fills the stores; a few frames let them register for pushed calls.
    void SignIn(int client, const std::string& name);
    // The signed-in player's id on `client`.
    std::string Id(int client);

    TempDir dir_;
    GameServerProcess server_{dir_.path()};
    std::unique_ptr<Lockstep> net_;
};

}  // namespace duel::test
