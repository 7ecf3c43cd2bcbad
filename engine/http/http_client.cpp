/*
 * Runs HTTP requests without blocking the frame: each sent request gets its own thread, and its
 * callback is called later, on the world's side. Start checks the address, fills a Transfer and
 * launches the thread, which works on that Transfer alone and sets `finished` as its last step.
 * Deliver, run in the NetReceive phase, collects finished, late and cancelled requests and then
 * calls the callbacks. Transfers that are cut off while their thread still runs move to stopping_
 * and are joined once it is done. A Transfer must outlive its thread, which holds only a raw
 * pointer to it.
 */
#include "engine/http/http_client.hpp"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <system_error>
#include <thread>

namespace engine {

using Clock = std::chrono::steady_clock;

// Everything the request's thread touches lives here, so that thread never
// reaches into the world (or its thread_local state).
struct Http::Transfer {
    // Stays null when the address was refused, which is why Cancel and the destructor test it
    // before calling stop.
    std::unique_ptr<httplib::Client> client;
    httplib::Request request;
    // One end time for the whole request, checked both by the receiving thread and by Deliver. The
    // library's own timeouts cover single waits only.
    Clock::time_point deadline;
    float limitSeconds = 0;
    size_t maxBodyBytes = 0;
    std::thread thread;

    HttpResult result;                  // written by the thread before `finished`
    std::atomic<bool> finished{false};  // the thread is done with the transfer

    // Set by the callbacks on the request's thread before they abort it.
    bool tooLarge = false;
    bool overDeadline = false;
    std::string body;
};

namespace {

bool IsUnsafeByte(unsigned char c) {
    // Takes in all control characters, carriage return and line feed among them, as well as the
    // space and DEL. Bytes from 0x80 up pass this test.
    return c <= 0x20 || c == 0x7f;
}

bool IsHostByte(unsigned char c) {
    // Colons, brackets and '@' are not in the set, so a host with user data in front of it is
    // refused.
    return std::isalnum(c) || c == '-' || c == '.' || c == '_';
}

// A status of 0 means that there is no HTTP status to report.
HttpResult Failure(HttpError error, std::string message, int status = 0) {
    HttpResult result;
    result.error = error;
    result.message = std::move(message);
    result.status = status;
    return result;
}

std::string Seconds(float seconds) {
    // The text is in whole milliseconds with the rest cut off: 2.5 becomes "2500 ms".
    return std::to_string(static_cast<int>(seconds * 1000)) + " ms";
}

// Only httplib's own errors that are about reaching the server count as Connect.
HttpResult FromLibraryError(httplib::Error error, const Http::Transfer& transfer) {
    float limit = transfer.limitSeconds;
    // Tested first because the library only knows that a callback aborted the transfer. The flag
    // holds the real cause, and without it a reply over the cap would be reported as a failed
    // transfer or a timeout.
    if (transfer.tooLarge)
        return Failure(HttpError::TooLarge, "the reply is larger than " +
                                                std::to_string(transfer.maxBodyBytes) + " bytes");
    // The clock is checked as well as the flag, because a silent server never triggers the body
    // callback that sets overDeadline.
    bool late = transfer.overDeadline || Clock::now() >= transfer.deadline;
    switch (error) {
        case httplib::Error::Connection:
        case httplib::Error::BindIPAddress:
        case httplib::Error::SSLConnection:
        case httplib::Error::SSLLoadingCerts:
        case httplib::Error::SSLServerVerification:
            return Failure(HttpError::Connect, "no connection: " + httplib::to_string(error));
        case httplib::Error::ConnectionTimeout:
            return Failure(HttpError::Timeout, "no connection within " + Seconds(limit));
        default:
            // Other library errors, such as a failed read, count as a timeout once the deadline
            // has passed and as a transfer failure before it.
            if (late) return Failure(HttpError::Timeout, "no reply within " + Seconds(limit));
            return Failure(HttpError::Transfer,
                           "the transfer failed: " + httplib::to_string(error));
    }
}

// Body of the request's thread. The reply's content arrives through the content receiver in
// transfer.body, so the body is taken from there and not from response.
void Run(Http::Transfer& transfer) {
    httplib::Response response;
    httplib::Error error = httplib::Error::Success;
    bool sent = transfer.client->send(transfer.request, response, error);
    HttpResult result;
    if (!sent) {
        result = FromLibraryError(error, transfer);
    } else if (response.status < 200 || response.status >= 300) {
        // Any answer outside 200 to 299 is an error, but the body is kept so that the caller can
        // read the server's explanation.
        result = Failure(HttpError::Status,
                         "the server answered " + std::to_string(response.status), response.status);
        result.body = std::move(transfer.body);
    } else {
        result.status = response.status;
        result.body = std::move(transfer.body);
    }
    transfer.result = std::move(result);
    // Must stay the last step. The atomic store publishes the result written before it, and
    // Deliver reads result only after it has seen this flag set.
    transfer.finished = true;
}

template <typename Duration>
std::pair<time_t, time_t> SecondsAndMicros(Duration d) {
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    // Keeps the timeout from becoming zero when the duration is shorter than a microsecond. A
    // duration of 2.5 s gives the pair 2 and 500000.
    if (micros < 1) micros = 1;
    return {static_cast<time_t>(micros / 1000000), static_cast<time_t>(micros % 1000000)};
}

}  // namespace

std::string_view HttpErrorName(HttpError error) {
    switch (error) {
        case HttpError::None:
            return "none";
        case HttpError::BadAddress:
            return "bad address";
        case HttpError::Connect:
            return "connect";
        case HttpError::Timeout:
            return "timeout";
        case HttpError::TooLarge:
            return "too large";
        case HttpError::Transfer:
            return "transfer";
        case HttpError::Status:
            return "status";
    }
    // Reached only by a value that matches none of the cases above.
    return "?";
}

std::optional<HttpAddress> ParseHttpAddress(std::string_view url) {
    // Anything that could end the request line or start a header is refused.
    if (std::any_of(url.begin(), url.end(), [](char c) { return IsUnsafeByte(c); }))
        return std::nullopt;
    HttpAddress address;
    size_t colon = url.find("://");
    if (colon == std::string_view::npos) return std::nullopt;
    std::string scheme(url.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "http" && scheme != "https") return std::nullopt;
    address.scheme = scheme;
    std::string_view rest = url.substr(colon + 3);
    // A query may follow the host directly, so '?' ends the authority just as '/' does. If neither
    // is found, everything left is authority.
    size_t targetAt = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, targetAt);
    address.target = targetAt == std::string_view::npos ? "/" : std::string(rest.substr(targetAt));
    if (address.target.front() == '?') address.target.insert(0, "/");

    std::string_view portText;
    // A bracketed IPv6 address has colons of its own, so the port is looked for only after the
    // closing bracket. The host keeps its brackets, as they are needed again when Start rebuilds
    // the address.
    if (authority.starts_with('[')) {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        std::string_view inside = authority.substr(1, close - 1);
        if (inside.empty() ||
            inside.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
            return std::nullopt;
        address.host = std::string(authority.substr(0, close + 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty() && !after.starts_with(':')) return std::nullopt;
        if (!after.empty()) portText = after.substr(1);
    } else {
        // Splits at the last colon. An earlier one stays in the host part and fails the host
        // check, so "a:b:80" is refused.
        size_t portAt = authority.rfind(':');
        std::string_view host = authority.substr(0, portAt);
        if (portAt != std::string_view::npos) portText = authority.substr(portAt + 1);
        if (host.empty() || !std::all_of(host.begin(), host.end(), [](char c) {
                return IsHostByte(static_cast<unsigned char>(c));
            }))
            return std::nullopt;
        address.host = std::string(host);
    }
    address.port = address.scheme == "https" ? 443 : 80;
    // The second test is for a bare "[::1]", which contains colons but no port and so keeps the
    // scheme's default.
    if (authority.find(':') != std::string_view::npos && !authority.ends_with(']')) {
        int port = 0;
        auto [end, parsed] =
            std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // The whole text must be a number from 1 to 65535. "80x" stops before the end, "-1" and
        // "70000" are out of range, and "h:" leaves nothing to parse; each is refused.
        if (portText.empty() || parsed != std::errc() || end != portText.data() + portText.size() ||
            port < 1 || port > 65535)
            return std::nullopt;
        address.port = port;
    }
    return address;
}

// Builds a form body and keeps the fields in the order given, duplicates included. The pair "a b"
// and "1&2" becomes "a+b=1%262".
std::string FormEncode(const HttpFields& fields) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    auto encode = [&](const std::string& text) {
        // The unsigned type matters: with a signed char, a byte above 0x7f would give a negative
        // index into kHex below. The byte 0xC3 is written as "%C3".
        for (unsigned char c : text) {
            if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '*') {
                out += static_cast<char>(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
        }
    };
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += '&';
        encode(fields[i].first);
        out += '=';
        encode(fields[i].second);
    }
    return out;
}

Http::Http(World&) {}

Http::~Http() {
    // A request still under way is cut off; its thread then ends at once (or,
    // while it is still connecting, at its time limit at the latest).
    for (Request& r : requests_)
        stopping_.push_back(std::move(r.transfer));
    // All clients are stopped before the first join, so the waits overlap instead of adding up.
    // Callbacks still pending are dropped, not called.
    for (auto& t : stopping_)
        if (t->client) t->client->stop();
    // Destroying a std::thread that is still joinable ends the program, and the thread still uses
    // the Transfer until it returns.
    for (auto& t : stopping_)
        if (t->thread.joinable()) t->thread.join();
}

void Http::JoinStopped() {
    std::erase_if(stopping_, [](const std::shared_ptr<Transfer>& t) {
        // A thread that is still running is left for a later call, so the join below waits only
        // for one that has already set its flag and has next to nothing left to do.
        if (!t->finished) return false;
        if (t->thread.joinable()) t->thread.join();
        return true;
    });
}

Http::RequestId Http::Get(const std::string& url, HttpCallback done, HttpOptions options) {
    return Start(url, "GET", {}, std::move(done), std::move(options));
}

Http::RequestId Http::PostForm(const std::string& url, const HttpFields& fields, HttpCallback done,
                               HttpOptions options) {
    return Start(url, "POST", FormEncode(fields), std::move(done), std::move(options));
}

Http::RequestId Http::Start(const std::string& url, std::string method, std::string body,
                            HttpCallback done, HttpOptions options) {
    auto transfer = std::make_shared<Transfer>();
    RequestId id = nextId_++;
    // The entry is stored before anything can fail, so a bad address or a thread that cannot start
    // also reaches the callback through Deliver. Only owner is moved out of options; its other
    // fields are still read below.
    requests_.push_back({id, transfer, std::move(done), std::move(options.owner)});
    std::optional<HttpAddress> address = ParseHttpAddress(url);
    if (!address) {
        // Reported in the next frame like every other result, never from inside the call.
        transfer->result = Failure(HttpError::BadAddress, "not an http or https address");
        transfer->finished = true;
        return id;
    }
    // A zero or negative timeout becomes one millisecond.
    float limit = std::max(options.timeoutSeconds, 0.001f);
    auto limitDuration =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<float>(limit));
    transfer->deadline = Clock::now() + limitDuration;
    transfer->limitSeconds = limit;
    transfer->maxBodyBytes = options.maxBodyBytes;

    transfer->client = std::make_unique<httplib::Client>(address->scheme + "://" + address->host +
                                                         ":" + std::to_string(address->port));
    auto [sec, usec] = SecondsAndMicros(limitDuration);
    // The full limit goes to each of the three kinds of wait, so together they could exceed it.
    // The deadline is what bounds the request as a whole.
    transfer->client->set_connection_timeout(sec, usec);
    transfer->client->set_read_timeout(sec, usec);
    transfer->client->set_write_timeout(sec, usec);
    transfer->client->set_follow_location(true);
    transfer->client->set_keep_alive(false);
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    transfer->client->enable_server_certificate_verification(true);
#endif

    httplib::Request& request = transfer->request;
    request.method = std::move(method);
    request.path = address->target;
    request.headers.emplace("User-Agent", "duel");
    if (request.method == "POST") {
        request.body = std::move(body);
        request.headers.emplace("Content-Type", "application/x-www-form-urlencoded");
    }
    // A raw pointer is enough, because the Transfer is released only after its thread has been
    // joined. A shared_ptr captured in these handlers would make the Transfer own itself and never
    // be freed.
    Transfer* t = transfer.get();
    request.response_handler = [t](const httplib::Response& response) {
        // Refuses an oversized reply by its declared length, before any of the body is read. A
        // length equal to the cap is accepted.
        if (response.has_header("Content-Length") &&
            response.get_header_value<uint64_t>("Content-Length") > t->maxBodyBytes) {
            t->tooLarge = true;
            return false;
        }
        return true;
    };
    // The body is collected here rather than by the library, so that the cap
    // and the time limit also hold for chunked replies and ones ended by a close.
    request.content_receiver = [t](const char* data, size_t length, uint64_t, uint64_t) {
        // Checked before appending, so body never grows past the cap. With a cap of 100 and 90
        // bytes held, a piece of 10 fits and one of 11 aborts the transfer.
        if (t->body.size() + length > t->maxBodyBytes) {
            t->tooLarge = true;
            return false;
        }
        if (Clock::now() >= t->deadline) {
            t->overDeadline = true;
            return false;
        }
        t->body.append(data, length);
        return true;
    };
    try {
        transfer->thread = std::thread([t] { Run(*t); });
    } catch (const std::system_error& e) {
        // No thread exists in this case, so the result is filled in here and Deliver finds nothing
        // to join.
        transfer->result = Failure(HttpError::Transfer, std::string("cannot start: ") + e.what());
        transfer->finished = true;
    }
    return id;
}

void Http::Cancel(RequestId id) {
    auto it = std::find_if(requests_.begin(), requests_.end(),
                           [id](const Request& r) { return r.id == id; });
    if (it == requests_.end()) return;
    // A null callback marks the request as cancelled. The entry stays in requests_ until the next
    // Deliver removes it, and an unknown id or one already delivered is ignored.
    it->done = nullptr;
    if (it->transfer->client) it->transfer->client->stop();
}

void Http::OnPhase(Phase phase) {
    if (phase == Phase::NetReceive) Deliver();
}

void Http::Deliver() {
    // Callbacks may start or cancel requests: results are taken out first.
    std::vector<std::pair<HttpCallback, HttpResult>> ready;
    Clock::time_point now = Clock::now();
    for (auto it = requests_.begin(); it != requests_.end();) {
        // The reference stays valid when the shared_ptr is moved into stopping_ below, because the
        // Transfer itself does not move.
        Transfer& t = *it->transfer;
        // Read once, since the thread may set the flag at any moment. The checks below must all
        // act on the same answer.
        bool finished = t.finished;
        bool overdue = !finished && t.client && now >= t.deadline;
        // Only a request that is running, within its time and still has a callback waits for
        // another frame. A cancelled one falls through and is removed without a result.
        if (!finished && !overdue && it->done) {
            ++it;
            continue;
        }
        if (!finished) {
            // Cut off a server that keeps the request alive past its limit; the
            // thread ends soon after and is joined below, once it has.
            t.client->stop();
            stopping_.push_back(std::move(it->transfer));
            // An owner that is no longer alive gets no callback, while a request without an owner
            // always does.
            if (it->done && (!it->owner || it->owner->alive))
                ready.emplace_back(
                    std::move(it->done),
                    Failure(HttpError::Timeout, "no reply within " + Seconds(t.limitSeconds)));
        } else {
            // The flag is already set, so this join is short. It has to come before the erase,
            // which may release the last hold on the Transfer.
            if (t.thread.joinable()) t.thread.join();
            if (it->done && (!it->owner || it->owner->alive))
                ready.emplace_back(std::move(it->done), std::move(t.result));
        }
        it = requests_.erase(it);
    }
    JoinStopped();
    for (auto& entry : ready)  // not a structured binding: clang 14 cannot capture one
        World::Guard("http result", [&] { entry.first(entry.second); });
}

}  // namespace engine
