/*
 * Runs one client connection on an Asio context that advances only while Poll or Drain runs it, so
 * every handler executes on the caller's thread and needs no lock. Outgoing payloads are framed
 * into pending_, swapped into inFlight_ and written one batch at a time; incoming bytes go through
 * reader_, from which Poll takes whole frames. The state moves from Connecting to Open to Closed,
 * and Fail is the one place that closes it and records the cause.
 */
#include "engine/net/tcp_transport.hpp"

#include <array>
#include <chrono>

#include <asio.hpp>

namespace engine::net {
namespace {
constexpr std::chrono::milliseconds kDrainLimit{500};
using asio::ip::tcp;

class TcpTransport final : public Transport {
public:
    TcpTransport(const std::string& host, uint16_t port, double timeoutSeconds)
        : start_(std::chrono::steady_clock::now()) {
        // Nothing is resolved or connected until Poll runs the context; this only queues the first
        // step.
        resolver_.async_resolve(
            host, std::to_string(port),
            [this](const asio::error_code& ec, tcp::resolver::results_type results) {
                if (ec) return Fail(DisconnectCause::ConnectFailed);
                asio::async_connect(
                    socket_, results,
                    [this](const asio::error_code& e, const tcp::endpoint&) { OnConnected(e); });
            });
        // One timer covers resolving and connecting together: 8.0 seconds becomes 8000 ms for
        // both.
        timer_.expires_after(
            std::chrono::milliseconds(static_cast<int64_t>(timeoutSeconds * 1000)));
        timer_.async_wait([this](const asio::error_code& ec) {
            // Cancelling the timer arrives here as an error. The state check covers an expiry
            // already queued when the connection opened.
            if (!ec && state_ == LinkState::Connecting) Fail(DisconnectCause::ConnectFailed);
        });
    }

    ~TcpTransport() override {
        Drain();
        Shut();
    }

    // While still connecting, frames pile up in pending_ and OnConnected flushes them; once
    // closed, the payload is dropped.
    void Send(Bytes payload, bool /*reliable*/) override {
        if (state_ == LinkState::Closed) return;
        AppendFrame(pending_, payload);
        StartWrite();
    }

    void Poll(std::vector<Bytes>& received) override {
        io_.poll();
        // A context that runs out of work stops, and later polls would return at once without this
        // restart.
        io_.restart();
        Bytes frame;
        // Frames completed before a failure or close are still handed over.
        while (reader_.Next(frame))
            received.push_back(std::move(frame));
        if (reader_.Failed()) Fail(DisconnectCause::ProtocolError);
    }

    LinkState State() const override { return state_; }
    DisconnectCause Cause() const override { return cause_; }
    void Close() override {
        Drain();
        Fail(DisconnectCause::ClientDisconnect);
    }

    double Now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    void OnConnected(const asio::error_code& ec) {
        if (state_ == LinkState::Closed) return;
        if (ec) return Fail(DisconnectCause::ConnectFailed);
        state_ = LinkState::Open;
        timer_.cancel();
        asio::error_code ignored;
        socket_.set_option(tcp::no_delay(true), ignored);
        StartRead();
        StartWrite();
    }

    void StartRead() {
        socket_.async_read_some(asio::buffer(readBuffer_),
                                [this](const asio::error_code& ec, size_t n) {
                                    if (ec) return Fail(DisconnectCause::ServerClosed);
                                    reader_.Feed(std::span<const uint8_t>(readBuffer_.data(), n));
                                    if (!reader_.Failed()) StartRead();
                                });
    }

    void StartWrite() {
        if (state_ != LinkState::Open || writing_ || pending_.empty()) return;
        writing_ = true;
        // Asio needs the buffer unchanged until the write completes, so Send appends to the other
        // one. Three payloads sent during a write leave together in the next.
        inFlight_.swap(pending_);
        asio::async_write(socket_, asio::buffer(inFlight_),
                          [this](const asio::error_code& ec, size_t) {
                              writing_ = false;
                              inFlight_.clear();
                              if (ec) return Fail(DisconnectCause::ServerClosed);
                              StartWrite();
                          });
    }

    // What was sent before a close still goes out (a client that quits right after a
    // match's last call must not take the call with it), for a short while at most.
    void Drain() {
        if (state_ != LinkState::Open) return;
        auto deadline = std::chrono::steady_clock::now() + kDrainLimit;
        StartWrite();
        // Poll may not have run since the context last stopped, so it is restarted before waiting
        // on it.
        io_.restart();
        while (state_ == LinkState::Open && (writing_ || !pending_.empty()) &&
               std::chrono::steady_clock::now() < deadline)
            io_.run_one_for(std::chrono::milliseconds(10));
    }

    void Fail(DisconnectCause cause) {
        // The first cause wins: closing the socket aborts the pending read, whose handler then
        // calls Fail with ServerClosed and must not replace ClientDisconnect.
        if (state_ == LinkState::Closed) return;
        state_ = LinkState::Closed;
        cause_ = cause;
        Shut();
    }

    void Shut() {
        asio::error_code ignored;
        timer_.cancel();
        resolver_.cancel();
        socket_.close(ignored);
    }

    // The io context is declared first so that it outlives the objects using it.
    asio::io_context io_;
    tcp::resolver resolver_{io_};
    tcp::socket socket_{io_};
    asio::steady_timer timer_{io_};
    std::chrono::steady_clock::time_point start_;
    std::array<uint8_t, 64 * 1024> readBuffer_{};
    FrameReader reader_;
    Bytes pending_, inFlight_;
    bool writing_ = false;
    LinkState state_ = LinkState::Connecting;
    DisconnectCause cause_ = DisconnectCause::None;
};
}  // namespace

std::unique_ptr<Transport> ConnectTcp(const std::string& host, uint16_t port,
                                      double timeoutSeconds) {
    return std::make_unique<TcpTransport>(host, port, timeoutSeconds);
}

}  // namespace engine::net
