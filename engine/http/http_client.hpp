#pragma once
// HTTP GET and form posts for one world. Each request runs on a thread of its
// own and ends within its time limit (connecting, waiting and reading all
// count); its result is handed to the caller's callback on the world's thread,
// in the room-service step of a frame, never on the request's thread. A reply
// larger than the request's cap counts as a failure, as does any status other
// than 2xx.
//
//   Http::Of(world).Get(url, [](const HttpResult& r) {
//       if (!r.Ok()) Log::Warn("status file: {}", r.message);
//   });
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/ref.hpp"
#include "engine/core/world.hpp"

namespace engine {

enum class HttpError {
    None,
    BadAddress,  // not an http:// or https:// address
    Connect,     // no connection (refused, unknown host, TLS failure)
    Timeout,     // no complete reply within the time limit
    TooLarge,    // the reply's body is over the cap
    Transfer,    // the connection broke or the reply could not be read
    Status,      // the server answered with a status other than 2xx
};

std::string_view HttpErrorName(HttpError error);

struct HttpResult {
    int status = 0;  // the server's status code; 0 when no reply arrived
    std::string body;
    HttpError error = HttpError::None;
    std::string message;  // what went wrong, for the log; empty on success

    bool Ok() const { return error == HttpError::None; }
};

struct HttpOptions {
    float timeoutSeconds = 10;
    size_t maxBodyBytes = 1 << 20;
    // When given, the result is dropped once this object or component is gone,
    // so a screen that closed never hears about its request.
    LifeHandle owner;
};

using HttpFields = std::vector<std::pair<std::string, std::string>>;
using HttpCallback = std::function<void(const HttpResult&)>;

// The parts of an http or https address; nullopt for anything else.
struct HttpAddress {
    std::string scheme;  // "http" or "https"
    std::string host;
    int port = 0;
    std::string target;  // path and query, at least "/"
};
std::optional<HttpAddress> ParseHttpAddress(std::string_view url);

// application/x-www-form-urlencoded, fields in the given order.
std::string FormEncode(const HttpFields& fields);

class Http : public Service {
public:
    using RequestId = uint64_t;

    explicit Http(World& world);
    ~Http() override;
    static Http& Of(World& world) { return world.Get<Http>(); }

    RequestId Get(const std::string& url, HttpCallback done, HttpOptions options = {});
    RequestId PostForm(const std::string& url, const HttpFields& fields, HttpCallback done,
                       HttpOptions options = {});
    // The callback of that request is not called; unknown ids are ignored.
    void Cancel(RequestId id);
    // Requests whose callback has not run yet.
    size_t Pending() const { return requests_.size(); }

    void OnPhase(Phase phase) override;

    struct Transfer;  // shared by the world's thread and the request's thread

private:
    struct Request {
        RequestId id;
        std::shared_ptr<Transfer> transfer;
        HttpCallback done;
        LifeHandle owner;
    };
    RequestId Start(const std::string& url, std::string method, std::string body, HttpCallback done,
                    HttpOptions options);
    void Deliver();
    void JoinStopped();

    std::vector<Request> requests_;
    // Cut-off requests whose threads have not ended yet.
    std::vector<std::shared_ptr<Transfer>> stopping_;
    RequestId nextId_ = 1;
};

}  // namespace engine
