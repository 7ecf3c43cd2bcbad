#pragma once
// A room client's connection to a hub: whole payloads in, whole payloads out.
// Reliable payloads arrive complete and in order; unreliable ones (the state
// stream) may be lost. A transport is used from one thread at a time.
#include <cstdint>
#include <vector>

#include "engine/net/codec.hpp"

namespace engine::net {

// Why a client lost its connection (RoomCallbacks::OnDisconnected).
enum class DisconnectCause : int32_t {
    None = 0,
    ConnectFailed = 1,     // the server could not be reached
    ServerClosed = 2,      // the connection ended from the other side
    ProtocolError = 3,     // the server sent something that is not our protocol
    ClientDisconnect = 4,  // this client asked to disconnect
    MaxUsers = 32757,      // the service is at its limit of connected users
};
const char* DisconnectCauseName(DisconnectCause cause);

enum class LinkState { Connecting, Open, Closed };

class Transport {
public:
    virtual ~Transport() = default;
    // Queues a payload for the hub.
    virtual void Send(Bytes payload, bool reliable) = 0;
    // Pushes queued payloads out and moves received ones, in order, to `received`.
    virtual void Poll(std::vector<Bytes>& received) = 0;
    virtual LinkState State() const = 0;
    // Once Closed: why.
    virtual DisconnectCause Cause() const = 0;
    virtual void Close() = 0;
    // The client's clock in seconds, for ping and pacing.
    virtual double Now() const = 0;
};

}  // namespace engine::net
