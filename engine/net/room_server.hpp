#pragma once
// The hub behind a TCP listener: what duel-roomserver runs, and what tests start
// in-process on a port chosen at run time. One thread runs the listener, every
// connection and the hub. A connection that breaks the framing (a length over the
// cap) is closed alone; a client that stops reading is closed once its backlog of
// reliable messages passes a limit, and loses state messages before that.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/net/hub.hpp"

namespace engine::net {

struct RoomServerOptions {
    std::string address = "127.0.0.1";
    uint16_t port = 7600;  // 0: any free port (see Port)
    int maxUsers = 0;      // 0: no limit
    size_t maxBacklogBytes = 8 * 1024 * 1024;
};

class RoomServer {
public:
    explicit RoomServer(RoomServerOptions options);
    ~RoomServer();
    RoomServer(const RoomServer&) = delete;
    RoomServer& operator=(const RoomServer&) = delete;

    // Binds and listens; false with a reason when the address cannot be used.
    bool Start(std::string& error);
    uint16_t Port() const;
    // SIGINT and SIGTERM stop Run.
    void StopOnSignals();
    // Serves until Stop; then every connection is closed.
    void Run();
    // Safe from any thread and from signal-free contexts.
    void Stop();

    // Counters, read after Run has returned (or from the thread that runs it).
    const HubStats& Stats() const;
    uint64_t FramingErrors() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::net
