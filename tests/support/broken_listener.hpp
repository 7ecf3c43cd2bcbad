#pragma once
// Makes every accept of this process's listener on `port` fail at once, as they do
// while the process is out of file descriptors: the listening socket is shut down
// under its owner, so it stays readable and accept answers EINVAL each time.
// (Running the test process itself out of descriptors would also starve the
// sanitizers, which open pipes to check memory.)
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace duel::test {

// True when a listening socket on `port` was found and broken.
inline bool BreakListener(uint16_t port) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::stoi(entry.path().filename().string());
        int listening = 0;
        socklen_t size = sizeof listening;
        sockaddr_in address{};
        socklen_t addressSize = sizeof address;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening)
            continue;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressSize) != 0 ||
            address.sin_family != AF_INET || ntohs(address.sin_port) != port)
            continue;
        return ::shutdown(fd, SHUT_RD) == 0;
    }
    return false;
}

}  // namespace duel::test
