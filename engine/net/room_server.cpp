#include "engine/net/room_server.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <asio.hpp>

#include "engine/net/accept_backoff.hpp"

namespace engine::net {
namespace {
using asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

std::chrono::milliseconds Millis(double seconds) {
    return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
}

// A write buffer this large is freed once sent rather than kept for the next burst.
constexpr size_t kKeptBufferBytes = 64 * 1024;

size_t ThreadCount(int asked) {
    if (asked > 0) return static_cast<size_t>(asked);
    return std::max(1u, std::thread::hardware_concurrency());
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
    // One I/O thread: its own io_context runs the sockets of the connections given to it.
    struct Worker {
        // Connections the hub handed something while this thread held the hub's lock:
        // their flushes are posted once it is let go, so the lock is held for routing only.
        std::vector<std::shared_ptr<Connection>> flushes;
        asio::io_context io{1};
        asio::executor_work_guard<asio::io_context::executor_type> keepRunning =
            asio::make_work_guard(io);
        // One read buffer for the thread: connections wait for readability without their own.
        std::array<uint8_t, 64 * 1024> readBuffer{};
        std::thread thread;
    };
    // Set while this thread routes messages through the hub (see Worker::flushes).
    static thread_local std::vector<std::shared_ptr<Connection>>* deferredFlushes;
    // The worker whose io_context this thread is running.
    static thread_local Worker* runningWorker;

    explicit Impl(RoomServerOptions o)
        : options(std::move(o)),
          workers(MakeWorkers(options.threads)),
          hub(MakeHubOptions(options)) {
        // Room for a few whole frames, so that one message never outgrows the budget alone.
        options.memoryBudgetBytes = std::max(options.memoryBudgetBytes, 4 * kMaxFrameBytes);
    }

    static std::vector<std::unique_ptr<Worker>> MakeWorkers(int threads) {
        std::vector<std::unique_ptr<Worker>> made;
        for (size_t i = 0; i < ThreadCount(threads); ++i)
            made.push_back(std::make_unique<Worker>());
        return made;
    }

    static HubOptions MakeHubOptions(const RoomServerOptions& o) {
        HubOptions h;
        h.maxUsers = o.maxUsers;
        h.maxRooms = o.maxRooms;
        h.maxPlayersPerRoom = o.maxPlayersPerRoom;
        h.maxCachedBytes = o.maxCachedBytes;
        return h;
    }

    asio::io_context& MainIo() { return workers.front()->io; }
    Worker& NextWorker() { return *workers[nextWorker++ % workers.size()]; }
    // Where a room's members sit: relayed messages then stay on one thread.
    Worker& WorkerFor(const std::string& room) {
        return *workers[std::hash<std::string>{}(room) % workers.size()];
    }

    void Accept();
    void RetryAccept(const asio::error_code& ec);
    void Remove(PeerId id);
    void Sweep();
    // Makes room for `bytes` more unsent bytes within the budget by cutting off the
    // biggest backlogs; false when `asking` itself had to go. Called with hubMutex held.
    bool Reserve(Connection& asking, size_t bytes);
    void Cut(Connection& connection, Cutoff why);
    void StopAll();

    RoomServerOptions options;
    std::vector<std::unique_ptr<Worker>> workers;  // before everything that runs on them
    size_t nextWorker = 0;
    tcp::acceptor acceptor{MainIo()};
    asio::steady_timer acceptRetry{MainIo()};
    asio::steady_timer sweep{MainIo()};
    asio::signal_set signals{MainIo()};
    AcceptBackoff acceptBackoff{"roomserver"};
    // The hub and the table of connections are shared by every I/O thread. Lock order:
    // hubMutex before a connection's own lock, never the other way round.
    std::mutex hubMutex;
    Hub hub;
    std::unordered_map<PeerId, std::shared_ptr<Connection>> connections;
    std::atomic<size_t> unsent{0};
    std::array<std::atomic<uint64_t>, static_cast<size_t>(Cutoff::kCount)> cutoffs{};
    std::atomic<bool> stopping{false};
};

// A connection's socket is only touched on its worker's thread. What the hub hands
// it (from whichever thread runs the hub) is appended to its pending bytes under its
// own lock, and everything appended before its worker comes round goes out in one write.
// On entering a room the connection moves to the room's worker, so that what one
// member sends another is read, routed and written on one thread.
class RoomServer::Impl::Connection final : public HubPeer,
                                           public std::enable_shared_from_this<Connection> {
public:
    Connection(Impl& server, Worker& worker, tcp::socket socket)
        : server_(server), worker_(&worker), socket_(std::move(socket)) {}

    // With hubMutex held.
    void Open(PeerId id) {
        id_ = id;
        opened_ = lastHeard_ = SteadyClock::now();
    }
    void BeginReading() {
        asio::error_code ignored;
        socket_.set_option(tcp::no_delay(true), ignored);
        socket_.non_blocking(true, ignored);
        Read();
    }
    PeerId Id() const { return id_; }
    bool Closed() const { return closed_; }
    size_t Unsent() {
        std::lock_guard lock(mutex_);
        return UnsentLocked();
    }
    // Read with hubMutex held; written under it too.
    SteadyClock::time_point Opened() const { return opened_; }
    SteadyClock::time_point LastHeard() const { return lastHeard_; }

    void Deliver(const Bytes& payload, bool reliable) override {
        size_t bytes = payload.size() + kFrameHeaderBytes;
        std::unique_lock lock(mutex_);
        if (closed_) return;
        bool overBacklog = LiveUnsent() + bytes > server_.options.maxBacklogBytes;
        bool overBudget = server_.unsent + bytes > server_.options.memoryBudgetBytes;
        // A reader this far behind loses state first; a reliable message it cannot
        // take ends the connection, as it would miss it otherwise.
        if ((overBacklog || overBudget) && !reliable) return;
        lock.unlock();
        if (overBacklog) return server_.Cut(*this, Cutoff::Backlog);
        if (overBudget && !server_.Reserve(*this, bytes)) return;
        Append(payload, false);
    }

    void DeliverCatchUp(const Bytes& payload) override {
        size_t bytes = payload.size() + kFrameHeaderBytes;
        if (closed_) return;
        // A room's catch-up starts with Joined, in answer to this peer's own request,
        // so on its own thread: it moves once that request has been handled.
        if (msg::Joined joined; PeekKind(payload) == Kind::Joined && Decode(payload, joined))
            moveTo_ = &server_.WorkerFor(joined.name);
        if (server_.unsent + bytes > server_.options.memoryBudgetBytes &&
            !server_.Reserve(*this, bytes))
            return;
        Append(payload, true);
    }

    void CloseAfterSending() override {
        std::unique_lock lock(mutex_);
        closeAfterSending_ = true;
        bool drained = !writing_ && !flushPosted_ && pending_.empty();
        lock.unlock();
        if (drained) Shutdown();
    }

    // Any thread; true when this call closed the connection.
    bool Shutdown() {
        Worker* worker = nullptr;
        {
            std::lock_guard lock(mutex_);
            worker = worker_;
            if (closed_) return false;
            closed_ = true;
            Bytes().swap(pending_);  // what is in flight goes when its aborted write ends
            pendingCatchUp_ = 0;
            AccountLocked();
        }
        // The socket closes on its own thread; the hub forgets the peer outside of its
        // own call that may have got us here.
        asio::post(worker->io, [self = shared_from_this()] {
            asio::error_code ignored;
            self->socket_.shutdown(tcp::socket::shutdown_both, ignored);
            self->socket_.close(ignored);
            self->server_.Remove(self->id_);
        });
        return true;
    }

private:
    size_t UnsentLocked() const { return pending_.size() + inFlight_.size(); }
    size_t LiveUnsent() const { return UnsentLocked() - pendingCatchUp_ - inFlightCatchUp_; }

    // Keeps the server's total of unsent bytes in step with this connection's. A
    // closed connection counts nothing: what it still holds is freed within the loop.
    void AccountLocked() {
        size_t now = closed_ ? 0 : UnsentLocked();
        server_.unsent += now;
        server_.unsent -= counted_;
        counted_ = now;
    }

    void Append(const Bytes& payload, bool catchUp) {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        AppendFrame(pending_, payload);
        if (catchUp) pendingCatchUp_ += payload.size() + kFrameHeaderBytes;
        AccountLocked();
        if (writing_ || flushPosted_) return;
        flushPosted_ = true;
        if (deferredFlushes)
            deferredFlushes->push_back(shared_from_this());
        else
            PostFlush();
    }

public:
    void PostFlush() {
        asio::post(worker_.load()->io, [self = shared_from_this()] { self->Flush(); });
    }

private:
    void Read() {
        socket_.async_wait(tcp::socket::wait_read,
                           [self = shared_from_this()](const asio::error_code& ec) {
                               if (ec) return void(self->Shutdown());
                               self->OnReadable();
                           });
    }

    void OnReadable() {
        if (closed_) return;
        asio::error_code ec;
        Worker& worker = *worker_;
        size_t n = socket_.read_some(asio::buffer(worker.readBuffer), ec);
        if (ec == asio::error::would_block) return Read();
        if (ec) return void(Shutdown());
        reader_.Feed(std::span<const uint8_t>(worker.readBuffer.data(), n));
        {
            // Every whole message of this read goes to the hub under one lock.
            std::lock_guard hubLock(server_.hubMutex);
            deferredFlushes = &worker.flushes;
            Bytes frame;
            while (!closed_ && reader_.Next(frame)) {
                lastHeard_ = SteadyClock::now();
                server_.hub.Receive(id_, frame);
            }
            deferredFlushes = nullptr;
        }
        for (auto& c : worker.flushes)
            c->PostFlush();
        worker.flushes.clear();
        if (reader_.Failed()) return server_.Cut(*this, Cutoff::Framing);
        if (closed_) return;
        if (Worker* to = std::exchange(moveTo_, nullptr); to && to != &worker) return MoveTo(*to);
        Read();
    }

    // On the current worker's thread, with no read waiting: the socket goes over to
    // `to`, once a write in flight has ended, and reading goes on there.
    void MoveTo(Worker& to) {
        std::unique_lock lock(mutex_);
        if (closed_) return;
        if (writing_) {
            moveAfterWrite_ = &to;
            return;
        }
        asio::error_code ec;
        tcp::socket moved(to.io);
        auto handle = socket_.release(ec);
        if (!ec) moved.assign(tcp::v4(), handle, ec);
        if (!ec) moved.non_blocking(true, ec);
        if (ec) {
            lock.unlock();
            return void(Shutdown());
        }
        socket_ = std::move(moved);
        worker_ = &to;
        lock.unlock();
        asio::post(to.io, [self = shared_from_this()] {
            self->Read();
            self->Flush();
        });
    }

    // On the worker's thread: everything pending goes out in one write.
    void Flush() {
        std::unique_lock lock(mutex_);
        if (worker_ != runningWorker) {  // posted before the connection moved
            lock.unlock();
            return PostFlush();
        }
        flushPosted_ = false;
        if (closed_ || writing_) return;
        if (pending_.empty()) {
            if (!closeAfterSending_) return;
            lock.unlock();
            return void(Shutdown());
        }
        writing_ = true;
        inFlight_.swap(pending_);
        inFlightCatchUp_ = pendingCatchUp_;
        pendingCatchUp_ = 0;
        lock.unlock();
        asio::async_write(socket_, asio::buffer(inFlight_),
                          [self = shared_from_this()](const asio::error_code& ec, size_t) {
                              self->OnWritten(ec);
                          });
    }

    void OnWritten(const asio::error_code& ec) {
        {
            std::lock_guard lock(mutex_);
            writing_ = false;
            if (inFlight_.capacity() > kKeptBufferBytes)
                Bytes().swap(inFlight_);
            else
                inFlight_.clear();
            inFlightCatchUp_ = 0;
            AccountLocked();
        }
        if (ec) return void(Shutdown());
        if (Worker* to = std::exchange(moveAfterWrite_, nullptr)) return MoveTo(*to);
        Flush();
    }

    Impl& server_;
    std::atomic<Worker*> worker_;
    Worker* moveTo_ = nullptr;          // the room's worker, once a join is handled
    Worker* moveAfterWrite_ = nullptr;  // a move waiting for the write in flight
    tcp::socket socket_;
    PeerId id_ = 0;
    FrameReader reader_;  // worker's thread only
    SteadyClock::time_point opened_, lastHeard_;
    std::atomic<bool> closed_{false};
    // Guards what follows: the hub's thread appends, the worker's thread sends.
    std::mutex mutex_;
    Bytes pending_, inFlight_;
    size_t pendingCatchUp_ = 0, inFlightCatchUp_ = 0;
    size_t counted_ = 0;  // this connection's share of the server's unsent total
    bool writing_ = false;
    bool flushPosted_ = false;
    bool closeAfterSending_ = false;
};

thread_local std::vector<std::shared_ptr<RoomServer::Impl::Connection>>*
    RoomServer::Impl::deferredFlushes = nullptr;
thread_local RoomServer::Impl::Worker* RoomServer::Impl::runningWorker = nullptr;

void RoomServer::Impl::Accept() {
    Worker& worker = NextWorker();
    acceptor.async_accept(
        worker.io, [this, &worker](const asio::error_code& ec, tcp::socket socket) {
            if (stopping || !acceptor.is_open()) return;
            if (ec) return RetryAccept(ec);
            auto c = std::make_shared<Connection>(*this, worker, std::move(socket));
            {
                std::lock_guard lock(hubMutex);
                c->Open(hub.Connect(*c));
                connections.emplace(c->Id(), c);
            }
            asio::post(worker.io, [c] { c->BeginReading(); });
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
    std::shared_ptr<Connection> keep;  // alive until the hub has let go of it
    std::lock_guard lock(hubMutex);
    auto it = connections.find(id);
    if (it == connections.end()) return;
    keep = it->second;
    connections.erase(it);
    hub.Disconnect(id);
}

void RoomServer::Impl::Cut(Connection& connection, Cutoff why) {
    if (connection.Shutdown()) ++cutoffs[static_cast<size_t>(why)];
}

bool RoomServer::Impl::Reserve(Connection& asking, size_t bytes) {
    // The reader furthest behind is the one that filled the budget; readers that keep
    // up hold next to nothing and are never the biggest while it is there.
    while (unsent + bytes > options.memoryBudgetBytes) {
        Connection* biggest = &asking;
        size_t biggestUnsent = asking.Unsent();
        for (auto& [id, c] : connections) {
            if (c->Closed()) continue;
            size_t u = c->Unsent();
            if (u > biggestUnsent) {
                biggest = c.get();
                biggestUnsent = u;
            }
        }
        Cut(*biggest, Cutoff::MemoryBudget);
        if (biggest == &asking) return false;
    }
    return true;
}

void RoomServer::Impl::Sweep() {
    auto now = SteadyClock::now();
    {
        std::lock_guard lock(hubMutex);
        for (auto& [id, c] : connections) {
            if (c->Closed()) continue;
            if (!hub.SaidHello(id) && now - c->Opened() > Millis(options.helloTimeout))
                Cut(*c, Cutoff::HelloTimeout);
            else if (now - c->LastHeard() > Millis(options.idleTimeout))
                Cut(*c, Cutoff::IdleTimeout);
        }
    }
    // A tenth of the shorter limit, so a connection overstays it by little.
    double every = std::clamp(std::min(options.helloTimeout, options.idleTimeout) / 10, 0.01, 1.0);
    sweep.expires_after(Millis(every));
    sweep.async_wait([this](const asio::error_code& ec) {
        if (!ec && !stopping) Sweep();
    });
}

void RoomServer::Impl::StopAll() {
    stopping = true;
    asio::error_code ignored;
    acceptor.close(ignored);
    acceptRetry.cancel();
    sweep.cancel();
    signals.cancel(ignored);
    for (auto& w : workers)
        w->io.stop();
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

size_t RoomServer::Threads() const {
    return impl_->workers.size();
}

void RoomServer::StopOnSignals() {
    impl_->signals.add(SIGINT);
    impl_->signals.add(SIGTERM);
    impl_->signals.async_wait([this](const asio::error_code& ec, int) {
        if (!ec) Stop();
    });
}

void RoomServer::Run() {
    auto& workers = impl_->workers;
    for (size_t i = 1; i < workers.size(); ++i)
        workers[i]->thread = std::thread([w = workers[i].get()] {
            Impl::runningWorker = w;
            w->io.run();
        });
    Impl::runningWorker = workers.front().get();
    workers.front()->io.run();
    // Whatever the reason Run ended, every thread stops and no connection outlives it.
    impl_->StopAll();
    for (auto& w : workers)
        if (w->thread.joinable()) w->thread.join();
    std::vector<std::shared_ptr<Impl::Connection>> open;
    for (auto& [id, c] : impl_->connections)
        open.push_back(c);
    for (auto& c : open)
        c->Shutdown();
    for (auto& w : workers) {
        Impl::runningWorker = w.get();
        w->keepRunning.reset();
        w->io.restart();
        w->io.poll();
    }
    Impl::runningWorker = nullptr;
    impl_->connections.clear();
}

void RoomServer::Stop() {
    asio::post(impl_->MainIo(), [impl = impl_.get()] { impl->StopAll(); });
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
