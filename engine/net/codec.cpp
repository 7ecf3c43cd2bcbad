/*
 * Turns values, tables and arrays into bytes and back, and cuts a byte stream into frames. The
 * writer puts a one-byte tag before each value's body and recurses through Arr and Tab. The reader
 * mirrors it on one shared position and one ok_ flag, which Need guards, so a failure deep in a
 * nested value stops the loops above it. SkipValue has to accept exactly what ReadValue accepts,
 * and EncodedSize has to agree with what Val writes. A new value kind therefore needs a case in
 * Val, ReadValue, SkipValue and EncodedSize together.
 */
#include "engine/net/codec.hpp"

#include <cstring>

namespace engine::net {

// --- writer

void ByteWriter::VarU(uint64_t v) {
    Bytes& b = buf();
    // Seven bits go out per byte, lowest first, with the top bit set while more follow. 300 is
    // written as 0xAC 0x02. Zero skips the loop and still takes one byte.
    while (v >= 0x80) {
        b.push_back(static_cast<uint8_t>(v) | 0x80);
        v >>= 7;
    }
    b.push_back(static_cast<uint8_t>(v));
}

void ByteWriter::U32(uint32_t v) {
    Bytes& b = buf();
    // Shifting fixes the byte order on the wire whatever the host's own order is.
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ByteWriter::F32(float v) {
    uint32_t bits;
    // Copies the bit pattern, so -0 and NaN payloads are carried unchanged.
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
}

void ByteWriter::Str(std::string_view s) {
    // The length counts bytes, not characters.
    VarU(s.size());
    buf().insert(buf().end(), s.begin(), s.end());
}

void ByteWriter::Tab(const Table& t) {
    VarU(t.size());
    for (const auto& [key, v] : t) {
        Str(key);
        Val(v);
    }
}

void ByteWriter::Arr(const ValueArray& a) {
    VarU(a.size());
    for (const Value& v : a)
        Val(v);
}

void ByteWriter::Val(const Value& v) {
    // The tag is the enum's numeric value, so renumbering ValueType changes the wire format.
    U8(static_cast<uint8_t>(v.Type()));
    switch (v.Type()) {
        case ValueType::Null:
            break;
        case ValueType::Bool:
            U8(*v.As<bool>() ? 1 : 0);
            break;
        case ValueType::Byte:
            U8(*v.As<uint8_t>());
            break;
        case ValueType::Int:
            // VarI folds the sign into the lowest bit to keep small negatives short: -1 becomes 1,
            // and -300 becomes 599, two bytes.
            VarI(*v.As<int32_t>());
            break;
        case ValueType::Float:
            F32(*v.As<float>());
            break;
        case ValueType::String:
            Str(*v.As<std::string>());
            break;
        case ValueType::Vec2:
            F32(v.As<Vec2>()->x);
            F32(v.As<Vec2>()->y);
            break;
        case ValueType::Vec3:
            F32(v.As<Vec3>()->x);
            F32(v.As<Vec3>()->y);
            F32(v.As<Vec3>()->z);
            break;
        // Elements carry no tag of their own, since the array's tag already fixes their type.
        case ValueType::IntArray: {
            const auto& a = *v.As<std::vector<int32_t>>();
            VarU(a.size());
            for (int32_t i : a)
                VarI(i);
            break;
        }
        case ValueType::ByteArray: {
            const auto& a = *v.As<std::vector<uint8_t>>();
            VarU(a.size());
            Raw(a);
            break;
        }
        case ValueType::Array:
            Arr(*v.As<ValueArray>());
            break;
        case ValueType::Table:
            Tab(*v.As<Table>());
            break;
    }
}

// --- reader

bool ByteReader::Need(size_t n) {
    // Comparing with what is left, rather than adding n to pos_, cannot overflow on a huge n. It
    // relies on pos_ never passing the end.
    if (!ok_ || data_.size() - pos_ < n) {
        ok_ = false;
        return false;
    }
    return true;
}

uint8_t ByteReader::U8() {
    // The 0 returned on failure looks like a real zero; only ok_ tells them apart.
    if (!Need(1)) return 0;
    return data_[pos_++];
}

uint64_t ByteReader::VarU() {
    uint64_t v = 0;
    // Shifts run 0, 7, up to 63, which allows ten bytes and never shifts by the full width of the
    // type.
    for (int shift = 0; shift < 64; shift += 7) {
        if (!Need(1)) return 0;
        uint8_t b = data_[pos_++];
        v |= static_cast<uint64_t>(b & 0x7f) << shift;
        if (!(b & 0x80)) return v;
    }
    ok_ = false;  // more than ten bytes: not a varint we wrote
    return 0;
}

int32_t ByteReader::I32() {
    int64_t v = VarI();
    if (v < INT32_MIN || v > INT32_MAX) {
        ok_ = false;
        return 0;
    }
    return static_cast<int32_t>(v);
}

uint32_t ByteReader::U32() {
    // One check covers the four reads below, and pos_ moves only after it passes.
    if (!Need(4)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return v;
}

float ByteReader::F32() {
    uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::span<const uint8_t> ByteReader::Blob() {
    uint64_t n = VarU();
    // A failed VarU returns 0, but Need also looks at ok_, so the failure is not mistaken for an
    // empty blob.
    if (!Need(n)) return {};
    auto out = data_.subspan(pos_, n);
    pos_ += n;
    return out;
}

std::string ByteReader::Str() {
    auto b = Blob();
    return std::string(b.begin(), b.end());
}

size_t ByteReader::Count() {
    uint64_t n = VarU();
    // Bounding the count by the bytes left stops a tiny input from asking for a huge reserve. The
    // bound is loose for tables, whose entries take at least two bytes.
    if (!ok_ || n > data_.size() - pos_) {
        ok_ = false;
        return 0;
    }
    return n;
}

Table ByteReader::ReadTable(int depth) {
    Table t;
    size_t n = Count();
    for (size_t i = 0; i < n && ok_; ++i) {
        std::string key = Str();
        Value v = ReadValue(depth + 1);
        // A repeated key overwrites the earlier one, so the table can end up smaller than the
        // count.
        if (ok_) t.insert_or_assign(std::move(key), std::move(v));
    }
    // A partly read table is thrown away, so a failed read yields an empty one.
    return ok_ ? t : Table{};
}

ValueArray ByteReader::ReadArray(int depth) {
    ValueArray a;
    size_t n = Count();
    a.reserve(n);
    for (size_t i = 0; i < n && ok_; ++i)
        a.push_back(ReadValue(depth + 1));
    return ok_ ? a : ValueArray{};
}

Value ByteReader::ReadValue(int depth) {
    // Val starts at depth 0 and each container adds one, so a value at depth 16 is read and one at
    // depth 17 is refused.
    if (depth > kMaxValueDepth) {
        ok_ = false;
        return {};
    }
    uint8_t tag = U8();
    // At the end of input U8 gives 0, which must not be taken for a tag.
    if (!ok_) return {};
    switch (static_cast<ValueType>(tag)) {
        case ValueType::Null:
            return {};
        case ValueType::Bool: {
            uint8_t b = U8();
            if (b > 1) ok_ = false;
            return Value(b == 1);
        }
        case ValueType::Byte:
            return Value(U8());
        case ValueType::Int:
            return Value(I32());
        case ValueType::Float:
            return Value(F32());
        case ValueType::String:
            return Value(Str());
        case ValueType::Vec2: {
            // Declarators in one declaration are evaluated left to right, which keeps the reads in
            // wire order.
            float x = F32(), y = F32();
            return Value(Vec2{x, y});
        }
        case ValueType::Vec3: {
            float x = F32(), y = F32(), z = F32();
            return Value(Vec3{x, y, z});
        }
        case ValueType::IntArray: {
            size_t n = Count();
            std::vector<int32_t> a;
            a.reserve(n);
            for (size_t i = 0; i < n && ok_; ++i)
                a.push_back(I32());
            return Value(std::move(a));
        }
        case ValueType::ByteArray: {
            auto b = Blob();
            return Value(std::vector<uint8_t>(b.begin(), b.end()));
        }
        case ValueType::Array:
            return Value(ReadArray(depth));
        case ValueType::Table:
            return Value(ReadTable(depth));
    }
    ok_ = false;  // unknown tag
    return {};
}

// Follows ReadValue case by case with the same limits but allocates nothing. A check loosened here
// but not there would let through values that the full decoder refuses.
void ByteReader::SkipValue(int depth) {
    if (depth > kMaxValueDepth) {
        ok_ = false;
        return;
    }
    uint8_t tag = U8();
    if (!ok_) return;
    switch (static_cast<ValueType>(tag)) {
        case ValueType::Null:
            return;
        case ValueType::Bool:
            if (U8() > 1) ok_ = false;
            return;
        case ValueType::Byte:
            U8();
            return;
        case ValueType::Int:
            // Read through I32 rather than stepped over, so that a number beyond 32 bits fails
            // here too.
            I32();
            return;
        case ValueType::Float:
            // Any four bytes make a float, so only the length needs checking.
            Skip(4);
            return;
        case ValueType::Vec2:
            Skip(8);
            return;
        case ValueType::Vec3:
            Skip(12);
            return;
        case ValueType::String:
        case ValueType::ByteArray:
            Blob();
            return;
        case ValueType::IntArray: {
            size_t n = Count();
            for (size_t i = 0; i < n && ok_; ++i)
                I32();
            return;
        }
        case ValueType::Array: {
            size_t n = Count();
            for (size_t i = 0; i < n && ok_; ++i)
                SkipValue(depth + 1);
            return;
        }
        case ValueType::Table: {
            size_t n = Count();
            for (size_t i = 0; i < n && ok_; ++i) {
                Blob();
                SkipValue(depth + 1);
            }
            return;
        }
    }
    ok_ = false;
}

void ByteReader::SkipArr() {
    size_t n = Count();
    // Starts at 1 because ReadArray(0) also reads its elements at depth 1; another number would
    // shift the nesting limit.
    for (size_t i = 0; i < n && ok_; ++i)
        SkipValue(1);
}

// --- sizes and whole buffers

namespace {
// Counts the bytes VarU would write: 127 takes one, 128 takes two.
size_t VarUSize(uint64_t v) {
    size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}
size_t VarISize(int64_t v) {
    return VarUSize((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
}
}  // namespace

size_t EncodedSize(const Table& t) {
    // A bare table has no tag; the Value overload adds that byte.
    size_t n = VarUSize(t.size());
    for (const auto& [key, v] : t)
        n += VarUSize(key.size()) + key.size() + EncodedSize(v);
    return n;
}

size_t EncodedSize(const Value& v) {
    switch (v.Type()) {
        case ValueType::Null:
            return 1;
        case ValueType::Bool:
        case ValueType::Byte:
            return 2;
        case ValueType::Int:
            return 1 + VarISize(*v.As<int32_t>());
        case ValueType::Float:
            // One tag byte plus four per float, which also gives the 9 and 13 below.
            return 5;
        case ValueType::Vec2:
            return 9;
        case ValueType::Vec3:
            return 13;
        case ValueType::String: {
            size_t len = v.As<std::string>()->size();
            return 1 + VarUSize(len) + len;
        }
        case ValueType::ByteArray: {
            size_t len = v.As<std::vector<uint8_t>>()->size();
            return 1 + VarUSize(len) + len;
        }
        case ValueType::IntArray: {
            const auto& a = *v.As<std::vector<int32_t>>();
            size_t n = 1 + VarUSize(a.size());
            for (int32_t i : a)
                n += VarISize(i);
            return n;
        }
        case ValueType::Array: {
            const auto& a = *v.As<ValueArray>();
            size_t n = 1 + VarUSize(a.size());
            for (const Value& e : a)
                n += EncodedSize(e);
            return n;
        }
        case ValueType::Table:
            return 1 + EncodedSize(*v.As<Table>());
    }
    return 1;
}

Bytes EncodeArray(const ValueArray& values) {
    ByteWriter w;
    // Written without a tag, so the bytes must be read with Arr or SkipArr, not as a value.
    w.Arr(values);
    return w.Take();
}

bool DecodeArray(std::span<const uint8_t> bytes, ValueArray& out) {
    ByteReader r(bytes);
    // `out` is replaced even when the result is false; with trailing bytes it holds the decoded
    // elements.
    out = r.Arr();
    return r.AtEnd();
}

// --- framing

void FrameReader::Feed(std::span<const uint8_t> bytes) {
    if (failed_) return;
    // Drop consumed bytes before growing, so a long-lived connection does not accumulate.
    if (start_ > 0 && (start_ == buffer_.size() || start_ > 64 * 1024)) {
        // Erasing moves the unread tail to the front, so it waits until nothing is unread or more
        // than 64 KiB has been consumed.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

bool FrameReader::Next(Bytes& out) {
    // The header stays unconsumed until its payload is complete, so a later call parses it again.
    // Callers loop until this returns false.
    if (failed_ || buffer_.size() - start_ < kFrameHeaderBytes) return false;
    const uint8_t* h = buffer_.data() + start_;
    uint32_t length = static_cast<uint32_t>(h[0]) | static_cast<uint32_t>(h[1]) << 8 |
                      static_cast<uint32_t>(h[2]) << 16 | static_cast<uint32_t>(h[3]) << 24;
    // Judged from the header alone, so a bad length fails at once instead of making the buffer
    // wait for bytes.
    if (length > kMaxFrameBytes || length == 0) {
        failed_ = true;
        buffer_.clear();
        start_ = 0;
        return false;
    }
    if (buffer_.size() - start_ - kFrameHeaderBytes < length) return false;
    auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(start_ + kFrameHeaderBytes);
    out.assign(begin, begin + length);
    // Only the offset moves; the bytes themselves are removed by a later Feed.
    start_ += kFrameHeaderBytes + length;
    return true;
}

void AppendFrame(Bytes& stream, std::span<const uint8_t> payload) {
    ByteWriter w(stream);
    // The payload must hold 1 to kMaxFrameBytes bytes, or FrameReader::Next fails on the receiving
    // side.
    w.U32(static_cast<uint32_t>(payload.size()));
    w.Raw(payload);
}

}  // namespace engine::net
