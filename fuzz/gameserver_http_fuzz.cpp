// Raw request bytes to the game server's web side over one loopback connection
// each: whatever arrives, the server keeps serving and answers in HTTP or not at all.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/log.hpp"
#include "tools/gameserver/http_side.hpp"

namespace {
void Check(bool condition) {
    if (!condition) __builtin_trap();
}

gameserver::HttpSide& Server() {
    static gameserver::HttpSide* http = [] {
        engine::Log::SetLevel(engine::LogLevel::Off);
        auto status = std::filesystem::temp_directory_path() /
                      ("duel-http-fuzz-" + std::to_string(::getpid()) + ".json");
        std::ofstream(status) << R"({"Active": false, "Message": {"English": "Back soon"}})";
        auto* side = new gameserver::HttpSide({"127.0.0.1", 0, status.string(), "Vietnam"});
        Check(side->Start());
        return side;
    }();
    return *http;
}

// A connection from a new loopback address each time: the server keeps each closed
// connection's address pair for a while, and one address would run out of ports.
int Connect(int port) {
    static uint32_t next = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        int sock = ::socket(AF_INET, SOCK_STREAM, 0);
        Check(sock >= 0);
        timeval timeout{5, 0};
        ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7f000000u | (1 + next++ % 0xfffffd));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(sock, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
            ::connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
            return sock;
        ::close(sock);
        ::usleep(10000);
    }
    Check(false);  // the server no longer accepts connections
    return -1;
}

// Sends everything, ends the sending side and reads the answer to its end.
std::string Exchange(int port, const uint8_t* data, size_t size) {
    int sock = Connect(port);
    for (size_t sent = 0; sent < size;) {
        ssize_t n = ::send(sock, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may close early on a bad request
        sent += static_cast<size_t>(n);
    }
    ::shutdown(sock, SHUT_WR);
    std::string answer;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(sock, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<size_t>(n));
    ::close(sock);
    return answer;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string answer = Exchange(Server().Port(), data, size);
    if (!answer.empty()) Check(answer.rfind("HTTP/1.", 0) == 0);
    return 0;
}
