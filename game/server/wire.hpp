#pragma once
// The game server's byte protocol, shared by the client and the stand-in server:
// the substituted Base64 text encoding, the two terminators, the framing of the
// received byte stream, file uploads and downloads, and the reading of one
// received message into what it asks for. Nothing here knows about worlds,
// sockets or threads.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace game::wire {

using Bytes = std::vector<uint8_t>;

inline constexpr std::string_view kClientTerminator = "|END|";    // client to server
inline constexpr std::string_view kServerTerminator = "--end--";  // server to client
inline constexpr size_t kReadSize = 10240;                        // one receive at most
// Bytes held back while waiting for a terminator; a peer that sends more without
// one is broken or hostile, and the connection ends.
inline constexpr size_t kMaxPendingBytes = 8u << 20;

// The standard Base64 alphabet followed by the padding character.
inline constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

// Base64 whose 65 characters are replaced through a table shared with the server:
// standard character i is written as table[i].
class Base64Codec {
public:
    // nullopt when `table` is not a permutation of the 65 standard characters.
    static std::optional<Base64Codec> FromTable(std::string_view table);

    std::string Encode(std::string_view bytes) const;
    // nullopt when `text` is not valid substituted Base64. Whitespace is skipped.
    std::optional<std::string> Decode(std::string_view text) const;

private:
    Base64Codec() = default;
    char alphabet_[65] = {};
    int8_t values_[256] = {};  // 0..63 a digit, 64 padding, -1 whitespace, -2 invalid
};

// The bytes of a client text message: the encoded text and "|END|".
std::string EncodeClientMessage(const Base64Codec& codec, std::string_view json);
// The bytes of a server text message: the encoded text and "--end--".
std::string EncodeServerMessage(const Base64Codec& codec, std::string_view json);

// Cuts a received byte stream into messages. Bytes are held until a read leaves
// the held bytes ending exactly with the terminator; then everything held is split
// at each terminator and released in order (an empty piece is a message too).
class MessageFramer {
public:
    enum class Result { Waiting, Released, Overflow };

    explicit MessageFramer(std::string_view terminator = kServerTerminator,
                           size_t maxPending = kMaxPendingBytes);

    // Appends one read. Released messages are appended to `out`. Overflow: more
    // than `maxPending` bytes are held without a terminator; the stream is unusable.
    Result Append(std::span<const uint8_t> read, std::vector<Bytes>& out);
    size_t Pending() const { return pending_.size(); }

private:
    std::string terminator_;
    size_t maxPending_;
    Bytes pending_;
};

// A file upload, client to server: "[FILE|" + path + "] " and the raw bytes. Throws
// std::invalid_argument when the path holds "]", which the header cannot carry.
Bytes BuildFileUpload(std::string_view filePath, std::span<const uint8_t> file);
struct FileUploadHeader {
    std::string filePath;
    size_t dataOffset = 0;  // where the file bytes begin
};
// The header of an upload at the start of `bytes`; nullopt when there is none yet
// or it is malformed.
std::optional<FileUploadHeader> ParseFileUploadHeader(std::span<const uint8_t> bytes);

// A file download, server to client: "[FILE" + {"ID", "FilePath"} + "]" + bytes,
// one padding byte and "--end--". An empty id is the player's own file.
Bytes BuildFileDownload(std::string_view ownerId, std::string_view filePath,
                        std::span<const uint8_t> file);
// The download that says there is no such file.
std::string BuildNoFileDownload();

struct PushedCall {
    std::string className;
    std::string operation;
    std::vector<nlohmann::json> arguments;
};
struct FileMessage {
    std::string ownerId;  // empty: the player's own file
    std::string filePath;
    Bytes bytes;
};

// Answers to a request that asked for a reply carry "Callback"; the request's
// sequence number comes back in "Seq" from servers that echo it. A refusal adds
// "error" with the server's reason.
inline constexpr const char* kSequenceMember = "Seq";

// One received message (without its terminator), read into what it asks for.
struct IncomingMessage {
    // Reply, Refusal and BadReply answer a request; BadReply could not be read.
    enum class Kind { PushedCall, Reply, Refusal, BadReply, UploadResult, File, NoFile, Unusable };
    Kind kind = Kind::Unusable;
    PushedCall call;                   // PushedCall
    std::string replyData;             // Reply: "data" as text (a document as its JSON text)
    std::string refusal;               // Refusal: the server's reason
    std::optional<uint64_t> sequence;  // Reply, Refusal, BadReply: the echoed "Seq"
    bool uploaded = false;             // UploadResult
    FileMessage file;                  // File
    std::string problem;               // BadReply, Unusable: why, for the log
};
IncomingMessage ReadIncoming(const Base64Codec& codec, std::span<const uint8_t> message);

// A pushed or relayed call's "method" ("Class.Operation") and "Parameters".
std::optional<PushedCall> ReadCall(const nlohmann::json& message);

}  // namespace game::wire
