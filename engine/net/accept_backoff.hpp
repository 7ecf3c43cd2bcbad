#pragma once
// Pacing for a listener whose accepts keep failing. Out of file descriptors, accept
// fails at once for as long as the queued connections wait, so retrying straight
// away spins a core and floods the log. The listener waits `pause` before its next
// try, and the failures are logged at most once per `logEvery`, each line saying
// how many failures it stands for. Thread-safe counters; one listener per object.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace engine::net {

class AcceptBackoff {
public:
    using Clock = std::chrono::steady_clock;
    struct Options {
        std::chrono::milliseconds pause{50};
        std::chrono::milliseconds logEvery{1000};
    };

    explicit AcceptBackoff(std::string server, Options options);
    explicit AcceptBackoff(std::string server) : AcceptBackoff(std::move(server), Options{}) {}

    // One failed accept; returns how long to wait before accepting again.
    std::chrono::milliseconds Failed(const std::string& reason,
                                     Clock::time_point now = Clock::now());

    uint64_t Failures() const { return failures_; }
    uint64_t LogLines() const { return logLines_; }

private:
    std::string server_;
    Options options_;
    std::atomic<uint64_t> failures_{0};
    std::atomic<uint64_t> logLines_{0};
    uint64_t unlogged_ = 0;
    Clock::time_point lastLog_{};
    bool logged_ = false;
};

}  // namespace engine::net
