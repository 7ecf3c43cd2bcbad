#pragma once
// The client side of the room service over TCP (duel-roomserver). No thread of its
// own: the socket is driven from the client's Poll, once or twice a frame.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/net/transport.hpp"

namespace engine::net {

// Starts connecting; the transport reports Closed with ConnectFailed when the server
// cannot be reached within `timeoutSeconds`.
std::unique_ptr<Transport> ConnectTcp(const std::string& host, uint16_t port,
                                      double timeoutSeconds = 8.0);

}  // namespace engine::net
