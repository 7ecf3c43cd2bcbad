#include "engine/net/room_server.hpp"

#include <array>
#include <unordered_map>

#include <asio.hpp>

namespace engine::net {
namespace {
using asio::ip::tcp;
}  // namespace

struct RoomServer::Impl {
    class Connection;

    explicit Impl(RoomServerOptions o) : options(std::move(o)), hub(MakeHubOptions(options)) {}

    static HubOptions MakeHubOptions(const RoomServerOptions& o) {
        HubOptions h;
        h.maxUsers = o.maxUsers;
        return h;
    }

    void Accept();
    void Remove(PeerId id);

    RoomServerOptions options;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::signal_set signals{io};
    Hub hub;
    std::unordered_map<PeerId, std::shared_ptr<Connection>> connections;
    uint64_t framingErrors = 0;
    bool stopping = false;
};

class RoomServer::Impl::Connection final : public HubPeer,
                                           public std::enable_shared_from_this<Connection> {
public:
    Connection(Impl& server, tcp::socket socket) : server_(server), socket_(std::move(socket)) {}

    void Start() {
        id_ = server_.hub.Connect(*this);
        asio::error_code ignored;
        socket_.set_option(tcp::no_delay(true), ignored);
        Read();
    }
    PeerId Id() const { return id_; }

    void Deliver(const Bytes& payload, bool reliable) override {
        if (closed_) return;
        if (pending_.size() + inFlight_.size() > server_.options.maxBacklogBytes) {
            // A reader this far behind loses state first; a reliable message it cannot
            // take ends the connection, as it would miss it otherwise.
            if (!reliable) return;
            return Shutdown();
        }
        AppendFrame(pending_, payload);
        Write();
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
        // The hub forgets the peer outside of its own call that got us here.
        asio::post(server_.io, [self = shared_from_this()] { self->server_.Remove(self->id_); });
    }

private:
    void Read() {
        socket_.async_read_some(asio::buffer(buffer_),
                                [self = shared_from_this()](const asio::error_code& ec, size_t n) {
                                    if (ec) return self->Shutdown();
                                    self->OnBytes(n);
                                });
    }

    void OnBytes(size_t n) {
        reader_.Feed(std::span<const uint8_t>(buffer_.data(), n));
        Bytes frame;
        while (!closed_ && reader_.Next(frame))
            server_.hub.Receive(id_, frame);
        if (reader_.Failed()) {
            ++server_.framingErrors;
            return Shutdown();
        }
        if (!closed_) Read();
    }

    void Write() {
        if (closed_ || writing_ || pending_.empty()) return;
        writing_ = true;
        inFlight_.swap(pending_);
        asio::async_write(socket_, asio::buffer(inFlight_),
                          [self = shared_from_this()](const asio::error_code& ec, size_t) {
                              self->writing_ = false;
                              self->inFlight_.clear();
                              if (ec) return self->Shutdown();
                              if (!self->pending_.empty()) return self->Write();
                              if (self->closeAfterSending_) self->Shutdown();
                          });
    }

    Impl& server_;
    tcp::socket socket_;
    PeerId id_ = 0;
    std::array<uint8_t, 64 * 1024> buffer_{};
    FrameReader reader_;
    Bytes pending_, inFlight_;
    bool writing_ = false;
    bool closeAfterSending_ = false;
    bool closed_ = false;
};

void RoomServer::Impl::Accept() {
    acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
        if (stopping) return;
        if (!ec) {
            auto c = std::make_shared<Connection>(*this, std::move(socket));
            c->Start();
            connections.emplace(c->Id(), c);
        }
        if (acceptor.is_open()) Accept();
    });
}

void RoomServer::Impl::Remove(PeerId id) {
    auto it = connections.find(id);
    if (it == connections.end()) return;
    auto keep = it->second;  // alive until the hub has let go of it
    connections.erase(it);
    hub.Disconnect(id);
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
uint64_t RoomServer::FramingErrors() const {
    return impl_->framingErrors;
}

}  // namespace engine::net
