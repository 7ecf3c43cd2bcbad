#pragma once
// Diagnostic log to stderr with levels. Callers pass fmt-style format strings.
// The frame loop reports every callback that threw through `CaughtException`,
// which tests watch: a test fails when a hook threw unless it expected it.
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace engine {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Write(LogLevel level, std::string_view text);
    template <typename... Args>
    static void Debug(fmt::format_string<Args...> f, Args&&... args) {
        Emit(LogLevel::Debug, f, std::forward<Args>(args)...);
    }
    template <typename... Args>
    static void Info(fmt::format_string<Args...> f, Args&&... args) {
        Emit(LogLevel::Info, f, std::forward<Args>(args)...);
    }
    template <typename... Args>
    static void Warn(fmt::format_string<Args...> f, Args&&... args) {
        Emit(LogLevel::Warning, f, std::forward<Args>(args)...);
    }
    template <typename... Args>
    static void Error(fmt::format_string<Args...> f, Args&&... args) {
        Emit(LogLevel::Error, f, std::forward<Args>(args)...);
    }

    // Logs a callback that threw; the frame goes on.
    static void CaughtException(std::string_view where, std::string_view what);
    // Number of callbacks that threw since the process started (all threads).
    static int CaughtExceptionCount();

    static void SetLevel(LogLevel level);
    static LogLevel Level();
    // Replaces the stderr sink for the calling thread (tests); nullptr restores it.
    static void SetThreadSink(Sink sink);

private:
    template <typename... Args>
    static void Emit(LogLevel level, fmt::format_string<Args...> f, Args&&... args) {
        if (level < Level()) return;
        Write(level, fmt::format(f, std::forward<Args>(args)...));
    }
};

}  // namespace engine
