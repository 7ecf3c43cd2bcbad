/*
 * Exercises the HTTP client over real loopback sockets: a cpp-httplib server with ordinary, slow,
 * failing and oversized replies, and a bare listening socket that never replies. Fetch starts a
 * request and steps the world until the callback has stored a result, because delivery happens
 * only while frames run. The tests then look at that result, at the time it took, and at requests
 * whose callback must stay silent. The address parser is checked by itself, without a socket.
 */
#include "engine/http/http_client.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "engine/core/object.hpp"

namespace engine {
namespace {

using namespace std::chrono_literals;

// A cpp-httplib server on a loopback port chosen at run time.
class LoopbackServer {
public:
    httplib::Server server;

    LoopbackServer() {
        server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hi there", "text/plain");
        });
        // The delay gives a test time to destroy the request's owner before there is a reply to
        // deliver.
        server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(150ms);
            res.set_content("late", "text/plain");
        });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such file", "text/plain");
        });
        // set_content states the length in the headers, so this reply shows its 4096 bytes before
        // the body is read; /big-chunked covers the case where it cannot.
        server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(4096, 'x'), "text/plain");
        });
        // Chunked, so the size is only known while reading.
        server.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                std::string block(1024, 'y');
                // Eight blocks make 8192 bytes. Against a cap of 1024 the first block just fits
                // and the second goes over. A failed write means the client has hung up, and
                // returning false ends the reply.
                for (int i = 0; i < 8; ++i)
                    if (!sink.write(block.data(), block.size())) return false;
                sink.done();
                return true;
            });
        });
        // Headers at once, then one byte every 50 ms: each read is quick, the whole is slow.
        server.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
                // Left alone this takes about 5 s (100 times 50 ms), far beyond the 0.4 s limit it
                // is tested with. The flag is read on each turn so that shutting down waits for
                // one sleep at most, not for the whole reply.
                for (int i = 0; i < 100 && !stopping_; ++i) {
                    if (!sink.write("z", 1)) return false;
                    std::this_thread::sleep_for(50ms);
                }
                sink.done();
                return true;
            });
        });
        // Echoes the content type, the raw body and two decoded fields on separate lines, so one
        // comparison covers both the encoding sent and what a server reads out of it.
        server.Post("/form", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Content-Type") + "\n" + req.body + "\n" +
                                req.get_param_value("Name") + "|" + req.get_param_value("Content"),
                            "text/plain");
        });
        // Binding comes before the thread starts, so the port is already known when Url is first
        // called.
        port = server.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server.listen_after_bind(); });
        // The constructor returns only once the server runs. Otherwise a very short test could
        // call stop too early, and the join in the destructor could wait forever.
        while (!server.is_running())
            std::this_thread::sleep_for(1ms);
    }
    ~LoopbackServer() {
        // Set before stop so that a /trickle reply still being written leaves its loop; the join
        // has to wait for running handlers.
        stopping_ = true;
        server.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    int port = 0;

private:
    // Atomic because the destructor writes it on the test's thread while a handler reads it on one
    // of the server's.
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Accepts connections (the kernel completes them) and never writes a byte.
class SilentServer {
public:
    SilentServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port stays 0 and bind lets the kernel choose a free one; getsockname then
        // reads back which it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd_, 8);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~SilentServer() { close(fd_); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/Config.json"; }

    int port = 0;

private:
    int fd_ = -1;
};

// Runs frames until the request has been answered (or a generous bound passes).
std::optional<HttpResult> Fetch(World& world, const std::function<void(HttpCallback)>& start) {
    std::optional<HttpResult> result;
    start([&](const HttpResult& r) { result = r; });
    // The 10 s bound keeps a request that is never answered from hanging the test run; the result
    // is then empty, which callers must check before reading it.
    for (auto until = std::chrono::steady_clock::now() + 10s;
         !result && std::chrono::steady_clock::now() < until;) {
        world.Frame(1.f / 60);
        std::this_thread::sleep_for(2ms);
    }
    return result;
}

std::optional<HttpResult> FetchGet(World& world, const std::string& url, HttpOptions options = {}) {
    return Fetch(world, [&](HttpCallback done) { Http::Of(world).Get(url, done, options); });
}

TEST(HttpTest, GetHandsTheReplyOverInAFrameOnTheWorldsThread) {
    LoopbackServer server;
    World world;
    std::optional<HttpResult> result;
    std::thread::id calledOn;
    Http::Of(world).Get(server.Url("/hello"), [&](const HttpResult& r) {
        result = r;
        calledOn = std::this_thread::get_id();
    });
    // Time enough for the loopback reply to arrive while no frame runs, so a result at this point
    // could only have come from outside a frame.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(result) << "delivered outside a frame";
    for (int i = 0; i < 500 && !result; ++i) {
        world.Frame(1.f / 60);
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->Ok()) << result->message;
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, "hi there");
    // The test's own thread calls Frame, so it counts as the world's thread here.
    EXPECT_EQ(calledOn, std::this_thread::get_id());
    EXPECT_EQ(Http::Of(world).Pending(), 0u);
}

TEST(HttpTest, FormPostIsUrlEncodedInFieldOrder) {
    LoopbackServer server;
    World world;
    // The values hold the characters that have a meaning in a form body, plus letters outside
    // ASCII, which are escaped byte by byte in UTF-8: ê becomes %C3%AA.
    HttpFields fields = {{"Name", "Lê Văn & co"}, {"Content", "a=b+c 100%"}, {"Key", "QUJD/+=="}};
    auto result = Fetch(world, [&](HttpCallback done) {
        Http::Of(world).PostForm(server.Url("/form"), fields, done);
    });
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->Ok()) << result->message;
    // A space turns into a plus and a real plus into %2B, so "a=b+c 100%" travels as
    // "a%3Db%2Bc+100%25" and the last line shows it decoded unchanged.
    EXPECT_EQ(result->body,
              "application/x-www-form-urlencoded\n"
              "Name=L%C3%AA+V%C4%83n+%26+co&Content=a%3Db%2Bc+100%25&Key=QUJD%2F%2B%3D%3D\n"
              "Lê Văn & co|a=b+c 100%");
}

TEST(HttpTest, FailuresAreToldApart) {
    LoopbackServer server;
    SilentServer silent;
    int closedPort;
    {
        // Borrows a free port and closes it at the end of the block, which leaves a port where
        // nothing listens and a connection is refused.
        SilentServer gone;
        closedPort = gone.port;
    }
    HttpOptions small;
    small.maxBodyBytes = 1024;
    small.timeoutSeconds = 5;
    HttpOptions quick;
    quick.timeoutSeconds = 0.4f;
    struct Case {
        std::string url;
        HttpOptions options;
        HttpError error;
        int status;
    };
    // Only the 404 keeps its status. The replies cut off by the cap or the time limit expect 0,
    // although /trickle sends its headers at once. The last address contains line breaks and must
    // be refused as an address instead of reaching the server as extra header lines.
    const Case cases[] = {
        {server.Url("/missing"), {}, HttpError::Status, 404},
        {server.Url("/big"), small, HttpError::TooLarge, 0},
        {server.Url("/big-chunked"), small, HttpError::TooLarge, 0},
        {server.Url("/trickle"), quick, HttpError::Timeout, 0},
        {silent.Url(), quick, HttpError::Timeout, 0},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/", {}, HttpError::Connect, 0},
        {"ftp://127.0.0.1/file", {}, HttpError::BadAddress, 0},
        {server.Url("/hello HTTP/1.1\r\nX-Injected: 1\r\n"), {}, HttpError::BadAddress, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // A new world for each case, so no request or late result carries over into the next.
        World world;
        auto started = std::chrono::steady_clock::now();
        auto result = FetchGet(world, c.url, c.options);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->error, c.error)
            << HttpErrorName(result->error) << ": " << result->message;
        EXPECT_EQ(result->status, c.status);
        EXPECT_FALSE(result->message.empty());
        // A time limit is a promise to the caller: the failure comes within it.
        EXPECT_LT(std::chrono::steady_clock::now() - started,
                  std::chrono::duration<float>(c.options.timeoutSeconds) + 1s);
    }
}

TEST(HttpTest, CancelledOrOrphanedRequestsAreNeverAnswered) {
    LoopbackServer server;
    World world;
    Object* screen = world.CreateObject("Screen");
    int called = 0;
    HttpOptions owned;
    owned.owner = screen->Life();
    Http& http = Http::Of(world);
    Http::RequestId cancelled =
        http.Get(server.Url("/hello"), [&](const HttpResult&) { ++called; });
    http.Get(
        server.Url("/slow"), [&](const HttpResult&) { ++called; }, owned);
    // No frame has run since the request started, so its callback cannot have been called yet,
    // even if the reply is already in.
    http.Cancel(cancelled);
    // Happens well inside the 150 ms that /slow takes, so the owner is gone before the reply is
    // written.
    Object::Destroy(screen);
    // At least 600 ms when nothing is dropped early, which outlasts the slow reply; a callback
    // that was wrongly kept would have run by then.
    for (int i = 0; i < 300 && http.Pending() > 0; ++i) {
        world.Frame(1.f / 60);
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(http.Pending(), 0u);
    EXPECT_EQ(called, 0);
}

TEST(HttpTest, AWorldEndsAtOnceWithARequestStillWaiting) {
    SilentServer silent;
    auto started = std::chrono::steady_clock::now();
    {
        // Destroyed at the end of this block, inside the measured time. Waiting for the request's
        // own 30 s limit would break the 5 s bound below.
        World world;
        HttpOptions patient;
        patient.timeoutSeconds = 30;
        Http::Of(world).Get(
            silent.Url(), [](const HttpResult&) { ADD_FAILURE(); }, patient);
        world.Frames(3);
        std::this_thread::sleep_for(100ms);  // connected and waiting
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(HttpAddressTest, ParsesHttpAndHttpsOnly) {
    struct Case {
        const char* url;
        bool valid;
        // The defaults let a refused address be listed with its text and false alone.
        const char* scheme = "";
        const char* host = "";
        int port = 0;
        const char* target = "";
    };
    // A missing port becomes 80 or 443 by scheme, a missing path becomes "/", also in front of a
    // query, and the scheme comes back in lower case. An IPv6 host keeps its brackets. Ports 0,
    // 99999 and an empty one are refused, as are user names, spaces and line breaks.
    const Case cases[] = {
        {"http://127.0.0.1:7580/Config.json", true, "http", "127.0.0.1", 7580, "/Config.json"},
        {"HTTPS://example.org", true, "https", "example.org", 443, "/"},
        {"http://example.org?q=1", true, "http", "example.org", 80, "/?q=1"},
        {"http://[::1]:8080/a", true, "http", "[::1]", 8080, "/a"},
        {"ftp://example.org/", false},
        {"example.org/x", false},
        {"http://", false},
        {"http://host:0/", false},
        {"http://host:99999/", false},
        {"http://host:/", false},
        {"http://user@host/", false},
        {"http://host/a b", false},
        {"http://host/a\nb", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto address = ParseHttpAddress(c.url);
        ASSERT_EQ(address.has_value(), c.valid);
        // A refused address has no parts to compare, and reading the empty optional would be
        // undefined.
        if (!c.valid) continue;
        EXPECT_EQ(address->scheme, c.scheme);
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
        EXPECT_EQ(address->target, c.target);
    }
}

}  // namespace
}  // namespace engine
