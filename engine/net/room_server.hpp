#pragma once
// The hub behind a TCP listener: what duel-roomserver runs, and what tests start
// in-process on a port chosen at run time. Connections are spread over I/O threads,
// one io_context each; the hub, behind one lock, keeps its per-room order whichever
// thread a message came in on, and what it hands a peer during one turn of that
// peer's thread goes out in one write. A connection that breaks the framing (a length over the
// cap) is closed alone; so is one that says no Hello in time, or nothing at all for
// too long. A client that stops reading loses state messages first and is cut off
// once its backlog of live reliable messages passes a limit; and all backlogs
// together stay within one memory budget, which the biggest backlog pays for first.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/net/hub.hpp"

namespace engine::net {

struct RoomServerOptions {
    std::string address = "127.0.0.1";
    uint16_t port = 7600;  // 0: any free port (see Port)
    int threads = 0;       // I/O threads; 0: one per core
    int maxUsers = 0;      // 0: no limit
    // Live messages waiting for one reader. A joiner's catch-up (the room and its
    // buffered events, bounded by the hub's room limits) is not counted, so a large
    // room can always be joined.
    size_t maxBacklogBytes = 8 * 1024 * 1024;
    // Unsent bytes of all connections together, catch-up included.
    size_t memoryBudgetBytes = 64 * 1024 * 1024;
    double helloTimeout = 5.0;  // seconds from connecting to Hello
    // Seconds without a message from a client; clients ping every second while they run.
    double idleTimeout = 60.0;
    // Room limits, passed to the hub.
    size_t maxRooms = HubOptions{}.maxRooms;
    size_t maxPlayersPerRoom = HubOptions{}.maxPlayersPerRoom;
    size_t maxCachedBytes = HubOptions{}.maxCachedBytes;
};

// Why the server closed a connection on its own.
enum class Cutoff : uint8_t {
    Framing,       // a length over the frame cap
    HelloTimeout,  // no Hello in time
    IdleTimeout,   // nothing heard for too long
    Backlog,       // too many live messages unread
    MemoryBudget,  // the biggest backlog when all of them passed the budget
    kCount
};
const char* CutoffName(Cutoff cutoff);

struct RoomServerStats {
    std::array<uint64_t, static_cast<size_t>(Cutoff::kCount)> cutoffs{};
    uint64_t acceptFailures = 0;
    uint64_t Cutoffs(Cutoff c) const { return cutoffs[static_cast<size_t>(c)]; }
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
    size_t Threads() const;
    // SIGINT and SIGTERM stop Run.
    void StopOnSignals();
    // Serves until Stop; then every connection is closed.
    void Run();
    // Safe from any thread and from signal-free contexts.
    void Stop();

    // Hub counters, read after Run has returned (or from the thread that runs it).
    const HubStats& Stats() const;
    // The server's own counters; readable from any thread.
    RoomServerStats ServerStats() const;
    uint64_t FramingErrors() const { return ServerStats().Cutoffs(Cutoff::Framing); }
    // Bytes waiting to be sent to all connections (any thread).
    size_t UnsentBytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::net
