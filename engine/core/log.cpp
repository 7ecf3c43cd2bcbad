/*
 * Filters messages by a process-wide level and sends them to the calling thread's sink, or to
 * stderr when it has none. The level and the count of caught exceptions are atomics shared by all
 * threads, while the sink is thread-local and needs no lock. Exceptions reported by callbacks are
 * counted first and then logged through the same path.
 */
#include "engine/core/log.hpp"

#include <cstdio>
#include <mutex>

namespace engine {
namespace {
std::atomic<int> gLevel{static_cast<int>(LogLevel::Info)};
std::atomic<int> gCaught{0};
std::mutex gWriteMutex;
thread_local Log::Sink tSink;

const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warn";
        case LogLevel::Error:
            return "error";
        default:
            return "";
    }
}
}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
    // Emit tests the level before formatting, but direct callers such as CaughtException arrive
    // unfiltered. Off ranks above Error, so at that level the four real levels are all dropped.
    if (level < Level()) return;
    if (tSink) {
        tSink(level, text);
        return;
    }
    std::lock_guard lock(gWriteMutex);
    // A string_view need not end in a zero byte, so its length is passed explicitly.
    std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), static_cast<int>(text.size()),
                 text.data());
}

void Log::CaughtException(std::string_view where, std::string_view what) {
    // Counted before the level filter, so the total grows even while logging is off.
    gCaught.fetch_add(1, std::memory_order_relaxed);
    Write(LogLevel::Error, fmt::format("exception in {}: {}", where, what));
}

int Log::CaughtExceptionCount() {
    return gCaught.load(std::memory_order_relaxed);
}
void Log::SetLevel(LogLevel level) {
    gLevel.store(static_cast<int>(level));
}
LogLevel Log::Level() {
    return static_cast<LogLevel>(gLevel.load(std::memory_order_relaxed));
}
void Log::SetThreadSink(Sink sink) {
    tSink = std::move(sink);
}

}  // namespace engine
