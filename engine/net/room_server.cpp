#include "engine/net/room_server.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <unordered_map>

#include <asio.hpp>

#include "engine/net/accept_backoff.hpp"

namespace engine::net {
namespace {
using asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

std::chrono::milliseconds Millis(double seconds) {
    return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
}
}  // namespace

const char* CutoffName(Cutoff cutoff) {
    switch (cutoff) {
        case Cutoff::Framing:
            return "framing";
        case Cutoff::HelloTimeout:
            return "no hello";
        case Cutoff::IdleTimeout:
            return "idle";
        case Cutoff::Backlog:
            return "backlog";
        case Cutoff::MemoryBudget:
            return "memory budget";
        case Cutoff::kCount:
            break;
    }
    return "?";
}

struct RoomServer::Impl {
    class Connection;

    explicit Impl(RoomServerOptions o) : options(std::move(o)), hub(MakeHubOptions(options)) {
        // Room for a few whole frames, so that one message never outgrows the budget alone.
        options.memoryBudgetBytes = std::max(options.memoryBudgetBytes, 4 * kMaxFrameBytes);
    }

    static HubOptions MakeHubOptions(const RoomServerOptions& o) {
        HubOptions h;
        h.maxUsers = o.maxUsers;
        h.maxRooms = o.maxRooms;
        h.maxPlayersPerRoom = o.maxPlayersPerRoom;
        h.maxCachedBytes = o.maxCachedBytes;
        return h;
    }

    void Accept();
    void RetryAccept(const asio::error_code& ec);
    void Remove(PeerId id);
    void Sweep();
    // Makes room for `bytes` more unsent bytes within the budget by cutting off the
    // biggest backlogs; false when `asking` itself had to go.
    bool Reserve(Connection& asking, size_t bytes);
    void Cut(Connection& connection, Cutoff why);

    RoomServerOptions options;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer acceptRetry{io};
    asio::steady_timer sweep{io};
    asio::signal_set signals{io};
    AcceptBackoff acceptBackoff{"roomserver"};
    Hub hub;
    std::unordered_map<PeerId, std::shared_ptr<Connection>> connections;
    // One read buffer for all: connections wait for readability without one of their own.
    std::array<uint8_t, 64 * 1024> readBuffer{};
    std::atomic<size_t> unsent{0};
    std::array<std::atomic<uint64_t>, static_cast<size_t>(Cutoff::kCount)> cutoffs{};
    bool stopping = false;
};

class RoomServer::Impl::Connection final : public HubPeer,
                                           public std::enable_shared_from_this<Connection> {
public:
    Connection(Impl& server, tcp::socket socket)
        : server_(server), socket_(std::move(socket)), lastHeard_(SteadyClock::now()) {
        opened_ = lastHeard_;
    }

    void Start() {
        id_ = server_.hub.Connect(*this);
        asio::error_code ignored;
        socket_.set_option(tcp::no_delay(true), ignored);
        socket_.non_blocking(true, ignored);
        Read();
    }
    PeerId Id() const { return id_; }
    bool Closed() const { return closed_; }
    size_t Unsent() const { return pending_.size() + inFlight_.size(); }
    SteadyClock::time_point Opened() const { return opened_; }
    SteadyClock::time_point LastHeard() const { return lastHeard_; }

    void Deliver(const Bytes& payload, bool reliable) override {
        if (closed_) return;
        size_t bytes = payload.size() + kFrameHeaderBytes;
        bool overBacklog = LiveUnsent() + bytes > server_.options.maxBacklogBytes;
        bool overBudget = server_.unsent + bytes > server_.options.memoryBudgetBytes;
        // A reader this far behind loses state first; a reliable message it cannot
        // take ends the connection, as it would miss it otherwise.
        if ((overBacklog || overBudget) && !reliable) return;
        if (overBacklog) return server_.Cut(*this, Cutoff::Backlog);
        if (overBudget && !server_.Reserve(*this, bytes)) return;
        Append(payload);
    }

    void DeliverCatchUp(const Bytes& payload) override {
        if (closed_) return;
        size_t bytes = payload.size() + kFrameHeaderBytes;
        if (server_.unsent + bytes > server_.options.memoryBudgetBytes &&
            !server_.Reserve(*this, bytes))
            return;
        pendingCatchUp_ += bytes;
        Append(payload);
    }

    void CloseAfterSending() override {
        closeAfterSending_ = true;
        if (!writing_ && pending_.empty()) Shutdown();
    }

    void Shutdown() {
        if (closed_) return;
        closed_ = true;
        asio::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
        Bytes().swap(pending_);  // what is in flight goes when its aborted write ends
        pendingCatchUp_ = 0;
        Account();
        // The hub forgets the peer outside of its own call that got us here.
        asio::post(server_.io, [self = shared_from_this()] { self->server_.Remove(self->id_); });
    }

private:
    size_t LiveUnsent() const { return Unsent() - pendingCatchUp_ - inFlightCatchUp_; }

    // Keeps the server's total of unsent bytes in step with this connection's. A
    // closed connection counts nothing: what it still holds is freed within the loop.
    void Account() {
        size_t now = closed_ ? 0 : Unsent();
        server_.unsent += now;
        server_.unsent -= counted_;
        counted_ = now;
    }

    void Append(const Bytes& payload) {
        AppendFrame(pending_, payload);
        Account();
        Write();
    }

    void Read() {
        socket_.async_wait(tcp::socket::wait_read,
                           [self = shared_from_this()](const asio::error_code& ec) {
                               if (ec) return self->Shutdown();
                               self->OnReadable();
                           });
    }

    void OnReadable() {
        asio::error_code ec;
        size_t n = socket_.read_some(asio::buffer(server_.readBuffer), ec);
        if (ec == asio::error::would_block) return Read();
        if (ec) return Shutdown();
        reader_.Feed(std::span<const uint8_t>(server_.readBuffer.data(), n));
        Bytes frame;
        while (!closed_ && reader_.Next(frame)) {
            lastHeard_ = SteadyClock::now();
            server_.hub.Receive(id_, frame);
        }
        if (reader_.Failed()) return server_.Cut(*this, Cutoff::Framing);
        if (!closed_) Read();
    }

    void Write() {
        if (closed_ || writing_ || pending_.empty()) return;
        writing_ = true;
        inFlight_.swap(pending_);
        inFlightCatchUp_ = pendingCatchUp_;
        pendingCatchUp_ = 0;
        asio::async_write(socket_, asio::buffer(inFlight_),
                          [self = shared_from_this()](const asio::error_code& ec, size_t) {
                              self->OnWritten(ec);
                          });
    }

    void OnWritten(const asio::error_code& ec) {
        writing_ = false;
        Bytes().swap(inFlight_);
        inFlightCatchUp_ = 0;
        Account();
        if (ec) return Shutdown();
        if (!pending_.empty()) return Write();
        if (closeAfterSending_) Shutdown();
    }

    Impl& server_;
    tcp::socket socket_;
    PeerId id_ = 0;
    FrameReader reader_;
    Bytes pending_, inFlight_;
    size_t pendingCatchUp_ = 0, inFlightCatchUp_ = 0;
    size_t counted_ = 0;  // this connection's share of the server's unsent total
    SteadyClock::time_point opened_, lastHeard_;
    bool writing_ = false;
    bool closeAfterSending_ = false;
    bool closed_ = false;
};

void RoomServer::Impl::Accept() {
    acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
        if (stopping || !acceptor.is_open()) return;
        if (ec) return RetryAccept(ec);
        auto c = std::make_shared<Connection>(*this, std::move(socket));
        c->Start();
        connections.emplace(c->Id(), c);
        Accept();
    });
}

void RoomServer::Impl::RetryAccept(const asio::error_code& ec) {
    acceptRetry.expires_after(acceptBackoff.Failed(ec.message()));
    acceptRetry.async_wait([this](const asio::error_code& e) {
        if (!e && !stopping) Accept();
    });
}

void RoomServer::Impl::Remove(PeerId id) {
    auto it = connections.find(id);
    if (it == connections.end()) return;
    auto keep = it->second;  // alive until the hub has let go of it
    connections.erase(it);
    hub.Disconnect(id);
}

void RoomServer::Impl::Cut(Connection& connection, Cutoff why) {
    if (connection.Closed()) return;
    ++cutoffs[static_cast<size_t>(why)];
    connection.Shutdown();
}

bool RoomServer::Impl::Reserve(Connection& asking, size_t bytes) {
    // The reader furthest behind is the one that filled the budget; readers that keep
    // up hold next to nothing and are never the biggest while it is there.
    while (unsent + bytes > options.memoryBudgetBytes) {
        Connection* biggest = &asking;
        for (auto& [id, c] : connections)
            if (!c->Closed() && c->Unsent() > biggest->Unsent()) biggest = c.get();
        Cut(*biggest, Cutoff::MemoryBudget);
        if (biggest == &asking) return false;
    }
    return true;
}

void RoomServer::Impl::Sweep() {
    auto now = SteadyClock::now();
    for (auto& [id, c] : connections) {
        if (c->Closed()) continue;
        if (!hub.SaidHello(id) && now - c->Opened() > Millis(options.helloTimeout))
            Cut(*c, Cutoff::HelloTimeout);
        else if (now - c->LastHeard() > Millis(options.idleTimeout))
            Cut(*c, Cutoff::IdleTimeout);
    }
    // A tenth of the shorter limit, so a connection overstays it by little.
    double every = std::clamp(std::min(options.helloTimeout, options.idleTimeout) / 10, 0.01, 1.0);
    sweep.expires_after(Millis(every));
    sweep.async_wait([this](const asio::error_code& ec) {
        if (!ec && !stopping) Sweep();
    });
}

RoomServer::RoomServer(RoomServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

RoomServer::~RoomServer() = default;

bool RoomServer::Start(std::string& error) {
    asio::error_code ec;
    auto address = asio::ip::make_address(impl_->options.address, ec);
    if (ec) {
        error = "bad address " + impl_->options.address + ": " + ec.message();
        return false;
    }
    tcp::endpoint endpoint(address, impl_->options.port);
    impl_->acceptor.open(endpoint.protocol(), ec);
    if (!ec) impl_->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) impl_->acceptor.bind(endpoint, ec);
    if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + impl_->options.address + ":" +
                std::to_string(impl_->options.port) + ": " + ec.message();
        return false;
    }
    impl_->Accept();
    impl_->Sweep();
    return true;
}

uint16_t RoomServer::Port() const {
    asio::error_code ec;
    auto endpoint = impl_->acceptor.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

void RoomServer::StopOnSignals() {
    impl_->signals.add(SIGINT);
    impl_->signals.add(SIGTERM);
    impl_->signals.async_wait([this](const asio::error_code& ec, int) {
        if (!ec) Stop();
    });
}

void RoomServer::Run() {
    impl_->io.run();
    // Whatever the reason Run ended, no connection outlives it.
    for (auto& [id, c] : impl_->connections)
        c->Shutdown();
    impl_->io.restart();
    impl_->io.poll();
    impl_->connections.clear();
}

void RoomServer::Stop() {
    asio::post(impl_->io, [impl = impl_.get()] {
        impl->stopping = true;
        asio::error_code ignored;
        impl->acceptor.close(ignored);
        impl->acceptRetry.cancel();
        impl->sweep.cancel();
        impl->signals.cancel(ignored);
        auto connections = impl->connections;
        for (auto& [id, c] : connections)
            c->Shutdown();
        impl->io.stop();
    });
}

const HubStats& RoomServer::Stats() const {
    return impl_->hub.Stats();
}

RoomServerStats RoomServer::ServerStats() const {
    RoomServerStats s;
    for (size_t i = 0; i < s.cutoffs.size(); ++i)
        s.cutoffs[i] = impl_->cutoffs[i];
    s.acceptFailures = impl_->acceptBackoff.Failures();
    return s;
}

size_t RoomServer::UnsentBytes() const {
    return impl_->unsent;
}

}  // namespace engine::net
