/*
 * Turns one client's byte stream into ordered events with a state machine that runs over a single
 * buffer. Append adds a read and repeats Step until a step needs more bytes or the stream breaks,
 * so one read can yield several events or none. Uploads without a recognisable end finish only
 * through the caller, which waits for the silence given by QuietTimeout and then calls OnQuiet.
 * Once a break reason is set, no later call parses anything.
 */
#include "tools/gameserver/request_stream.hpp"

#include <algorithm>
#include <string_view>

#include "game/server/wire.hpp"

namespace gameserver {
namespace {
constexpr std::string_view kUploadMark = "[FILE|";

std::string_view AsText(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
}  // namespace

RequestStream::RequestStream() : RequestStream(Limits{}) {}
RequestStream::RequestStream(Limits limits) : limits_(limits) {}

// The view points into buffer_, so it must not be kept across an insert, erase or clear.
std::span<const uint8_t> RequestStream::Held() const {
    return std::span<const uint8_t>(buffer_).subspan(start_);
}

// The search position is relative to start_, so it has to go back to zero whenever start_ moves. n
// must not exceed Held().size().
void RequestStream::Consume(size_t n) {
    start_ += n;
    searchFrom_ = 0;
}

// A non-empty reason is itself the broken flag, so the text must never be empty. Returning false
// lets a step hand the result straight back and end the loop in Append.
bool RequestStream::Break(std::string reason) {
    brokenReason_ = std::move(reason);
    return false;
}

RequestStream::Status RequestStream::Append(std::span<const uint8_t> bytes,
                                            std::vector<Event>& out) {
    if (!brokenReason_.empty()) return Status::Broken;
    // Only OnQuiet leaves this state, so bytes arriving until then are dropped without being
    // buffered.
    if (state_ == State::DiscardUntilQuiet) return Status::Ok;
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    while (Step(out)) {
    }
    // Keep the buffer from growing at the front: drop what has been consumed.
    if (start_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(start_));
        start_ = 0;
    }
    return brokenReason_.empty() ? Status::Ok : Status::Broken;
}

bool RequestStream::Step(std::vector<Event>& out) {
    if (!brokenReason_.empty() || Held().empty()) return false;
    switch (state_) {
        case State::Text:
            return StepText(out);
        case State::SkipText:
            return StepSkip(out);
        case State::Picture:
            return StepPicture(out);
        case State::UntilQuiet:
            // The header is already consumed, so everything held belongs to the file and its size
            // is the upload's size so far.
            if (Held().size() > limits_.maxUpload)
                return Break("an upload larger than " + std::to_string(limits_.maxUpload) +
                             " bytes");
            return false;
        case State::DiscardUntilQuiet:
            start_ = buffer_.size();
            return false;
    }
    return false;
}

bool RequestStream::StepText(std::vector<Event>& out) {
    std::string_view held = AsText(Held());
    if (held.starts_with(kUploadMark)) {
        auto header = game::wire::ParseFileUploadHeader(Held());
        if (!header) {
            // The limit applies only while the header fails to parse; until it is passed, the step
            // waits for more bytes.
            if (held.size() > limits_.maxUploadHeader)
                return Break("an upload header that does not close");
            return false;
        }
        uploadPath_ = header->filePath;
        Consume(header->dataOffset);
        finder_ = ImageEndFinder();
        state_ = State::Picture;
        return true;
    }
    // A read may split the mark: "[FI" waits here, while "[FX" can no longer match and is searched
    // as text.
    if (kUploadMark.starts_with(held)) return false;  // may still become an upload

    std::string_view terminator = game::wire::kClientTerminator;
    size_t at = held.find(terminator, searchFrom_);
    // Covers both an overlong message still arriving and one that came whole. Nothing is consumed
    // here, so StepSkip finds the terminator itself.
    if ((at == std::string_view::npos && held.size() > limits_.maxMessage) ||
        (at != std::string_view::npos && at > limits_.maxMessage)) {
        state_ = State::SkipText;
        return true;
    }
    if (at == std::string_view::npos) {
        // The terminator may be split between reads, so its length minus one bytes are searched
        // again. With the five bytes of "|END|" and 10 held, the next search starts at 6.
        searchFrom_ = held.size() >= terminator.size() ? held.size() - terminator.size() + 1 : 0;
        return false;
    }
    Event event;
    event.text = std::string(held.substr(0, at));
    out.push_back(std::move(event));
    Consume(at + terminator.size());
    return true;
}

// Drops an oversized message up to its terminator, keeping only the bytes that may
// begin one.
bool RequestStream::StepSkip(std::vector<Event>& out) {
    std::string_view held = AsText(Held());
    std::string_view terminator = game::wire::kClientTerminator;
    size_t at = held.find(terminator);
    if (at == std::string_view::npos) {
        // Keeps a possible partial terminator: of 10 held bytes, 6 go and 4 stay.
        if (held.size() >= terminator.size()) Consume(held.size() - terminator.size() + 1);
        return false;
    }
    Consume(at + terminator.size());
    Event event;
    event.kind = Event::Kind::Skipped;
    event.problem = "a message larger than " + std::to_string(limits_.maxMessage) + " bytes";
    out.push_back(std::move(event));
    state_ = State::Text;
    return true;
}

bool RequestStream::StepPicture(std::vector<Event>& out) {
    auto result = finder_.Scan(Held());
    // Once the end is found, only the picture counts towards the limit, not messages that arrived
    // behind it.
    size_t seen = result == ImageEndFinder::Result::Found ? finder_.End() : Held().size();
    if (seen > limits_.maxUpload)
        return Break("an upload larger than " + std::to_string(limits_.maxUpload) + " bytes");
    switch (result) {
        case ImageEndFinder::Result::Found:
            EndUpload(out, finder_.End());
            return true;
        case ImageEndFinder::Result::NeedMore:
            return false;
        case ImageEndFinder::Result::NotAPicture:
            // Nothing is consumed, because the bytes scanned so far are the beginning of the file
            // that OnQuiet will deliver.
            state_ = State::UntilQuiet;
            return true;
        case ImageEndFinder::Result::Malformed:
            // Its end cannot be known: everything until the client falls quiet goes.
            state_ = State::DiscardUntilQuiet;
            start_ = buffer_.size();
            return false;
    }
    return false;
}

// Copies the file out before Consume moves past it. Bytes beyond size stay held and are parsed
// next as text or another upload.
void RequestStream::EndUpload(std::vector<Event>& out, size_t size) {
    Event event;
    event.kind = Event::Kind::Upload;
    event.filePath = std::move(uploadPath_);
    auto held = Held();
    event.file.assign(held.begin(), held.begin() + static_cast<ptrdiff_t>(size));
    out.push_back(std::move(event));
    Consume(size);
    state_ = State::Text;
}

// Clears the whole buffer, since leftover picture bytes would otherwise be read as text. The
// stream itself stays usable for the next message.
void RequestStream::FailUpload(std::vector<Event>& out, std::string problem) {
    Event event;
    event.kind = Event::Kind::UploadFailed;
    event.filePath = std::move(uploadPath_);
    event.problem = std::move(problem);
    out.push_back(std::move(event));
    buffer_.clear();
    start_ = 0;
    searchFrom_ = 0;
    state_ = State::Text;
}

std::optional<std::chrono::milliseconds> RequestStream::QuietTimeout() const {
    if (!brokenReason_.empty()) return std::nullopt;
    switch (state_) {
        case State::Text:
        case State::SkipText:
            return std::nullopt;
        case State::Picture:
            return limits_.stalledUpload;
        case State::UntilQuiet:
        case State::DiscardUntilQuiet:
            return limits_.quietEnd;
    }
    return std::nullopt;
}

void RequestStream::OnQuiet(std::vector<Event>& out) {
    if (!brokenReason_.empty()) return;
    switch (state_) {
        case State::Text:
        case State::SkipText:
            return;
        case State::UntilQuiet:
            // Silence is the boundary here, so all held bytes become the file.
            EndUpload(out, Held().size());
            return;
        case State::Picture:
            return FailUpload(out, "the picture stopped before its end");
        case State::DiscardUntilQuiet:
            return FailUpload(out, "not a well-formed picture");
    }
}

}  // namespace gameserver
