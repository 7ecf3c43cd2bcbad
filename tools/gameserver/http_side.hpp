#pragma once
// The game server's small web side: the remote status file "Config.json" that can
// close the game with a message, the country lookup, and the stand-in outside
// sign-ins (see SignInStandIn):
//   GET /social/me?access_token=KEY                          {"id", "name"}
//   GET /social/me/picture?width=W&height=H&access_token=KEY  a JPEG
//   GET /games/player?token=KEY                              {"playerId"}
//   GET /games/player/picture?token=KEY                      a 64 × 64 JPEG
// Refusals are 400 (bad key or size) or 404 (no picture) with
// {"error": {"message": ...}}. It listens on loopback only and runs on its own
// threads. The only game data it reaches is through the older web client's form
// posts (ServeLegacy), which share the TCP side's store under its lock.
//
// Idle connections never hold a worker: a connection waits for its next request in
// one poller thread, and only a connection with bytes to read is handed to a worker,
// which then has a time limit for reading the request and writing the reply. So a
// crowd of idle or kept-alive connections cannot delay the client's start-up read
// of the status file.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "tools/gameserver/legacy_routes.hpp"
#include "tools/gameserver/sign_in_stand_in.hpp"

namespace gameserver {

class HttpSide {
public:
    struct Options {
        std::string address = "127.0.0.1";
        int port = 7580;  // 0: any free port
        // A file served as "Config.json", read again on every request so that it can
        // be switched while the server runs; empty: the built-in open status.
        std::string statusFile;
        std::string country = "Vietnam";
        int workers = 4;                // threads answering requests
        double requestTimeout = 5.0;    // seconds to read one request, and to write its reply
        double keepAliveTimeout = 5.0;  // seconds a connection may wait for its next request
        int maxRequestsPerConnection = 100;
        int maxIdleConnections = 4096;  // past it the longest waiting ones are closed
    };

    explicit HttpSide(Options options);
    ~HttpSide();
    HttpSide(const HttpSide&) = delete;
    HttpSide& operator=(const HttpSide&) = delete;

    // Binds and starts serving; false (and a log line) when the port cannot be bound.
    bool Start();
    void Stop();
    int Port() const { return port_; }

    // Replaces the served status (tests); it takes precedence over the status file.
    void SetStatus(nlohmann::json status);
    nlohmann::json Status() const;

    static nlohmann::json OpenStatus();

    // Answers POST "/GameServer/<Name>.php" with `routes` (before Start); they
    // must outlive this side's serving.
    void ServeLegacy(LegacyRoutes& routes);

private:
    class Server;
    void AddSignInRoutes();

    Options options_;
    std::unique_ptr<Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> listening_{false};
    mutable std::mutex mutex_;
    nlohmann::json override_;
    SignInStandIn signIn_;
};

}  // namespace gameserver
