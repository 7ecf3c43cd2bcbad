#pragma once
// The room service's binary encoding. A frame on a stream is a 4-byte little-endian
// payload length followed by the payload; a payload starts with the protocol
// version and the message kind (see protocol.hpp). Integers are varints (signed
// ones zigzagged), floats are 4 little-endian bytes, strings and arrays carry a
// varint length. Every read is bounds-checked: a reader that runs out of bytes or
// meets a bad tag fails and stays failed, so callers check once at the end.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/net/value.hpp"

namespace engine::net {

// Payloads above this size are a framing error: the connection that sent one is closed.
inline constexpr size_t kMaxFrameBytes = 256 * 1024;
inline constexpr size_t kFrameHeaderBytes = 4;
// Nesting of arrays and tables; deeper input is refused rather than recursed into.
inline constexpr int kMaxValueDepth = 16;

using Bytes = std::vector<uint8_t>;

class ByteWriter {
public:
    ByteWriter() = default;
    explicit ByteWriter(Bytes& out) : out_(&out) {}

    void U8(uint8_t v) { buf().push_back(v); }
    void VarU(uint64_t v);
    void VarI(int64_t v) { VarU((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
    void F32(float v);
    void U32(uint32_t v);
    void Str(std::string_view s);
    void Raw(std::span<const uint8_t> bytes) {
        buf().insert(buf().end(), bytes.begin(), bytes.end());
    }
    void Val(const Value& v);
    void Tab(const Table& t);
    void Arr(const ValueArray& a);

    Bytes& buf() { return out_ ? *out_ : own_; }
    Bytes Take() { return std::move(buf()); }
    size_t Size() { return buf().size(); }

private:
    Bytes own_;
    Bytes* out_ = nullptr;
};

class ByteReader {
public:
    ByteReader(std::span<const uint8_t> bytes) : data_(bytes) {}

    uint8_t U8();
    uint64_t VarU();
    int64_t VarI() {
        uint64_t u = VarU();
        return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
    }
    // A varint that must fit an int32; anything larger fails the reader.
    int32_t I32();
    float F32();
    uint32_t U32();
    bool Bool() { return U8() != 0; }
    std::string Str();
    // A length-prefixed run of raw bytes, as a view into the input.
    std::span<const uint8_t> Blob();
    Value Val() { return ReadValue(0); }
    Table Tab() { return ReadTable(0); }
    ValueArray Arr() { return ReadArray(0); }
    // Checks that a well-formed value follows and steps over it without building it.
    void SkipVal() { SkipValue(0); }
    void SkipArr();

    bool Ok() const { return ok_; }
    void Fail() { ok_ = false; }
    size_t Remaining() const { return ok_ ? data_.size() - pos_ : 0; }
    size_t Position() const { return pos_; }
    bool AtEnd() const { return ok_ && pos_ == data_.size(); }
    std::span<const uint8_t> Rest() const {
        return ok_ ? data_.subspan(pos_) : std::span<const uint8_t>{};
    }

private:
    bool Need(size_t n);
    void Skip(size_t n) {
        if (Need(n)) pos_ += n;
    }
    // A count of elements that each take at least one byte: never more than what is left.
    size_t Count();
    Value ReadValue(int depth);
    Table ReadTable(int depth);
    ValueArray ReadArray(int depth);
    void SkipValue(int depth);

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Bytes the value takes once encoded; used to keep room state within a frame.
size_t EncodedSize(const Value& v);
size_t EncodedSize(const Table& t);

Bytes EncodeArray(const ValueArray& values);
// Decodes a whole buffer as one array; false on any malformed or trailing byte.
bool DecodeArray(std::span<const uint8_t> bytes, ValueArray& out);

// Cuts a byte stream into payloads. A length above kMaxFrameBytes is an error after
// which the reader yields nothing more: the connection must be closed.
class FrameReader {
public:
    // Appends received bytes.
    void Feed(std::span<const uint8_t> bytes);
    // Moves the next complete payload into `out`; false when none is complete yet.
    bool Next(Bytes& out);
    bool Failed() const { return failed_; }

private:
    Bytes buffer_;
    size_t start_ = 0;
    bool failed_ = false;
};

// Appends the length prefix and the payload to a stream buffer.
void AppendFrame(Bytes& stream, std::span<const uint8_t> payload);

}  // namespace engine::net
