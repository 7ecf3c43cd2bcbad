/*
 * Carries messages between TCP connections and the request handlers. Bytes read by a Connection
 * pass through its request stream, and each event that comes out goes to the server, which
 * consults the handlers under one lock, resolves the outcome to target connections, then releases
 * the lock and encodes and sends in Carry. Sessions and the maps of connections and signed-in
 * users belong to that lock. Sockets, queues and timers belong to the strand of their connection,
 * so other connections reach them only by posting. Close ends a connection and has the server take
 * it out of the maps.
 */
#include "tools/gameserver/game_server.hpp"

#include <array>
#include <chrono>
#include <deque>

#include "engine/core/log.hpp"

namespace gameserver {
using nlohmann::json;
using nlohmann::ordered_json;

// One client connection on its own strand: reads into the request stream, writes
// queued messages one after another, and ends once (Close), telling the server.
// Other connections reach it only through Post and PostClose.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(GameServer& server, asio::ip::tcp::socket socket, uint64_t id,
               RequestStream::Limits limits)
        : server_(server),
          socket_(std::move(socket)),
          quiet_(socket_.get_executor()),
          stream_(limits),
          opened_(std::chrono::steady_clock::now()) {
        session.connectionId = id;
        asio::error_code ec;
        auto remote = socket_.remote_endpoint(ec);
        peer = ec ? std::string("?")
                  : remote.address().to_string() + ":" + std::to_string(remote.port());
        // Replies are small and awaited one by one: never hold them back.
        socket_.set_option(asio::ip::tcp::no_delay(true), ec);
    }

    // Kept apart from the constructor because shared_from_this needs an owning shared_ptr, which
    // exists only once construction is over.
    void Start() {
        asio::post(socket_.get_executor(), [self = shared_from_this()] { self->Read(); });
    }
    // From any thread: queue bytes / end the connection on its own strand.
    void Post(std::string bytes) {
        asio::post(socket_.get_executor(),
                   [self = shared_from_this(), bytes = std::move(bytes)]() mutable {
                       self->Send(std::move(bytes));
                   });
    }
    void PostClose(std::string reason) {
        asio::post(socket_.get_executor(),
                   [self = shared_from_this(), reason = std::move(reason)]() mutable {
                       self->Close(std::move(reason));
                   });
    }

    // The rest runs on the connection's strand.
    void Send(std::string bytes) {
        if (closed_) return;
        if (server_.options_.replyDelay.count() > 0) return SendLater(std::move(bytes));
        Queue(std::move(bytes));
    }

    // Equal delays expire in the order they were set, so messages keep their order.
    void SendLater(std::string bytes) {
        auto timer = std::make_shared<asio::steady_timer>(socket_.get_executor());
        timer->expires_after(server_.options_.replyDelay);
        timer->async_wait([self = shared_from_this(), timer,
                           bytes = std::move(bytes)](asio::error_code ec) mutable {
            if (!ec && !self->closed_) self->Queue(std::move(bytes));
        });
    }

    void Queue(std::string bytes) {
        // Counts the bytes not yet fully written, the message in flight included. A client that
        // does not read its replies makes this grow until the limit closes the connection, instead
        // of using up the server's memory.
        queued_ += bytes.size();
        queue_.push_back(std::move(bytes));
        if (queued_ > server_.options_.maxQueuedOutput)
            return Close("it does not read its replies");
        // Only one async_write may run on the socket at a time, since each can take several
        // partial writes that would otherwise interleave. A running one picks up this message when
        // it completes.
        if (!writing_) Write();
    }

    // Ends the connection once; later calls do nothing.
    void Close(std::string reason) {
        if (closed_) return;
        // Set before the rest, so that the read, write and timer callbacks that closing aborts
        // find it and leave. OnClosed also leads back to Send through Carry, and Send then does
        // nothing.
        closed_ = true;
        closeReason_ = std::move(reason);
        asio::error_code ignored;
        socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
        quiet_.cancel();
        server_.OnClosed(*this);
    }

    std::string Summary(const std::string& who) const {
        auto seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - opened_).count();
        return fmt::format("{} from {} closed after {:.1f} s, {} messages: {}", who, peer, seconds,
                           messages_, closeReason_);
    }

    Session session;  // guarded by the server's lock
    std::string peer;

private:
    void Read() {
        socket_.async_read_some(
            asio::buffer(buffer_),
            [self = shared_from_this()](asio::error_code ec, size_t n) { self->OnRead(ec, n); });
    }

    void OnRead(asio::error_code ec, size_t n) {
        if (closed_) return;
        if (ec) return Close(ec == asio::error::eof ? "closed by the client" : ec.message());
        std::vector<RequestStream::Event> events;
        auto status = stream_.Append(std::span<const uint8_t>(buffer_.data(), n), events);
        Handle(events);
        if (status == RequestStream::Status::Broken)
            return Close("unreadable stream: " + stream_.BrokenReason());
        ArmQuietTimer();
        Read();
    }

    void Handle(const std::vector<RequestStream::Event>& events) {
        for (const auto& event : events) {
            // Handling one event can close the connection, for example when its reply overflows
            // the output queue; the remaining events are then dropped.
            if (closed_) return;
            ++messages_;
            if (event.kind == RequestStream::Event::Kind::Text)
                server_.OnMessage(*this, event.text);
            else if (event.kind == RequestStream::Event::Kind::Skipped)
                server_.OnSkipped(*this, event.problem);
            else
                server_.OnUpload(*this, event);
        }
    }

    // An upload without a picture's structure ends when the client falls silent.
    void ArmQuietTimer() {
        auto timeout = stream_.QuietTimeout();
        // Cancelling a timer cannot recall a callback that is already queued as a success, so each
        // arming gets a number. If data arrives just as timer 4 expires, arming again makes the
        // number 5, and the queued callback, still carrying 4, returns without ending the upload.
        uint64_t generation = ++quietGeneration_;
        if (!timeout) return void(quiet_.cancel());
        quiet_.expires_after(*timeout);
        quiet_.async_wait([self = shared_from_this(), generation](asio::error_code ec) {
            if (ec || self->closed_ || generation != self->quietGeneration_) return;
            std::vector<RequestStream::Event> events;
            self->stream_.OnQuiet(events);
            self->Handle(events);
            if (!self->closed_) self->ArmQuietTimer();
        });
    }

    void Write() {
        writing_ = true;
        // The buffer only points at the front string, which must stay in place until the callback
        // pops it. A deque allows that: pushing at the back leaves references to its other
        // elements valid.
        asio::async_write(socket_, asio::buffer(queue_.front()),
                          [self = shared_from_this()](asio::error_code ec, size_t) {
                              self->writing_ = false;
                              if (self->closed_) return;
                              if (ec) return self->Close("write failed: " + ec.message());
                              self->queued_ -= self->queue_.front().size();
                              self->queue_.pop_front();
                              if (!self->queue_.empty()) self->Write();
                          });
    }

    GameServer& server_;
    asio::ip::tcp::socket socket_;
    asio::steady_timer quiet_;
    uint64_t quietGeneration_ = 0;
    std::array<uint8_t, game::wire::kReadSize> buffer_{};
    RequestStream stream_;
    std::deque<std::string> queue_;
    size_t queued_ = 0;
    bool writing_ = false;
    bool closed_ = false;
    uint64_t messages_ = 0;
    std::string closeReason_;
    std::chrono::steady_clock::time_point opened_;
};

GameServer::GameServer(asio::io_context& io, RequestHandlers& handlers,
                       const game::wire::Base64Codec& codec, Options options)
    : io_(io),
      acceptorStrand_(asio::make_strand(io)),
      acceptor_(acceptorStrand_),
      acceptRetry_(acceptorStrand_),
      handlers_(handlers),
      codec_(codec),
      options_(std::move(options)) {}

GameServer::~GameServer() = default;

bool GameServer::Start() {
    asio::error_code ec;
    auto address = asio::ip::make_address(options_.address, ec);
    if (ec) {
        engine::Log::Error("gameserver: {} is not an address", options_.address);
        return false;
    }
    asio::ip::tcp::endpoint endpoint(address, static_cast<uint16_t>(options_.port));
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        engine::Log::Error("gameserver: cannot listen on {}:{}: {}", options_.address,
                           options_.port, ec.message());
        return false;
    }
    // Asked back from the socket, since port 0 in the options makes the system choose a free one.
    port_ = acceptor_.local_endpoint().port();
    asio::post(acceptorStrand_, [this] { Accept(); });
    return true;
}

void GameServer::Stop() {
    // The acceptor, its retry timer and stopping_ are touched on the acceptor's strand, so closing
    // cannot run in the middle of an accept callback.
    asio::post(acceptorStrand_, [this] {
        stopping_ = true;
        asio::error_code ignored;
        acceptor_.close(ignored);
        acceptRetry_.cancel();
    });
    Lock lock(mutex_);
    // Posted and not called directly, because Close leads to OnClosed, which takes this lock and
    // erases from the map being walked here.
    for (auto& [id, connection] : connections_)
        connection->PostClose("the server stops");
}

void GameServer::Accept() {
    // The new socket is tied to a fresh strand, so the handlers of one connection run one at a
    // time while different connections may run in parallel. This callback itself stays on the
    // acceptor's strand.
    acceptor_.async_accept(
        asio::make_strand(io_), [this](asio::error_code ec, asio::ip::tcp::socket socket) {
            if (stopping_) return;
            if (ec) return RetryAccept(ec);
            std::shared_ptr<Connection> connection;
            {
                Lock lock(mutex_);
                connection = std::make_shared<Connection>(*this, std::move(socket),
                                                          ++nextConnectionId_, options_.limits);
                // Registered before Start, so that the connection is already in the map when its
                // first message signs a player in or when it closes early.
                connections_[connection->session.connectionId] = connection;
            }
            ++stats_.connections;
            connection->Start();
            Accept();
        });
}

// An accept that failed is likely to fail again at once, for instance while file descriptors are
// used up. The wait given by the backoff keeps the loop from spinning.
void GameServer::RetryAccept(const asio::error_code& ec) {
    acceptRetry_.expires_after(acceptBackoff_.Failed(ec.message()));
    acceptRetry_.async_wait([this](const asio::error_code& e) {
        if (!e && !stopping_) Accept();
    });
}

std::string GameServer::Encode(const ordered_json& message) const {
    return game::wire::EncodeServerMessage(
        codec_, message.dump(-1, ' ', false, json::error_handler_t::replace));
}

std::string GameServer::Encode(const Outgoing& out) const {
    if (auto* message = std::get_if<ordered_json>(&out)) return Encode(*message);
    const auto& file = std::get<FileReply>(out);
    if (!file.bytes) return game::wire::BuildNoFileDownload();
    auto bytes = game::wire::BuildFileDownload(file.ownerId, file.filePath, *file.bytes);
    return std::string(bytes.begin(), bytes.end());
}

void GameServer::OnMessage(Connection& from, const std::string& encoded) {
    ++stats_.messages;
    auto text = codec_.Decode(encoded);
    // With exceptions off, parse marks bad input as discarded, and a failed decode is given the
    // same mark, so one check covers both; text still tells them apart for the log. Both steps run
    // before the lock is taken, so a large message does not hold up other connections.
    json message = text ? json::parse(*text, nullptr, false) : json(json::value_t::discarded);
    Delivery delivery;
    {
        Lock lock(mutex_);
        if (message.is_discarded()) {
            delivery.problem =
                Describe(from, lock) +
                (text ? ": a message that is not JSON" : ": a message that is not encoded text");
            delivery.toSender.push_back(ordered_json{{"error", "BAD REQUEST"}});
        } else {
            delivery = Resolve(from, handlers_.OnMessage(from.session, message), lock);
        }
    }
    Carry(from, std::move(delivery));
}

void GameServer::OnSkipped(Connection& from, const std::string& problem) {
    ++stats_.messages;
    Delivery delivery;
    {
        Lock lock(mutex_);
        delivery.problem = Describe(from, lock) + ": " + problem;
    }
    delivery.toSender.push_back(ordered_json{{"error", "BAD REQUEST"}});
    Carry(from, std::move(delivery));
}

void GameServer::OnUpload(Connection& from, const RequestStream::Event& event) {
    ++stats_.uploads;
    Delivery delivery;
    {
        Lock lock(mutex_);
        Outcome outcome =
            event.kind == RequestStream::Event::Kind::Upload
                ? handlers_.OnUpload(from.session, event.filePath, event.file)
                : handlers_.OnUploadFailed(from.session, event.filePath, event.problem);
        delivery = Resolve(from, std::move(outcome), lock);
    }
    Carry(from, std::move(delivery));
}

// Turns user ids into connections while the lock is held, as the Lock parameter makes the caller
// show. The shared_ptr in the result keeps a target alive until Carry has posted to it, even if it
// closes in between.
GameServer::Delivery GameServer::Resolve(Connection& from, Outcome outcome, const Lock& held) {
    Delivery delivery;
    if (!outcome.problem.empty()) delivery.problem = Describe(from, held) + ": " + outcome.problem;
    // Comes before the pushes are looked up, so a push to the player who just signed in goes to
    // this connection and not to the older one.
    if (outcome.signedInAs) Bind(from, *outcome.signedInAs, delivery, held);
    delivery.toSender = std::move(outcome.toSender);
    for (auto& push : outcome.pushes) {
        auto target = connectionOfUser_.find(push.userId);
        if (target == connectionOfUser_.end()) {
            ++stats_.pushesDropped;
            continue;
        }
        delivery.pushes.emplace_back(connections_.at(target->second), std::move(push.message));
    }
    return delivery;
}

// Must run on the strand of `from`, whose replies go straight to Send; the other connections live
// on their own strands and get Post. Call it after releasing the lock, as a Send that overflows
// the queue closes the connection, and OnClosed takes the lock.
void GameServer::Carry(Connection& from, Delivery delivery) {
    if (!delivery.problem.empty()) {
        ++stats_.problems;
        engine::Log::Warn("{}", delivery.problem);
    }
    if (delivery.replaced)
        delivery.replaced->PostClose("the player signed in on another connection");
    // Encoding happens here, outside the lock.
    for (const auto& out : delivery.toSender)
        from.Send(Encode(out));
    for (const auto& [target, message] : delivery.pushes)
        target->Post(Encode(message));
}

// try_emplace leaves an existing entry alone and returns it, so one lookup separates a first
// sign-in, a repeat on the same connection and a takeover. If player 7 is on connection 3 and
// signs in on connection 5, the entry becomes 5, connection 3 loses its user id, and it is handed
// back in delivery.replaced.
void GameServer::Bind(Connection& connection, int64_t userId, Delivery& delivery, const Lock&) {
    auto [it, inserted] = connectionOfUser_.try_emplace(userId, connection.session.connectionId);
    if (inserted || it->second == connection.session.connectionId) return;
    // The player signed in again elsewhere: the older connection is closed without
    // taking the player offline.
    auto older = connections_.find(it->second);
    it->second = connection.session.connectionId;
    if (older == connections_.end()) return;
    // Without a user id the older connection skips the disconnect handling in OnClosed. The
    // closing itself is left to Carry, once the lock is released.
    older->second->session.userId.reset();
    delivery.replaced = older->second;
}

void GameServer::OnClosed(Connection& connection) {
    Delivery delivery;
    std::string summary;
    std::shared_ptr<Connection> keep;  // alive until we return
    {
        Lock lock(mutex_);
        summary = connection.Summary(Describe(connection, lock));
        auto self = connections_.find(connection.session.connectionId);
        if (self != connections_.end()) keep = self->second;
        if (connection.session.userId) {
            auto it = connectionOfUser_.find(*connection.session.userId);
            // Only the connection the player is bound to now may take the player offline; an entry
            // that already points at a newer connection stays.
            if (it != connectionOfUser_.end() && it->second == connection.session.connectionId) {
                // Erased before the outcome is resolved, so a push to this same player counts as
                // dropped instead of going to the connection that is closing.
                connectionOfUser_.erase(it);
                delivery = Resolve(connection, handlers_.OnDisconnected(connection.session), lock);
            }
        }
        connections_.erase(connection.session.connectionId);
    }
    engine::Log::Info("{}", summary);
    Carry(connection, std::move(delivery));
}

std::string GameServer::Describe(const Connection& connection, const Lock&) const {
    return fmt::format("connection #{} ({})", connection.session.connectionId,
                       connection.session.userId
                           ? "player " + std::to_string(*connection.session.userId)
                           : std::string("not signed in"));
}

}  // namespace gameserver
