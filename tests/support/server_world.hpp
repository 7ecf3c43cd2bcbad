#pragma once
// A test world on a fresh data folder with the default settings, and a
// duel-gameserver child process of its own on a fresh database: the fixture of
// every test that talks to the real game server from one client.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/server/socket_server.hpp"
#include "nlohmann/json.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/test_support.hpp"

#include "engine/core/world.hpp"

namespace duel::test {

// The settings that point a client at a game server's web side (status file,
// country lookup, the stand-in social network and game services), by name.
std::vector<std::pair<std::string, std::string>> WebSideSettings(int httpPort);

class ServerWorld {
public:
    // The server's extra arguments, given the folder that holds its database
    // (for files such as a tuning written there first, or accounts seeded there).
    using ServerArgs = std::function<std::vector<std::string>(const std::filesystem::path&)>;

    struct Options {
        ServerArgs serverArgs = nullptr;
        // Starts the server's web side and points the world's settings at it.
        bool webSide = false;
        // Changes the world's options (seed, settings) before the world is made.
        std::function<void(engine::WorldOptions&)> world = nullptr;
        // The texts loaded once the world is made ("English"); empty: none.
        std::string language = {};
    };

    explicit ServerWorld(std::vector<std::string> serverArgs = {});
    explicit ServerWorld(const ServerArgs& serverArgs);
    explicit ServerWorld(const Options& options);
    // Drops the world, the game-server connection and every per-run state the
    // game keeps in statics (library, profile, language).
    ~ServerWorld();
    ServerWorld(const ServerWorld&) = delete;
    ServerWorld& operator=(const ServerWorld&) = delete;

    engine::World& world() { return *world_; }
    GameServerProcess& server() { return server_; }
    const std::filesystem::path& serverDir() const { return serverDir_.path(); }
    const std::filesystem::path& dataDir() const { return dataDir_.path(); }

    // Frames until `done` holds, each followed by `framePause` of real time so
    // the server keeps up; false after `limit` of real time.
    bool Until(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Connects the game-server client to this server.
    testing::AssertionResult Connect();
    // The reply's data, or nothing after a failure (kept in `lastFailure`).
    std::optional<std::string> Ask(const std::string& method,
                                   const game::wire::RequestFields& fields = nullptr);
    // Ask's reply parsed; nothing after a failure or for a reply that is not JSON.
    std::optional<nlohmann::json> AskJson(const std::string& method,
                                          const game::wire::RequestFields& fields = nullptr);
    // Connects (unless connected), creates the account `key` named `nickname`
    // with its first character, and returns its stored profile (GetUser).
    std::optional<nlohmann::json> SignUp(const std::string& key, const std::string& nickname,
                                         const std::string& character = "SwordMaster");
    // The same without a character: a player who has not chosen one yet.
    std::optional<nlohmann::json> CreateAccount(const std::string& key,
                                                const std::string& nickname);
    // CreateAccount, then the session's profile set from the stored one, as the
    // sign-in screen leaves it.
    testing::AssertionResult SignIn(const std::string& key, const std::string& nickname);

    // The web side's address ("http://127.0.0.1:PORT"); empty without one.
    std::string WebUrl() const;

    std::optional<game::RequestFailure> lastFailure;
    std::chrono::microseconds framePause = std::chrono::milliseconds(1);

private:
    bool Create(const std::string& key, const std::string& nickname);

    TempDir serverDir_, dataDir_;
    GameServerProcess server_;
    std::unique_ptr<engine::World> world_;
    bool connected_ = false;
};

}  // namespace duel::test
