/*
 * Runs one TCP connection on background threads and hands its results to the main thread through
 * LinkShared. Start opens the descriptors and launches two threads: one completes the connect and
 * then turns into the receive loop, the other waits for the outcome or the timeout. The first
 * change away from kConnecting decides the connect result, and the first End decides why the
 * connection ended. Received bytes pass through the framer into the shared queue, from which
 * TakeOldest removes one message at a time. Close wakes and joins the threads, and only then may
 * the descriptors be closed.
 */
#include "game/server/socket_link.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace game {

void LinkShared::Append(std::vector<wire::Bytes>& messages) {
    {
        std::lock_guard lock(listLock);
        for (auto& m : messages)
            ListBytes.push_back(std::move(m));
    }
    // Moving the elements out leaves the vector's size unchanged, so the count is still right
    // here; clearing it afterwards lets the receive loop reuse the vector.
    messagesQueued.fetch_add(messages.size());
    messages.clear();
}

std::optional<wire::Bytes> LinkShared::TakeOldest() {
    std::lock_guard lock(listLock);
    // An empty queue returns at once, so the main thread never waits for data to arrive.
    if (ListBytes.empty()) return std::nullopt;
    wire::Bytes oldest = std::move(ListBytes.front());
    ListBytes.pop_front();
    return oldest;
}

SocketLink::SocketLink(std::shared_ptr<LinkShared> shared) : shared_(std::move(shared)) {}

std::unique_ptr<SocketLink> SocketLink::Start(const sockaddr_in& address,
                                              std::shared_ptr<LinkShared> shared) {
    std::unique_ptr<SocketLink> link(new SocketLink(std::move(shared)));
    link->fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    link->wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    link->doneFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // No thread runs yet, so the failure is reported here through the same flag the watcher uses.
    if (link->fd_ < 0 || link->wakeFd_ < 0 || link->doneFd_ < 0) {
        link->phase_ = kFailed;
        link->shared_->connectError = errno;
        link->shared_->ReturnConnectFailed = true;
        return link;
    }
    SocketLink* raw = link.get();
    link->completion_ = std::thread([raw, address] { raw->CompleteConnect(address); });
    link->watcher_ = std::thread([raw] { raw->WatchConnect(); });
    return link;
}

SocketLink::~SocketLink() {
    Close();
    // Close has joined the threads by now, so none of them can use a descriptor number that the
    // system has since given to something else.
    for (int fd : {fd_, wakeFd_, doneFd_})
        if (fd >= 0) ::close(fd);
}

bool SocketLink::Connected() const {
    return phase_ == kConnected && !ended_ && !closing_;
}

// A send may take only part of the bytes, so the loop resumes at the first unsent one: if 600 of
// 1000 are accepted, the next call offers 400. MSG_NOSIGNAL turns a closed peer into an error
// return instead of a SIGPIPE.
bool SocketLink::SendAll(std::span<const uint8_t> bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Nothing reads wakeFd_, so one write leaves it readable for good and wakes present and later
// polls alike.
void SocketLink::Wake() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

// --- connecting

void SocketLink::CompleteConnect(sockaddr_in address) {
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) return FailConnect(errno);
        pollfd fds[2] = {{fd_, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0)
            if (errno != EINTR) return FailConnect(errno);
        if (fds[1].revents != 0) return FailConnect(ETIMEDOUT);
        int error = 0;
        socklen_t length = sizeof error;
        // Writability only says that the attempt has ended; SO_ERROR says how, with 0 for success.
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        if (error != 0) return FailConnect(error);
    }
    // Blocking from here on: the receive loop waits in recv, sends write everything.
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    // The socket is made blocking before kConnected becomes visible, so SendAll on the main thread
    // cannot meet a non-blocking one.
    int expected = kConnecting;
    if (!phase_.compare_exchange_strong(expected, kConnected)) return;  // the watcher gave up
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(doneFd_, &one, sizeof one);
    shared_->ReturnConnectSuccessful = true;
    checker_ = std::thread([this] { CheckLiveness(); });
    ReceiveLoop();
}

// The error is stored before doneFd_ is written, because the watcher wakes on it and raises
// ReturnConnectFailed, after which Step reads the error.
void SocketLink::FailConnect(int error) {
    int expected = kConnecting;
    if (phase_.compare_exchange_strong(expected, kFailed)) shared_->connectError = error;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(doneFd_, &one, sizeof one);
}

void SocketLink::WatchConnect() {
    pollfd fds[2] = {{doneFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int timeout = static_cast<int>(kConnectTimeout.count());
    while (::poll(fds, 2, timeout) < 0 && errno == EINTR) {
    }
    int expected = kConnecting;
    // Succeeds only if no outcome was recorded yet, as after the 8000 ms or when Close woke the
    // watcher first.
    if (phase_.compare_exchange_strong(expected, kFailed)) shared_->connectError = ETIMEDOUT;
    if (phase_ != kFailed) return;
    if (!closing_) shared_->ReturnConnectFailed = true;
    // Closing the socket: wake the completion thread if it still waits.
    Wake();
    ::shutdown(fd_, SHUT_RDWR);
}

// --- connected

bool SocketLink::IsAlive() const {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    timespec oneMicrosecond{0, 1000};
    int ready = ::ppoll(&p, 1, &oneMicrosecond, nullptr);
    if (ready < 0 || (p.revents & POLLNVAL)) return false;
    // Silence counts as alive. A socket that is readable with no bytes available is at end of
    // stream or broken, which is what the test below finds.
    if (ready == 0) return true;
    int available = 0;
    if (::ioctl(fd_, FIONREAD, &available) != 0) return false;
    return available > 0;
}

void SocketLink::ReceiveLoop() {
    wire::MessageFramer framer;
    std::vector<wire::Bytes> released;
    while (!ended_ && !closing_) {
        ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // a broken socket: the liveness checker reports it
        }
        if (n == 0) {
            if (ended_ || closing_) return;
            if (!IsAlive()) return End(TypeDisconnect::Kick, LinkEndCause::PeerClosed);
            continue;
        }
        shared_->reads.fetch_add(1);
        shared_->bytesReceived.fetch_add(static_cast<uint64_t>(n));
        auto result = framer.Append({buffer_, static_cast<size_t>(n)}, released);
        if (result == wire::MessageFramer::Result::Overflow)
            return End(TypeDisconnect::Kick, LinkEndCause::TooManyBytes);
        if (!released.empty()) shared_->Append(released);
    }
}

void SocketLink::CheckLiveness() {
    pollfd wake{wakeFd_, POLLIN, 0};
    int interval = static_cast<int>(kLivenessInterval.count());
    // The first check comes one interval after the connect: a peer that closes at
    // once is the receive loop's to report (a kick), not a failed liveness test.
    while (true) {
        int ready = ::poll(&wake, 1, interval);
        if (ready > 0) return;  // the link is ending
        if (!IsAlive()) return End(TypeDisconnect::Lost, LinkEndCause::LivenessFailed);
    }
}

void SocketLink::End(TypeDisconnect type, LinkEndCause cause) {
    // The receive loop and the checker can both get here; the exchange lets one through, and once
    // Close has begun neither reports.
    if (closing_ || ended_.exchange(true)) return;
    int none = -1;
    if (shared_->typeDisconnect.compare_exchange_strong(none, static_cast<int>(type)))
        shared_->endCause = static_cast<int>(cause);
    // Set after the type and the cause, because Step reads those two only once it has seen this
    // flag.
    shared_->StopClientSocket = true;
    Wake();
    ::shutdown(fd_, SHUT_RDWR);
}

void SocketLink::Close() {
    // Set before the threads are woken, so that End and the watcher stay silent about a wanted
    // ending. The caller must not be one of the link's own threads, since a thread cannot join
    // itself.
    closing_ = true;
    if (wakeFd_ >= 0) Wake();
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    // The completion thread starts the checker, so it is joined first.
    if (completion_.joinable()) completion_.join();
    if (checker_.joinable()) checker_.join();
    if (watcher_.joinable()) watcher_.join();
}

}  // namespace game
