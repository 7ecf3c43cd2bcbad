#pragma once
// A game server that answers with whatever a test gives it: one connection on a
// loopback port, each request handed to `answer`, whose text goes back as the
// reply's "data" (with the request's "Seq"); nullopt leaves the request
// unanswered. For replies the real duel-gameserver never sends.
//
//   StubGameServer stub([](const nlohmann::json& request) -> std::optional<std::string> {
//       return R"({"UserName": ["A", "B"], "UserID": ["1"]})";
//   });
//   game::SocketServer::ConnectToServer("127.0.0.1", stub.Port(), ...);
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace duel::test {

class StubGameServer {
public:
    using Answer = std::function<std::optional<std::string>(const nlohmann::json& request)>;

    explicit StubGameServer(Answer answer);
    ~StubGameServer();
    StubGameServer(const StubGameServer&) = delete;
    StubGameServer& operator=(const StubGameServer&) = delete;

    int Port() const { return port_; }
    // The methods of the requests received so far, in order.
    std::vector<std::string> Methods();

private:
    void Serve();
    void Handle(const std::string& text, int fd);

    Answer answer_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::string> methods_;
    std::thread thread_;
};

}  // namespace duel::test
