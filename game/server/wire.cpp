/*
 * Turns messages between the game's client and server into bytes and back. JSON travels as Base64
 * text whose alphabet order comes from a table, while files travel as raw bytes behind a "[FILE"
 * header. On receipt, MessageFramer collects reads and cuts them at the terminator; ReadIncoming
 * then takes one message, tells a file from encoded JSON and sorts it into a kind. Input that
 * cannot be read comes back as an Unusable or BadReply message with a problem text.
 */
#include "game/server/wire.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace game::wire {
namespace {
using nlohmann::json;

// Digits have the values 0 to 63 and padding is the table's entry after them. This value and the
// two negative ones all have bits outside the low six, so Decode can rule out all three with one
// mask.
constexpr int8_t kPadValue = 64;
constexpr int8_t kWhitespace = -1;
constexpr int8_t kInvalid = -2;

constexpr std::string_view kFileMark = "[FILE";
constexpr std::string_view kNoFileMark = "[FILE]NULL";
constexpr std::string_view kUploadMark = "[FILE|";
// Ends every download after the file and before the terminator; not part of the file.
constexpr uint8_t kDownloadPadding = '\n';
// A refusal's reason is a short code; anything longer is cut for the log.
constexpr size_t kMaxRefusalLength = 64;

std::string_view AsText(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool EndsWith(const Bytes& bytes, std::string_view suffix) {
    // The size test comes first: with fewer bytes than the suffix, the subtraction would wrap
    // around.
    return bytes.size() >= suffix.size() && std::memcmp(bytes.data() + bytes.size() - suffix.size(),
                                                        suffix.data(), suffix.size()) == 0;
}

void Append(Bytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Integers are accepted as text as well, so an "ID" of 42 reads as "42".
std::optional<std::string> TextMember(const json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return it->dump();
    return std::nullopt;
}

IncomingMessage Unusable(std::string problem) {
    IncomingMessage m;
    m.kind = IncomingMessage::Kind::Unusable;
    m.problem = std::move(problem);
    return m;
}

// "[FILE" + header + "]" + file + one padding byte. The header is a JSON object
// without "]", so the file begins right after the first "]".
IncomingMessage ReadFileMessage(std::span<const uint8_t> message) {
    std::string_view text = AsText(message);
    // Has to be tested before the plain file mark, which is also its beginning; read as a file, it
    // would have an empty header and fail to parse.
    if (text.find(kNoFileMark) != std::string_view::npos) {
        IncomingMessage m;
        m.kind = IncomingMessage::Kind::NoFile;
        return m;
    }
    // Not checked for a miss: callers come here only after finding the mark in the same bytes.
    size_t mark = text.find(kFileMark);
    size_t headerStart = mark + kFileMark.size();
    size_t close = text.find(']', headerStart);
    if (close == std::string_view::npos) return Unusable("file message without \"]\"");
    size_t fileStart = close + 1;
    // At least the padding byte must follow the "]". If exactly one byte follows, the file is
    // empty, which is allowed.
    if (fileStart > message.size() - 1) return Unusable("file message too short for its header");

    // Parsing without exceptions gives a discarded value on bad JSON, and the object test below
    // refuses that too.
    json header = json::parse(text.substr(headerStart, close - headerStart), nullptr, false);
    if (!header.is_object()) return Unusable("file header is not a JSON object");
    auto ownerId = TextMember(header, "ID");
    if (!ownerId) return Unusable("file header without \"ID\"");
    auto filePath = TextMember(header, "FilePath");
    // The path may be absent only when the owner id is empty.
    if (!filePath && !ownerId->empty()) return Unusable("file header without \"FilePath\"");

    IncomingMessage m;
    m.kind = IncomingMessage::Kind::File;
    m.file.ownerId = std::move(*ownerId);
    m.file.filePath = filePath.value_or("");
    // The last byte is the padding and is dropped.
    m.file.bytes.assign(message.begin() + fileStart, message.end() - 1);
    return m;
}

// Takes the message as filled so far, so a sequence number already read survives and the failure
// can still be matched to its request.
IncomingMessage BadReply(IncomingMessage m, std::string problem) {
    m.kind = IncomingMessage::Kind::BadReply;
    m.problem = std::move(problem);
    return m;
}

// A reply or a refusal. One that cannot be read is still the answer to its
// request, so it is told apart from a message that answers nothing.
IncomingMessage ReadAnswer(const json& doc) {
    IncomingMessage m;
    if (auto seq = doc.find(kSequenceMember); seq != doc.end()) {
        // Read before anything else, so that later failures carry it. Negative and fractional
        // numbers are malformed here.
        if (!seq->is_number_unsigned()) return BadReply(m, "a reply with a malformed \"Seq\"");
        m.sequence = seq->get<uint64_t>();
    }
    // Tested before "data": an answer holding both is a refusal.
    if (auto error = doc.find("error"); error != doc.end()) {
        if (!error->is_string() || error->get_ref<const std::string&>().empty())
            return BadReply(m, "a refusal without a reason");
        m.kind = IncomingMessage::Kind::Refusal;
        m.refusal = error->get<std::string>().substr(0, kMaxRefusalLength);
        return m;
    }
    // The reply is handed on as text. A string gives its content without quotes, an object or
    // array is written back as JSON, and absent or null data becomes "null". Numbers and booleans
    // are refused.
    auto data = doc.find("data");
    if (data == doc.end() || data->is_null()) {
        m.replyData = "null";
    } else if (data->is_string()) {
        m.replyData = data->get<std::string>();
    } else if (data->is_structured()) {
        m.replyData = data->dump();
    } else {
        return BadReply(m, std::string("a reply whose \"data\" is a ") + data->type_name());
    }
    m.kind = IncomingMessage::Kind::Reply;
    return m;
}

IncomingMessage ReadJsonMessage(std::string_view text) {
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) return Unusable("not valid JSON");
    if (!doc.is_object()) return Unusable("not a JSON object");
    IncomingMessage m;
    // The members are tried in a fixed order and the first one present decides the kind, so a
    // message with both "method" and "Callback" is a pushed call.
    if (doc.contains("method")) {
        auto call = ReadCall(doc);
        if (!call) return Unusable("pushed call without a \"Class.Operation\" method");
        m.kind = IncomingMessage::Kind::PushedCall;
        m.call = std::move(*call);
        return m;
    }
    if (auto it = doc.find("Callback"); it != doc.end()) {
        if (it->is_null()) return Unusable("reply with a null \"Callback\"");
        return ReadAnswer(doc);
    }
    if (auto it = doc.find("upload"); it != doc.end()) {
        if (!it->is_number_integer()) return Unusable("upload result that is not an integer");
        m.kind = IncomingMessage::Kind::UploadResult;
        // Only 1 means success; any other integer is a failed upload.
        m.uploaded = it->get<int64_t>() == 1;
        return m;
    }
    return Unusable("unrecognised message");
}
}  // namespace

// --- Base64Codec

std::optional<Base64Codec> Base64Codec::FromTable(std::string_view table) {
    if (table.size() != kBase64Alphabet.size()) return std::nullopt;
    Base64Codec codec;
    std::fill(std::begin(codec.values_), std::end(codec.values_), kInvalid);
    for (unsigned char c : std::string_view(" \t\r\n"))
        codec.values_[c] = kWhitespace;
    for (size_t i = 0; i < table.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(table[i]);
        // The size matches, each character belongs to the alphabet and none repeats, so a table
        // that passes is a permutation of it.
        if (kBase64Alphabet.find(static_cast<char>(c)) == std::string_view::npos)
            return std::nullopt;
        // Unassigned and whitespace entries are negative, so a value of 0 or more means this
        // character already has a position.
        if (codec.values_[c] >= 0) return std::nullopt;  // repeated
        codec.values_[c] = static_cast<int8_t>(i);
        codec.alphabet_[i] = static_cast<char>(c);
    }
    return codec;
}

std::string Base64Codec::Encode(std::string_view bytes) const {
    // Rounds up to whole groups of four: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    std::string out((bytes.size() + 2) / 3 * 4, '\0');
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
    char* o = out.data();
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make 24 bits, split into four digits of six. The topmost needs no mask,
        // since nothing lies above bit 23.
        uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        *o++ = alphabet_[v >> 18];
        *o++ = alphabet_[(v >> 12) & 63];
        *o++ = alphabet_[(v >> 6) & 63];
        *o++ = alphabet_[v & 63];
    }
    size_t rest = bytes.size() - i;
    // One byte left over gives two digits and two paddings; two bytes give three digits and one
    // padding.
    if (rest > 0) {
        uint32_t v = uint32_t(in[i]) << 16;
        if (rest == 2) v |= uint32_t(in[i + 1]) << 8;
        *o++ = alphabet_[v >> 18];
        *o++ = alphabet_[(v >> 12) & 63];
        *o++ = rest == 2 ? alphabet_[(v >> 6) & 63] : alphabet_[kPadValue];
        *o++ = alphabet_[kPadValue];
    }
    return out;
}

std::optional<std::string> Base64Codec::Decode(std::string_view text) const {
    // An upper bound, since four characters give at most three bytes; the string is cut to what
    // was written at the end.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    auto* o = reinterpret_cast<uint8_t*>(out.data());
    const auto* in = reinterpret_cast<const uint8_t*>(text.data());
    size_t n = text.size();
    size_t i = 0;
    // Fast path: whole groups of four digits.
    while (i + 4 <= n) {
        int a = values_[in[i]], b = values_[in[i + 1]], c = values_[in[i + 2]],
            d = values_[in[i + 3]];
        // One test for four characters: a bit outside the low six in any of them shows up in the
        // combined value. The index has not moved yet, so the slow path reads the same group
        // again.
        if (((a | b | c | d) & ~63) != 0) break;
        uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
        *o++ = static_cast<uint8_t>(v >> 16);
        *o++ = static_cast<uint8_t>(v >> 8);
        *o++ = static_cast<uint8_t>(v);
        i += 4;
    }
    // Slow path: whitespace, padding and the end.
    uint32_t group = 0;
    // have counts the digits and paddings of the current group, pads just the paddings.
    int have = 0, pads = 0;
    bool finished = false;  // a padded group has ended the data
    for (; i < n; ++i) {
        int v = values_[in[i]];
        if (v == kWhitespace) continue;
        // After a padded group only whitespace may follow.
        if (v == kInvalid || finished) return std::nullopt;
        if (v == kPadValue) {
            // A group needs two digits before padding, as a single digit holds too few bits for a
            // byte.
            if (have - pads < 2) return std::nullopt;
            ++pads;
        } else {
            if (pads > 0) return std::nullopt;
            // The four digits are shifted by 18, 12, 6 and 0 bits.
            group |= uint32_t(v) << (18 - 6 * have);
        }
        if (++have < 4) continue;
        // Each padding takes away one byte: "xx==" gives one and "xxx=" gives two.
        int bytes = 3 - pads;
        for (int k = 0; k < bytes; ++k)
            *o++ = static_cast<uint8_t>(group >> (16 - 8 * k));
        finished = pads > 0;
        group = 0;
        have = pads = 0;
    }
    // A group cut short is an error, so text without its padding is refused. Empty text decodes to
    // an empty string.
    if (have != 0) return std::nullopt;
    out.resize(o - reinterpret_cast<uint8_t*>(out.data()));
    return out;
}

// The terminator is added after encoding, as plain bytes, so the receiver can find the end before
// decoding anything.
std::string EncodeClientMessage(const Base64Codec& codec, std::string_view json) {
    return codec.Encode(json).append(kClientTerminator);
}

std::string EncodeServerMessage(const Base64Codec& codec, std::string_view json) {
    return codec.Encode(json).append(kServerTerminator);
}

// --- MessageFramer

MessageFramer::MessageFramer(std::string_view terminator, size_t maxPending)
    : terminator_(terminator), maxPending_(maxPending) {}

// Releases messages only when the held bytes end in a terminator. With T as terminator, "aTb"
// waits even though "a" is complete, and a following "cT" releases "a" and "bc". The terminator
// must not be empty, or the search below would never advance.
MessageFramer::Result MessageFramer::Append(std::span<const uint8_t> read,
                                            std::vector<Bytes>& out) {
    pending_.insert(pending_.end(), read.begin(), read.end());
    // The limit applies only to unfinished data, and bytes that exceed it stay held.
    if (!EndsWith(pending_, terminator_))
        return pending_.size() > maxPending_ ? Result::Overflow : Result::Waiting;

    // Leaves out the final terminator, which would otherwise yield an extra empty message. Two
    // terminators in a row still give an empty one.
    std::string_view held(reinterpret_cast<const char*>(pending_.data()),
                          pending_.size() - terminator_.size());
    size_t start = 0;
    while (true) {
        size_t at = held.find(terminator_, start);
        size_t end = at == std::string_view::npos ? held.size() : at;
        out.emplace_back(pending_.begin() + start, pending_.begin() + end);
        if (at == std::string_view::npos) break;
        start = at + terminator_.size();
    }
    // Cleared only after the loop, because held looks into these bytes.
    pending_.clear();
    return Result::Released;
}

// --- files

Bytes BuildFileUpload(std::string_view filePath, std::span<const uint8_t> file) {
    // A "]" closes the header, so one inside the path could end it early.
    if (filePath.find(']') != std::string_view::npos)
        throw std::invalid_argument("a file path sent to the game server cannot hold \"]\"");
    Bytes out;
    out.reserve(kUploadMark.size() + filePath.size() + 2 + file.size());
    Append(out, kUploadMark);
    Append(out, filePath);
    Append(out, "] ");
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

// Needs only the beginning of an upload. Nothing is returned while "] " has not been found, so the
// caller cannot mistake part of a path for the whole.
std::optional<FileUploadHeader> ParseFileUploadHeader(std::span<const uint8_t> bytes) {
    std::string_view text = AsText(bytes);
    if (!text.starts_with(kUploadMark)) return std::nullopt;
    size_t close = text.find("] ", kUploadMark.size());
    if (close == std::string_view::npos) return std::nullopt;
    FileUploadHeader header;
    header.filePath = std::string(text.substr(kUploadMark.size(), close - kUploadMark.size()));
    // Counts from the start of the bytes: in "[FILE|a] X" the bracket is at 7 and the file starts
    // at 9.
    header.dataOffset = close + 2;
    return header;
}

Bytes BuildFileDownload(std::string_view ownerId, std::string_view filePath,
                        std::span<const uint8_t> file) {
    // The ordered type writes ID before FilePath. Both values are strings, so a "]" can occur only
    // inside quotes, where an escape is valid and the reader's JSON parser restores it.
    std::string header = nlohmann::ordered_json{{"ID", ownerId}, {"FilePath", filePath}}.dump();
    // The client cuts the header at the first "]"; inside JSON strings it can be escaped.
    std::string escaped;
    for (char c : header)
        escaped += c == ']' ? std::string("\\u005d") : std::string(1, c);
    Bytes out;
    Append(out, kFileMark);
    Append(out, escaped);
    Append(out, "]");
    out.insert(out.end(), file.begin(), file.end());
    // ReadFileMessage always drops one byte at the end; without this one it would cut into the
    // file.
    out.push_back(kDownloadPadding);
    Append(out, kServerTerminator);
    return out;
}

std::string BuildNoFileDownload() {
    return std::string(kNoFileMark).append(kServerTerminator);
}

// --- received messages

std::optional<PushedCall> ReadCall(const json& message) {
    auto method = message.find("method");
    if (method == message.end() || !method->is_string()) return std::nullopt;
    const std::string& name = method->get_ref<const std::string&>();
    size_t dot = name.find('.');
    // A name without a dot has no operation and is no call.
    if (dot == std::string::npos) return std::nullopt;
    size_t next = name.find('.', dot + 1);
    PushedCall call;
    call.className = name.substr(0, dot);
    // Anything after a second dot is ignored: "A.B.C" gives class "A" and operation "B". Without
    // one, the length npos takes the rest of the name.
    call.operation = name.substr(dot + 1, next == std::string::npos ? next : next - dot - 1);
    // Absent parameters, or ones that are not an array, leave the call valid with no arguments.
    if (auto params = message.find("Parameters"); params != message.end() && params->is_array())
        call.arguments.assign(params->begin(), params->end());
    return call;
}

IncomingMessage ReadIncoming(const Base64Codec& codec, std::span<const uint8_t> message) {
    // Encoded text never holds "[", so a message with "[FILE" was sent as it is.
    std::string_view raw = AsText(message);
    if (raw.find(kFileMark) != std::string_view::npos) return ReadFileMessage(message);
    auto text = codec.Decode(raw);
    if (!text) return Unusable("not valid encoded text");
    IncomingMessage m = ReadJsonMessage(*text);
    // A file message may also arrive encoded. JSON is tried first, so a usable JSON message that
    // merely contains "[FILE" in a string is not taken for a file.
    if (m.kind == IncomingMessage::Kind::Unusable && text->find(kFileMark) != std::string::npos)
        return ReadFileMessage({reinterpret_cast<const uint8_t*>(text->data()), text->size()});
    return m;
}

}  // namespace game::wire
