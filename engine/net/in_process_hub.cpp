/*
 * Joins clients to a Hub inside one process, moving messages through memory with simulated delay,
 * jitter and loss. A client's Send hands its message straight to the hub or puts it in a due-time
 * queue shared by the links; the hub answers through Deliver into the link's own queue, from which
 * Poll takes what is due. Shared holds the hub, queue, clock and mutex, and links co-own it, so it
 * outlasts InProcessHub. Calls that touch the hub or queues take the mutex, and the hub calls back
 * into links while it is held, so those callbacks must not lock.
 */
#include "engine/net/in_process_hub.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <queue>
#include <random>

namespace engine::net {

struct InProcessHub::Shared {
    struct Upstream {
        double due;
        PeerId peer;
        uint64_t sequence;
        Bytes payload;
        // Earliest first; ties in connection order, then in sending order.
        bool operator>(const Upstream& o) const {
            if (due != o.due) return due > o.due;
            if (peer != o.peer) return peer > o.peer;
            return sequence > o.sequence;
        }
    };

    explicit Shared(InProcessOptions o)
        : options(std::move(o)),
          start(std::chrono::steady_clock::now()),
          hub(WithClock(options.hub)) {}

    // The clock captures `this`, so Shared must stay at one address; hub and links then read the
    // same time, manual or real.
    HubOptions WithClock(HubOptions h) {
        h.clock = [this] { return Now(); };
        return h;
    }

    // Takes no lock: Send and PumpLocked call it with the mutex held, and the mutex is not
    // recursive.
    double Now() const {
        if (options.manualClock) return manualNow.load();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Reads the time once, so on a real clock a message that comes due during the loop waits for
    // the next pump.
    void PumpLocked() {
        double now = Now();
        while (!upstream.empty() && upstream.top().due <= now) {
            // priority_queue::top is const; the payload is moved out before the pop.
            Upstream next = std::move(const_cast<Upstream&>(upstream.top()));
            // The move emptied only the payload; due, peer and sequence, which the heap compares
            // while popping, are intact.
            upstream.pop();
            hub.Receive(next.peer, next.payload);
        }
    }

    InProcessOptions options;
    std::chrono::steady_clock::time_point start;
    std::atomic<double> manualNow{0};
    mutable std::mutex mutex;
    // Must stay declared after options, start and manualNow, which its clock reads.
    Hub hub;
    std::priority_queue<Upstream, std::vector<Upstream>, std::greater<>> upstream;
    // One counter for all links. A heap does not keep equal entries in order, so this does it for
    // messages with the same due time and peer.
    uint64_t sequence = 0;
    bool alive = true;
};

namespace {

class InProcessLink final : public Transport, public HubPeer {
public:
    InProcessLink(std::shared_ptr<InProcessHub::Shared> shared, LinkConditions conditions)
        : shared_(std::move(shared)), conditions_(conditions), random_(conditions.seed) {
        // The caller holds the mutex, so the constructor must not lock it.
        peer_ = shared_->hub.Connect(*this);
    }

    ~InProcessLink() override {
        std::lock_guard lock(shared_->mutex);
        if (!hubDisconnected_ && shared_->alive) shared_->hub.Disconnect(peer_);
    }

    // --- client side

    void Send(Bytes payload, bool reliable) override {
        std::lock_guard lock(shared_->mutex);
        if (state_ == LinkState::Closed || closing_ || !shared_->alive) return;
        // What a stream would take for a framing error ends the link, as on TCP.
        if (payload.empty() || payload.size() > kMaxFrameBytes)
            return CloseLocked(DisconnectCause::ProtocolError);
        double now = shared_->Now();
        double due = DueTime(now, reliable, lastUpDue_);
        if (due < 0) return;  // lost
        // The shortcut needs an empty queue; otherwise this message could pass earlier ones that
        // are already due.
        if (due <= now && shared_->options.autoPump && shared_->upstream.empty()) {
            shared_->hub.Receive(peer_, payload);
            return;
        }
        shared_->upstream.push({due, peer_, shared_->sequence++, std::move(payload)});
        if (shared_->options.autoPump) shared_->PumpLocked();
    }

    void Poll(std::vector<Bytes>& received) override {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->alive) return CloseLocked(DisconnectCause::ServerClosed);
        // Pumping first lets replies that are due at once arrive in this same poll.
        if (shared_->options.autoPump) shared_->PumpLocked();
        double now = shared_->Now();
        // Reliable messages are due in order; lossy ones may overtake, so every due one
        // is taken, not only a due prefix.
        for (auto it = down_.begin(); it != down_.end();) {
            if (it->due <= now) {
                received.push_back(std::move(it->payload));
                it = down_.erase(it);
            } else {
                ++it;
            }
        }
        // A close asked for by the hub takes effect only here, once the messages still under way
        // have been received.
        if (closing_ && down_.empty()) CloseLocked(DisconnectCause::ServerClosed);
    }

    LinkState State() const override { return state_; }
    DisconnectCause Cause() const override { return cause_; }

    void Close() override {
        std::lock_guard lock(shared_->mutex);
        CloseLocked(DisconnectCause::ClientDisconnect);
    }

    double Now() const override { return shared_->Now(); }

    // --- hub side (called with the shared lock held)

    void Deliver(const Bytes& payload, bool reliable) override {
        double due = DueTime(shared_->Now(), reliable, lastDownDue_);
        if (due < 0) return;
        down_.push_back({due, payload});
    }

    void CloseAfterSending() override { closing_ = true; }

private:
    struct Downstream {
        double due;
        Bytes payload;
    };

    double DueTime(double now, bool reliable, double& lastReliable) {
        // A negative result marks a lost message. With loss at 0 no random number is drawn, so the
        // jitter sequence is unaffected.
        if (!reliable && conditions_.loss > 0 && Uniform() < conditions_.loss) return -1;
        double due = now + conditions_.delay;
        if (conditions_.jitter > 0) due += Uniform() * conditions_.jitter;
        // With delay 0.1 and jitter 0.05, a reliable message sent at 1.00 with draw 0.8 is due at
        // 1.14; one sent at 1.01 with draw 0.2 would be due at 1.12 and is held to 1.14.
        if (reliable) {
            due = std::max(due, lastReliable);  // keeps reliable messages in order
            lastReliable = due;
        }
        return due;
    }

    double Uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(random_); }

    // Needs the mutex held. The first cause stays, and hubDisconnected_ keeps the destructor from
    // disconnecting the peer again.
    void CloseLocked(DisconnectCause cause) {
        if (state_ == LinkState::Closed) return;
        state_ = LinkState::Closed;
        cause_ = cause;
        down_.clear();
        if (!hubDisconnected_ && shared_->alive) shared_->hub.Disconnect(peer_);
        hubDisconnected_ = true;
    }

    std::shared_ptr<InProcessHub::Shared> shared_;
    LinkConditions conditions_;
    std::mt19937_64 random_;
    PeerId peer_ = 0;
    std::deque<Downstream> down_;
    double lastUpDue_ = 0, lastDownDue_ = 0;
    LinkState state_ = LinkState::Open;
    DisconnectCause cause_ = DisconnectCause::None;
    bool closing_ = false;
    bool hubDisconnected_ = false;
};

}  // namespace

InProcessHub::InProcessHub(InProcessOptions options)
    : shared_(std::make_shared<Shared>(std::move(options))) {}

// Links that remain see the cleared flag under the same mutex and stop using the hub; their next
// Poll closes them with ServerClosed.
InProcessHub::~InProcessHub() {
    std::lock_guard lock(shared_->mutex);
    shared_->alive = false;
}

std::unique_ptr<Transport> InProcessHub::Connect(LinkConditions conditions) {
    std::lock_guard lock(shared_->mutex);
    return std::make_unique<InProcessLink>(shared_, conditions);
}

double InProcessHub::Now() const {
    return shared_->Now();
}

// Moves time but delivers nothing: a message due at 0.1 still waits after Advance(0.1) until a
// pump.
void InProcessHub::Advance(double seconds) {
    shared_->manualNow.store(shared_->manualNow.load() + seconds);
}

void InProcessHub::Pump() {
    std::lock_guard lock(shared_->mutex);
    shared_->PumpLocked();
}

// `fn` must not send, poll, close or destroy a link, or call Pump: each would lock the mutex
// again.
void InProcessHub::Inspect(const std::function<void(const Hub&)>& fn) const {
    std::lock_guard lock(shared_->mutex);
    fn(shared_->hub);
}

}  // namespace engine::net
