#pragma once
// The background side of the game-server connection: one TCP socket, the connect
// watcher, the connect-completion thread that becomes the receive loop, and the
// liveness checker. The threads get a pointer to their link when they start and
// reach the main thread only through `LinkShared`: atomic flags, and the queue of
// received messages under one lock held only to append or to take the oldest.
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "game/server/game_types.hpp"
#include "game/server/wire.hpp"

namespace game {

// Why a connection ended, for the main thread's log line.
enum class LinkEndCause : int { None, PeerClosed, LivenessFailed, TooManyBytes };

struct LinkShared {
    std::atomic<bool> ReturnConnectFailed{false};
    std::atomic<bool> ReturnConnectSuccessful{false};
    std::atomic<bool> StopClientSocket{false};  // final: the connection has ended
    std::atomic<int> typeDisconnect{-1};        // a TypeDisconnect once recorded
    std::atomic<int> endCause{0};               // a LinkEndCause
    std::atomic<int> connectError{0};           // errno of the last failed connect

    std::atomic<uint64_t> reads{0};
    std::atomic<uint64_t> bytesReceived{0};
    std::atomic<uint64_t> messagesQueued{0};

    void Append(std::vector<wire::Bytes>& messages);
    std::optional<wire::Bytes> TakeOldest();

private:
    std::mutex listLock;
    std::deque<wire::Bytes> ListBytes;
};

class SocketLink {
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{8000};
    static constexpr std::chrono::milliseconds kLivenessInterval{3000};

    // Starts connecting at once; the result arrives in `shared`'s connect flags.
    static std::unique_ptr<SocketLink> Start(const sockaddr_in& address,
                                             std::shared_ptr<LinkShared> shared);
    SocketLink(const SocketLink&) = delete;
    SocketLink& operator=(const SocketLink&) = delete;
    ~SocketLink();

    // Connected and not ended.
    bool Connected() const;
    // Writes every byte (main thread); false with errno set when the socket failed.
    bool SendAll(std::span<const uint8_t> bytes);
    // The liveness test: not readable, or readable with bytes waiting.
    bool IsAlive() const;
    // Ends the link without reporting anything and waits for its threads.
    void Close();

private:
    enum Phase : int { kConnecting, kConnected, kFailed };

    explicit SocketLink(std::shared_ptr<LinkShared> shared);
    void CompleteConnect(sockaddr_in address);
    void FailConnect(int error);
    void WatchConnect();
    void ReceiveLoop();
    void CheckLiveness();
    void End(TypeDisconnect type, LinkEndCause cause);
    void Wake();

    std::shared_ptr<LinkShared> shared_;
    int fd_ = -1;
    int wakeFd_ = -1;  // readable once the link is ending: wakes every waiting thread
    int doneFd_ = -1;  // readable once the connect attempt has finished
    std::atomic<int> phase_{kConnecting};
    std::atomic<bool> ended_{false};
    std::atomic<bool> closing_{false};
    uint8_t buffer_[wire::kReadSize];

    std::thread completion_;
    std::thread watcher_;
    std::thread checker_;  // started by the completion thread, joined after it
};

}  // namespace game
