#pragma once
// A TCP socket listening on a free loopback port: where a stand-in server that a
// test runs on a thread of its own waits for the client.

namespace duel::test {

struct LoopbackListener {
    int fd = -1;
    int port = 0;
};

// Listens for one connection at a time on 127.0.0.1, on a port the system picks.
LoopbackListener ListenOnLoopback();

}  // namespace duel::test
