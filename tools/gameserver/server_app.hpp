#pragma once
// The whole stand-in server as one object: settings, tuning, store, handlers, the
// TCP side and the web side. main() runs it until SIGINT or SIGTERM; tests and
// benchmarks run it on a thread of its own.
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <asio.hpp>

#include "game/server/wire.hpp"
#include "tools/gameserver/game_server.hpp"
#include "tools/gameserver/http_side.hpp"
#include "tools/gameserver/request_handlers.hpp"
#include "tools/gameserver/server_options.hpp"
#include "tools/gameserver/store.hpp"
#include "tools/gameserver/tuning.hpp"

namespace gameserver {

class ServerApp {
public:
    // The server, or a message saying why it cannot be set up (bad settings, a
    // tuning error, a database that cannot be opened or is too new).
    static std::variant<std::unique_ptr<ServerApp>, std::string> Create(
        const ServerOptions& options);
    ~ServerApp();

    // Binds both sides; false after a log line when a port cannot be bound.
    bool Start();
    // Runs on the calling thread until Stop() or SIGINT/SIGTERM.
    void Run();
    // Runs on a thread of its own until Stop().
    void RunInBackground();
    // Closes every connection and ends Run (any thread); waits for the background threads.
    void Stop();

    int Port() const { return game_->Port(); }
    int HttpPort() const { return http_ ? http_->Port() : -1; }
    HttpSide* http() { return http_.get(); }
    const GameServer::Stats& stats() const { return game_->stats(); }

private:
    ServerApp(const ServerOptions& options, Tuning tuning, game::wire::Base64Codec codec,
              std::string legacyKey);
    void ServeLegacy(std::string key);

    ServerOptions options_;
    Tuning tuning_;
    game::wire::Base64Codec codec_;
    Store store_;
    RequestHandlers handlers_;
    asio::io_context io_;
    asio::signal_set signals_;
    std::unique_ptr<GameServer> game_;
    std::unique_ptr<LegacyRoutes> legacy_;  // served by http_, so made before it
    std::unique_ptr<HttpSide> http_;
    std::vector<std::thread> threads_;
    bool stopped_ = false;
};

}  // namespace gameserver
