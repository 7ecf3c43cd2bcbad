#include "tools/gameserver/http_side.hpp"

#include <httplib.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"

namespace gameserver {
using nlohmann::json;
namespace {
using Clock = std::chrono::steady_clock;

int Millis(double seconds) {
    return static_cast<int>(seconds * 1000);
}

// Waits up to `ms` for the socket to be ready for `events`.
bool Ready(int sock, short events, int ms) {
    pollfd p{sock, events, 0};
    int n;
    do {
        n = ::poll(&p, 1, ms);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

// One request's view of a connection: reading the request and writing its reply
// share one deadline, so a peer that trickles bytes cannot keep a worker.
class TimedStream final : public httplib::Stream {
public:
    TimedStream(int sock, int timeoutMs)
        : sock_(sock), deadline_(Clock::now() + std::chrono::milliseconds(timeoutMs)) {}

    bool is_readable() const override { return Ready(sock_, POLLIN, Left()); }
    bool is_writable() const override { return Ready(sock_, POLLOUT, Left()); }
    ssize_t read(char* ptr, size_t size) override {
        if (!is_readable()) return -1;
        return ::recv(sock_, ptr, size, 0);
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        return ::send(sock_, ptr, size, MSG_NOSIGNAL);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 0;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 0;
    }
    int socket() const override { return sock_; }

private:
    int Left() const {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
        return static_cast<int>(std::max<int64_t>(0, left.count()));
    }

    int sock_;
    Clock::time_point deadline_;
};
void Refuse(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    res.set_content(json{{"error", {{"message", message}}}}.dump(), "application/json");
}

int IntParam(const httplib::Request& req, const char* name, int fallback) {
    if (!req.has_param(name)) return fallback;
    std::string text = req.get_param_value(name);
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != text.npos)
        return -1;
    return std::stoi(text);
}
}  // namespace

// httplib's server with its connection handling replaced: accepted connections are
// parked in one poller thread until they have a request to read (or are closed after
// the keep-alive time); workers only ever serve connections with bytes waiting.
class HttpSide::Server final : public httplib::Server {
public:
    explicit Server(const HttpSide::Options& options)
        : options_(options), workers_(static_cast<size_t>(std::max(1, options.workers))) {
        // The listener only parks what it accepts; one thread does that.
        new_task_queue = [] { return new httplib::ThreadPool(1); };
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
        poller_ = std::thread([this] { Poll(); });
    }
    ~Server() override { Shut(); }

    // httplib listens with a queue of 5 not yet accepted connections; past it the
    // kernel drops new ones, whose clients retry only after a second or more. A
    // burst of connections must not cost the next client that.
    void WidenAcceptQueue() {
        if (::listen(svr_sock_, SOMAXCONN) != 0)
            engine::Log::Warn("http: the accept queue stays small: {}", std::strerror(errno));
    }

    // After the listener has stopped: closes what waits and lets the workers finish.
    void Shut() {
        if (!poller_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        Wake();
        poller_.join();
        workers_.shutdown();
        ::close(wake_[0]);
        ::close(wake_[1]);
    }

private:
    struct Parked {
        int sock = -1;
        Clock::time_point deadline;
        int served = 0;
    };

    bool process_and_close_socket(int sock) override {
        Park(
            {sock, Clock::now() + std::chrono::milliseconds(Millis(options_.keepAliveTimeout)), 0});
        return true;
    }

    void Park(Parked p) {
        {
            std::lock_guard lock(mutex_);
            if (!stopping_) {
                arriving_.push_back(p);
                p.sock = -1;
            }
        }
        if (p.sock >= 0) ::close(p.sock);
        Wake();
    }

    void Wake() {
        char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_[1], &byte, 1);
    }

    void Serve(Parked p) {
        TimedStream stream(p.sock, Millis(options_.requestTimeout));
        bool last = p.served + 1 >= options_.maxRequestsPerConnection;
        bool closed = false;
        bool ok = process_request(stream, last, closed, [](httplib::Request&) {});
        if (!ok || closed || last) {
            ::close(p.sock);
            return;
        }
        Park({p.sock, Clock::now() + std::chrono::milliseconds(Millis(options_.keepAliveTimeout)),
              p.served + 1});
    }

    // Takes in newly parked connections; the longest waiting go past the cap.
    bool TakeArrivals(std::deque<Parked>& parked) {
        std::lock_guard lock(mutex_);
        parked.insert(parked.end(), arriving_.begin(), arriving_.end());
        arriving_.clear();
        while (parked.size() > static_cast<size_t>(options_.maxIdleConnections)) {
            ::close(parked.front().sock);
            parked.pop_front();
        }
        return !stopping_;
    }

    void Poll() {
        std::deque<Parked> parked;
        std::vector<pollfd> fds;
        while (TakeArrivals(parked)) {
            fds.assign(1, pollfd{wake_[0], POLLIN, 0});
            auto now = Clock::now();
            auto soonest = now + std::chrono::seconds(1);
            for (const Parked& p : parked) {
                fds.push_back({p.sock, POLLIN, 0});
                soonest = std::min(soonest, p.deadline);
            }
            int wait = static_cast<int>(
                std::chrono::ceil<std::chrono::milliseconds>(soonest - now).count());
            if (::poll(fds.data(), fds.size(), std::max(wait, 0)) < 0 && errno != EINTR) break;
            char drain[64];
            while (::read(wake_[0], drain, sizeof drain) > 0) {
            }
            Dispatch(parked, fds);
        }
        for (const Parked& p : parked)
            ::close(p.sock);
        std::lock_guard lock(mutex_);
        for (const Parked& p : arriving_)
            ::close(p.sock);
        arriving_.clear();
    }

    // Hands connections with a request (or a hang-up) to the workers; closes expired ones.
    void Dispatch(std::deque<Parked>& parked, const std::vector<pollfd>& fds) {
        auto now = Clock::now();
        std::deque<Parked> waiting;
        for (size_t i = 0; i < parked.size(); ++i) {
            const Parked& p = parked[i];
            if (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))
                workers_.enqueue([this, p] { Serve(p); });
            else if (now >= p.deadline)
                ::close(p.sock);
            else
                waiting.push_back(p);
        }
        parked.swap(waiting);
    }

    HttpSide::Options options_;  // httplib::Server's Options() hides the plain name
    httplib::ThreadPool workers_;
    std::thread poller_;
    int wake_[2] = {-1, -1};
    std::mutex mutex_;
    std::vector<Parked> arriving_;
    bool stopping_ = false;
};

HttpSide::HttpSide(Options options)
    : options_(std::move(options)), server_(std::make_unique<Server>(options_)) {
    // The library's default adds SO_REUSEPORT, which lets a second server share the
    // port silently; a port in use must be an error instead.
    server_->set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server_->Get("/Config.json", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(Status().dump(), "application/json");
    });
    server_->Get("/country", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(json{{"country", options_.country}}.dump(), "application/json");
    });
    AddSignInRoutes();
}

void HttpSide::AddSignInRoutes() {
    auto me = [this](const std::string& keyParam, const char* idMember) {
        return [this, keyParam, idMember](const httplib::Request& req, httplib::Response& res) {
            auto account = signIn_.Me(req.get_param_value(keyParam));
            if (!account) return Refuse(res, 400, "Invalid OAuth access token.");
            json reply = *account;
            if (std::string_view(idMember) != "id") reply = {{idMember, (*account)["id"]}};
            res.set_content(reply.dump(), "application/json");
        };
    };
    auto picture = [](const std::string& keyParam) {
        return [keyParam](const httplib::Request& req, httplib::Response& res) {
            std::string key = req.get_param_value(keyParam);
            int width = IntParam(req, "width", 64), height = IntParam(req, "height", 64);
            if (!SignInStandIn::IsAccountKey(key) || width < 1 || height < 1 ||
                width > SignInStandIn::kMaxPictureSide || height > SignInStandIn::kMaxPictureSide)
                return Refuse(res, 400, "Invalid picture request.");
            auto jpeg = SignInStandIn::Picture(key, width, height);
            if (!jpeg) return Refuse(res, 404, "This account has no picture.");
            res.set_content(std::string(jpeg->begin(), jpeg->end()), "image/jpeg");
        };
    };
    server_->Get("/social/me", me("access_token", "id"));
    server_->Get("/social/me/picture", picture("access_token"));
    server_->Get("/games/player", me("token", "playerId"));
    server_->Get("/games/player/picture", picture("token"));
}

void HttpSide::ServeLegacy(LegacyRoutes& routes) {
    for (const std::string& name : LegacyRoutes::Names()) {
        std::string path = LegacyRoutes::kPathPrefix + name + ".php";
        server_->Post(path, [&routes, name](const httplib::Request& req, httplib::Response& res) {
            LegacyRoutes::Form form;
            for (const auto& [field, value] : req.params)
                form.emplace(field, value);  // the first of repeated fields counts
            LegacyRoutes::Reply reply = routes.Answer(name, form);
            res.status = reply.status;
            res.set_content(reply.body, "text/plain; charset=utf-8");
        });
    }
}

HttpSide::~HttpSide() {
    Stop();
}

bool HttpSide::Start() {
    if (options_.port == 0)
        port_ = server_->bind_to_any_port(options_.address);
    else
        port_ = server_->bind_to_port(options_.address, options_.port) ? options_.port : -1;
    if (port_ <= 0) {
        engine::Log::Error("http: cannot listen on {}:{}", options_.address, options_.port);
        return false;
    }
    server_->WidenAcceptQueue();
    listening_ = true;
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        listening_ = false;
    });
    // stop() only works once the loop runs; waiting here keeps Start-then-Stop safe.
    while (listening_ && !server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void HttpSide::Stop() {
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
    server_->Shut();
}

json HttpSide::OpenStatus() {
    return json{{"Active", true}, {"Message", json::object()}, {"OpenURL", ""}};
}

void HttpSide::SetStatus(json status) {
    std::lock_guard lock(mutex_);
    override_ = std::move(status);
}

json HttpSide::Status() const {
    {
        std::lock_guard lock(mutex_);
        if (!override_.is_null()) return override_;
    }
    if (options_.statusFile.empty()) return OpenStatus();
    auto text = engine::ReadFile(options_.statusFile);
    json status = text ? json::parse(*text, nullptr, false) : json();
    if (!status.is_object()) {
        // A broken file must not close the game for everybody.
        engine::Log::Warn("http: the status file {} is missing or not a JSON object",
                          options_.statusFile);
        return OpenStatus();
    }
    return status;
}

}  // namespace gameserver
