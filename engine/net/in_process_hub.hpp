#pragma once
// A hub shared by clients in one process (tests, single-player rooms). Each client
// connects through a link that can add a one-way delay, jitter and loss, so tests
// see what a real network does: remote calls, properties and notices stay reliable
// and ordered; state-stream messages may be lost or overtake each other.
//
// Thread-safe: clients on several threads may use their links at once. With a
// manual clock and automatic pumping off, nothing moves until the owner calls
// Advance and Pump, which makes lockstep runs repeatable.
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/net/hub.hpp"
#include "engine/net/transport.hpp"

namespace engine::net {

struct LinkConditions {
    double delay = 0;   // one-way, seconds, both directions
    double jitter = 0;  // each message is late by up to this much more, seconds
    double loss = 0;    // probability that a state-stream message is lost, on each leg
    uint64_t seed = 1;
};

struct InProcessOptions {
    HubOptions hub;
    bool manualClock = false;  // time moves only with Advance
    bool autoPump = true;      // sends and polls hand due messages to the hub themselves
};

class InProcessHub {
public:
    explicit InProcessHub(InProcessOptions options = {});
    ~InProcessHub();
    InProcessHub(const InProcessHub&) = delete;
    InProcessHub& operator=(const InProcessHub&) = delete;

    // A new client connection. Links may outlive the hub object; they close then.
    std::unique_ptr<Transport> Connect(LinkConditions conditions = {});

    double Now() const;
    void Advance(double seconds);  // manual clock only
    // Hands every client message that is due to the hub, in due order.
    void Pump();

    // Runs `fn` with the hub locked (statistics, room views).
    void Inspect(const std::function<void(const Hub&)>& fn) const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace engine::net
