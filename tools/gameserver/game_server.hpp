#pragma once
#include <chrono>
// The TCP side of the game server: accepts clients, cuts what each sends into
// messages and uploads (RequestStream), decodes them with the shared wire codec,
// hands them to the request handlers and delivers the outcomes: replies and files
// to the sender, pushed calls to the connection of each target player.
//
// Several threads may run the io_context. Each connection runs on its own strand,
// so its messages are handled in order; the handlers, the store, every session and
// the tables of connections are guarded by one lock, held only while a handler
// runs. Decoding, encoding and the socket work happen outside it. A player is bound
// to at most one connection: signing in again elsewhere closes the older one,
// which its client reports as a kick.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <asio.hpp>

#include "engine/net/accept_backoff.hpp"
#include "game/server/wire.hpp"
#include "tools/gameserver/request_handlers.hpp"
#include "tools/gameserver/request_stream.hpp"

namespace gameserver {

class Connection;

class GameServer {
public:
    struct Options {
        std::string address = "127.0.0.1";
        int port = 7512;  // 0: any free port
        RequestStream::Limits limits;
        // A client that stops reading is dropped once this much waits to be sent.
        size_t maxQueuedOutput = 16u << 20;
        // Holds every outgoing message back this long, as a distant server would.
        std::chrono::milliseconds replyDelay{0};
    };
    // Counters readable from any thread.
    struct Stats {
        std::atomic<uint64_t> connections{0};
        std::atomic<uint64_t> messages{0};
        std::atomic<uint64_t> uploads{0};
        std::atomic<uint64_t> problems{0};
        std::atomic<uint64_t> pushesDropped{0};  // target not connected
    };

    GameServer(asio::io_context& io, RequestHandlers& handlers,
               const game::wire::Base64Codec& codec, Options options);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Binds and starts accepting; false (and a log line) when the address cannot be bound.
    bool Start();
    // Stops accepting and closes every connection (their players go offline).
    void Stop();
    int Port() const { return port_; }
    const Stats& stats() const { return stats_; }
    // Runs `work` under the lock that guards the handlers and the store (the web
    // side's routes that share the store); `work` must not call back into this.
    template <typename Fn>
    void UnderLock(Fn&& work) {
        std::lock_guard lock(mutex_);
        work();
    }
    // Failed accepts (out of file descriptors, most often); each pauses accepting.
    uint64_t AcceptFailures() const { return acceptBackoff_.Failures(); }

private:
    friend class Connection;
    using Lock = std::unique_lock<std::mutex>;
    // What a handler's outcome asks of the network, resolved under the lock.
    struct Delivery {
        std::vector<Outgoing> toSender;
        std::vector<std::pair<std::shared_ptr<Connection>, nlohmann::ordered_json>> pushes;
        std::shared_ptr<Connection> replaced;  // an older connection of the same player
        std::string problem;
    };

    void Accept();
    void RetryAccept(const asio::error_code& ec);
    void OnMessage(Connection& from, const std::string& encoded);
    void OnSkipped(Connection& from, const std::string& problem);
    void OnUpload(Connection& from, const RequestStream::Event& event);
    void OnClosed(Connection& connection);

    Delivery Resolve(Connection& from, Outcome outcome, const Lock& held);
    void Carry(Connection& from, Delivery delivery);
    void Bind(Connection& connection, int64_t userId, Delivery& delivery, const Lock& held);
    std::string Describe(const Connection& connection, const Lock& held) const;
    std::string Encode(const nlohmann::ordered_json& message) const;
    std::string Encode(const Outgoing& out) const;

    asio::io_context& io_;
    asio::strand<asio::io_context::executor_type> acceptorStrand_;
    asio::ip::tcp::acceptor acceptor_;
    asio::steady_timer acceptRetry_;
    engine::net::AcceptBackoff acceptBackoff_{"gameserver"};
    RequestHandlers& handlers_;
    const game::wire::Base64Codec& codec_;
    Options options_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    Stats stats_;

    std::mutex mutex_;  // guards everything below, the handlers and every session
    uint64_t nextConnectionId_ = 0;
    std::unordered_map<uint64_t, std::shared_ptr<Connection>> connections_;
    std::unordered_map<int64_t, uint64_t> connectionOfUser_;
};

}  // namespace gameserver
