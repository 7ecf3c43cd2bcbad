/*
 * Plays a game server for one client on a background thread: it accepts a single connection, cuts
 * the byte stream at the client terminator, decodes each piece and lets the test's callback supply
 * the reply. The received method names are shared with the test thread under a mutex. Destruction
 * raises a stop flag that the thread's 20 ms polls notice.
 */
#include "tests/support/stub_game_server.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/core/resources.hpp"
#include "game/server/wire.hpp"
#include "tests/support/loopback_listener.hpp"

namespace duel::test {
namespace {
namespace wire = game::wire;

const wire::Base64Codec& Codec() {
    static const wire::Base64Codec codec =
        *wire::Base64Codec::FromTable(engine::Resources::ReadJson("settings/defaults.json")
                                          ->at("Base64Substitution")
                                          .get<std::string>());
    return codec;
}
}  // namespace

StubGameServer::StubGameServer(Answer answer) : answer_(std::move(answer)) {
    auto [fd, port] = ListenOnLoopback();
    listenFd_ = fd;
    port_ = port;
    // Started last, since Serve reads listenFd_ at once.
    thread_ = std::thread([this] { Serve(); });
}

StubGameServer::~StubGameServer() {
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    // The listening descriptor is closed only after the join, so Serve never polls a closed or
    // reused number.
    thread_.join();
    ::close(listenFd_);
}

std::vector<std::string> StubGameServer::Methods() {
    std::lock_guard lock(mutex_);
    return methods_;
}

void StubGameServer::Serve() {
    pollfd waiting{listenFd_, POLLIN, 0};
    while (!stopping_ && ::poll(&waiting, 1, 20) == 0) {
    }
    if (stopping_) return;
    int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) return;
    std::string held;
    char buffer[65536];
    while (!stopping_) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) == 0) continue;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        held.append(buffer, size_t(n));
        // One read may carry several requests or part of one: after "A", terminator, "B", A is
        // handled and B stays held until its own terminator arrives.
        for (size_t end; (end = held.find(wire::kClientTerminator)) != std::string::npos;) {
            Handle(held.substr(0, end), fd);
            held.erase(0, end + wire::kClientTerminator.size());
        }
    }
    ::close(fd);
}

void StubGameServer::Handle(const std::string& text, int fd) {
    auto decoded = Codec().Decode(text);
    nlohmann::json request =
        decoded ? nlohmann::json::parse(*decoded, nullptr, false) : nlohmann::json();
    if (!request.is_object()) return;
    {
        std::lock_guard lock(mutex_);
        methods_.push_back(request.value("method", std::string()));
    }
    // A request without "Callback" is recorded but gets no reply, and answer_ never sees it.
    if (!request.contains("Callback")) return;
    std::optional<std::string> data = answer_(request);
    if (!data) return;
    nlohmann::json reply{{"Callback", 1}, {"data", *data}};
    if (request.contains(wire::kSequenceMember))
        reply[wire::kSequenceMember] = request[wire::kSequenceMember];
    std::string bytes = wire::EncodeServerMessage(Codec(), reply.dump());
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

}  // namespace duel::test
