#include "tools/gameserver/http_side.hpp"

#include <httplib.h>

#include <sys/socket.h>

#include <chrono>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"

namespace gameserver {
using nlohmann::json;

HttpSide::HttpSide(Options options)
    : options_(std::move(options)), server_(std::make_unique<httplib::Server>()) {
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
