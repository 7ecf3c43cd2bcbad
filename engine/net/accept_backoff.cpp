/*
 * Counts failed accepts, tells the listener how long to pause, and folds the failures between two
 * log lines into one count.
 */
#include "engine/net/accept_backoff.hpp"

#include "engine/core/log.hpp"

namespace engine::net {

AcceptBackoff::AcceptBackoff(std::string server, Options options)
    : server_(std::move(server)), options_(options) {}

std::chrono::milliseconds AcceptBackoff::Failed(const std::string& reason, Clock::time_point now) {
    ++failures_;
    ++unlogged_;
    // The first failure is logged at once. With one every 50 ms and the default interval, the next
    // line comes 1000 ms later and reports 20.
    if (!logged_ || now - lastLog_ >= options_.logEvery) {
        if (unlogged_ == 1)
            Log::Warn("{}: accept failed: {}; retrying in {} ms", server_, reason,
                      options_.pause.count());
        else
            Log::Warn("{}: accept failed {} times since the last report: {}; retrying every {} ms",
                      server_, unlogged_, reason, options_.pause.count());
        ++logLines_;
        unlogged_ = 0;
        lastLog_ = now;
        logged_ = true;
    }
    return options_.pause;
}

}  // namespace engine::net
