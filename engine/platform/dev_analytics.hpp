#pragma once
// The development analytics provider: one log line per screen view or event,
// and the most recent of them kept in order for tests and tools to read.
#include <cstdint>
#include <deque>
#include <string>

#include "engine/platform/analytics.hpp"

namespace engine {

struct AnalyticsRecord {
    enum class Kind { Screen, Event } kind = Kind::Event;
    std::string screen;                   // Screen
    std::string category, action, label;  // Event
    int64_t value = 0;

    bool operator==(const AnalyticsRecord&) const = default;
};

class DevAnalytics : public Analytics {
public:
    // Older records are dropped beyond this many, so a long run stays small.
    static constexpr size_t kKeptRecords = 1000;

    explicit DevAnalytics(World& world);

    void LogScreen(const std::string& screen) override;
    void LogEvent(const std::string& category, const std::string& action, const std::string& label,
                  int64_t value) override;
    void Shutdown() override;

    const std::deque<AnalyticsRecord>& Records() const { return records_; }
    bool IsShutDown() const { return shutDown_; }

private:
    void Keep(AnalyticsRecord record);

    std::deque<AnalyticsRecord> records_;
    bool shutDown_ = false;
};

// `text` in double quotes, with quotes, backslashes and control characters
// escaped, so text from outside cannot break a log line.
std::string QuotedForLog(const std::string& text);

}  // namespace engine
