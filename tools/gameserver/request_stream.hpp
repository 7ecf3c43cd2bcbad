#pragma once
// Cuts what one client sends into text messages and file uploads. Text messages
// end with "|END|". An upload is "[FILE|" + path + "] " followed by the raw file,
// with no length and no terminator, so its end is found from the file itself:
//
//  - a JPEG or PNG is walked by its own structure (ImageEndFinder) and ends
//    exactly where the picture ends; bytes after it are the next message;
//  - anything else ends when the client falls quiet (QuietTimeout), which is the
//    only boundary such bytes have;
//  - a picture that stops arriving before its end is given up after a longer
//    silence, so a broken upload never holds the connection for ever.
//
// A text message over its size limit is skipped up to its terminator and reported.
// An upload over its limit, or an upload header that never closes, breaks the
// stream: nothing after it can be told apart any more.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/gameserver/image_end.hpp"

namespace gameserver {

class RequestStream {
public:
    struct Limits {
        size_t maxMessage = 1u << 20;  // one encoded text message
        size_t maxUpload = 1u << 20;   // one file
        size_t maxUploadHeader = 256;
        std::chrono::milliseconds quietEnd{250};        // ends an upload of another kind
        std::chrono::milliseconds stalledUpload{5000};  // gives up an unfinished picture
    };
    struct Event {
        enum class Kind { Text, Upload, UploadFailed, Skipped };
        Kind kind = Kind::Text;
        std::string text;  // Text: the encoded message, without "|END|"
        std::string filePath;
        std::vector<uint8_t> file;  // Upload
        std::string problem;        // UploadFailed, Skipped
    };
    enum class Status { Ok, Broken };

    RequestStream();
    explicit RequestStream(Limits limits);

    // Appends one read; complete messages and uploads go to `out` in order.
    Status Append(std::span<const uint8_t> bytes, std::vector<Event>& out);
    // How long a silence from now ends the upload in progress; nullopt when the
    // stream does not wait for one.
    std::optional<std::chrono::milliseconds> QuietTimeout() const;
    // The client has been silent for QuietTimeout(): ends or gives up the upload.
    void OnQuiet(std::vector<Event>& out);
    const std::string& BrokenReason() const { return brokenReason_; }
    size_t Pending() const { return buffer_.size() - start_; }

private:
    enum class State { Text, SkipText, Picture, UntilQuiet, DiscardUntilQuiet };

    bool Step(std::vector<Event>& out);  // false: waiting for more bytes
    bool StepText(std::vector<Event>& out);
    bool StepSkip(std::vector<Event>& out);
    bool StepPicture(std::vector<Event>& out);
    std::span<const uint8_t> Held() const;
    void Consume(size_t n);
    void EndUpload(std::vector<Event>& out, size_t size);
    void FailUpload(std::vector<Event>& out, std::string problem);
    bool Break(std::string reason);

    Limits limits_;
    State state_ = State::Text;
    std::vector<uint8_t> buffer_;
    size_t start_ = 0;       // first byte not yet consumed
    size_t searchFrom_ = 0;  // text: terminator search resumes here (relative to start_)
    std::string uploadPath_;
    ImageEndFinder finder_;
    std::string brokenReason_;
};

}  // namespace gameserver
