/*
 * Writes screen views and events to the log and keeps each as a record, until Shutdown makes later
 * calls do nothing. Text passes through QuotedForLog for the log line only; the records hold it
 * unescaped.
 */
#include "engine/platform/dev_analytics.hpp"

#include "engine/core/log.hpp"

namespace engine {

std::string QuotedForLog(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would count as control
        // characters, so UTF-8 text would be escaped.
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            out += fmt::format("\\x{:02x}", byte);
        } else {
            out += c;
        }
    }
    return out + "\"";
}

DevAnalytics::DevAnalytics(World&) {}

void DevAnalytics::LogScreen(const std::string& screen) {
    if (shutDown_) return;
    Log::Info("analytics: screen {}", QuotedForLog(screen));
    AnalyticsRecord record;
    record.kind = AnalyticsRecord::Kind::Screen;
    record.screen = screen;
    Keep(std::move(record));
}

void DevAnalytics::LogEvent(const std::string& category, const std::string& action,
                            const std::string& label, int64_t value) {
    if (shutDown_) return;
    Log::Info("analytics: event {} action {} label {} value {}", QuotedForLog(category),
              QuotedForLog(action), QuotedForLog(label), value);
    Keep({AnalyticsRecord::Kind::Event, "", category, action, label, value});
}

void DevAnalytics::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    Log::Info("analytics: shut down");
}

void DevAnalytics::Keep(AnalyticsRecord record) {
    records_.push_back(std::move(record));
    // Trimmed after adding: the 1001st record pushes out the oldest.
    if (records_.size() > kKeptRecords) records_.pop_front();
}

}  // namespace engine
