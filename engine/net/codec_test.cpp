/*
 * Checks the value codec, the frame reader and the protocol messages by round trips and by damaged
 * input. The value tests run the decoding and the skipping reader over the same bytes and expect
 * both to refuse them. The frame tests feed one stream cut at every position, and the protocol
 * tests encode a message, then alter its bytes or decode it as another kind.
 */
#include "engine/net/codec.hpp"

#include <gtest/gtest.h>

#include "engine/net/protocol.hpp"

namespace engine::net {
namespace {

// One of every kind, nested, with values that stress the encodings.
Value EveryKind() {
    // An empty key and a null value are both legal inside a table and must survive the trip.
    Table inner{{"n", Value(int32_t{-1})}, {"", Value()}};
    return Value(ValueArray{
        Value(),
        Value(true),
        Value(false),
        Value(uint8_t{255}),
        Value(int32_t{INT32_MIN}),
        Value(int32_t{INT32_MAX}),
        Value(int32_t{0}),
        Value(-0.5f),
        Value(std::string("héllo")),
        Value(std::string()),
        Value(Vec2{1.5f, -2}),
        Value(Vec3{0, 3, -4}),
        Value(std::vector<int32_t>{-300, 0, 300}),
        Value(std::vector<uint8_t>{0, 1, 255}),
        Value(ValueArray{}),
        Value(Table{{"inner", Value(inner)}, {"list", Value(ValueArray{Value(1)})}}),
    });
}

Bytes Encoded(const Value& v) {
    ByteWriter w;
    w.Val(v);
    return w.Take();
}

TEST(ValueCodec, EveryKindRoundTripsAndSizesMatch) {
    Value original = EveryKind();
    Bytes bytes = Encoded(original);
    // The hub budgets room state with EncodedSize, so it has to match the real encoding to the
    // byte.
    EXPECT_EQ(EncodedSize(original), bytes.size());
    ByteReader r(bytes);
    Value back = r.Val();
    // AtEnd needs both no failure and no byte left over, so a decoder that stops early is caught
    // here.
    ASSERT_TRUE(r.AtEnd());
    EXPECT_EQ(back, original) << ToString(back);
}

TEST(ValueCodec, EqualityKeepsTypesApart) {
    // Same number, different type: the types must differ even though the contents agree.
    EXPECT_NE(Value(uint8_t{1}), Value(int32_t{1}));
    EXPECT_NE(Value(int32_t{1}), Value(1.0f));
    EXPECT_NE(Value(false), Value());
    EXPECT_EQ(Value(Table{{"a", Value(1)}}), Value(Table{{"a", Value(1)}}));
    EXPECT_NE(Value(Table{{"a", Value(1)}}), Value(Table{{"a", Value(2)}}));
}

// A cut-off value must fail, whatever the cut; the skimming check must agree with
// the full decoder on every prefix, since the hub forwards what the skim accepts.
TEST(ValueCodec, EveryTruncationFailsInBothReaders) {
    Bytes bytes = Encoded(EveryKind());
    // Stops one short of the full size, because the whole buffer is valid and would decode.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::span<const uint8_t> prefix(bytes.data(), cut);
        ByteReader full(prefix), skim(prefix);
        full.Val();
        skim.SkipVal();
        EXPECT_FALSE(full.Ok()) << "cut at " << cut;
        EXPECT_FALSE(skim.Ok()) << "cut at " << cut;
    }
}

TEST(ValueCodec, HostileInputIsRefused) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes deep;
    // Each round opens an array of one element. With a limit of 16 that makes 18 arrays at depths
    // 0 to 17, and the last one is refused.
    for (int i = 0; i < kMaxValueDepth + 2; ++i) {
        deep.push_back(static_cast<uint8_t>(ValueType::Array));
        deep.push_back(1);
    }
    deep.push_back(0);
    // The oversized int carries 35 one bits, which unfold to -2^34. The array's count is checked
    // against the bytes left, so it fails before anything is reserved.
    const Case cases[] = {
        {"unknown tag", {0x7f}},
        {"bool other than 0 or 1", {static_cast<uint8_t>(ValueType::Bool), 2}},
        {"int beyond 32 bits",
         {static_cast<uint8_t>(ValueType::Int), 0xff, 0xff, 0xff, 0xff, 0x7f}},
        {"endless varint",
         {static_cast<uint8_t>(ValueType::Int), 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
          0xff, 0xff, 0xff, 0x01}},
        {"array claiming 2^40 elements",
         {static_cast<uint8_t>(ValueType::Array), 0x80, 0x80, 0x80, 0x80, 0x80, 0x20}},
        {"string longer than the input", {static_cast<uint8_t>(ValueType::String), 10, 'a'}},
        {"nesting too deep", deep},
    };
    for (const Case& c : cases) {
        ByteReader full(c.bytes), skim(c.bytes);
        full.Val();
        skim.SkipVal();
        EXPECT_FALSE(full.Ok()) << c.name;
        EXPECT_FALSE(skim.Ok()) << c.name;
    }
}

TEST(FrameReader, FramesSurviveAnySplitOfTheStream) {
    Bytes stream;
    std::vector<Bytes> payloads = {{1}, Bytes(1000, 7), {2, 3, 4}};
    for (const auto& p : payloads)
        AppendFrame(stream, p);
    // Both ends are included, so one Feed is empty at the first and last split. The cuts between
    // fall inside headers as well as payloads.
    for (size_t split = 0; split <= stream.size(); ++split) {
        FrameReader reader;
        std::vector<Bytes> got;
        Bytes frame;
        reader.Feed(std::span<const uint8_t>(stream.data(), split));
        // Draining before the second Feed leaves a partial frame behind, which the reader must
        // resume.
        while (reader.Next(frame))
            got.push_back(frame);
        reader.Feed(std::span<const uint8_t>(stream.data() + split, stream.size() - split));
        while (reader.Next(frame))
            got.push_back(frame);
        EXPECT_EQ(got, payloads) << "split at " << split;
    }
}

TEST(FrameReader, LengthOverTheCapOrZeroIsAFramingError) {
    for (uint32_t length : {static_cast<uint32_t>(kMaxFrameBytes + 1), 0u}) {
        FrameReader reader;
        ByteWriter w;
        w.U32(length);
        // One byte after the header is enough, since the length is refused without waiting for a
        // payload.
        w.U8(1);
        reader.Feed(w.buf());
        Bytes frame;
        EXPECT_FALSE(reader.Next(frame));
        EXPECT_TRUE(reader.Failed());
        // Nothing more comes out once the stream is broken.
        Bytes good;
        // This frame is well formed, so only the earlier failure can hold it back.
        AppendFrame(good, Bytes{1, 2});
        reader.Feed(good);
        EXPECT_FALSE(reader.Next(frame));
    }
}

TEST(Protocol, MessagesRoundTripAndRejectWrongKindVersionOrTrailingBytes) {
    msg::Joined joined;
    joined.name = "room";
    joined.setup.maxPlayers = 4;
    joined.setup.visible = false;
    // A byte property, so the trip also has to keep its type apart from an int.
    joined.setup.properties = {{"Map", Value(uint8_t{3})}};
    joined.setup.lobbyKeys = {"Map", "Red"};
    joined.self = 2;
    joined.master = 1;
    joined.actors = {{1, "a", {{"Team", Value(0)}}}, {2, "b", {}}};
    Bytes bytes = Encode(joined);

    msg::Joined back;
    ASSERT_TRUE(Decode(bytes, back));
    EXPECT_EQ(back.name, "room");
    EXPECT_EQ(back.setup.maxPlayers, 4);
    EXPECT_FALSE(back.setup.visible);
    EXPECT_EQ(back.setup.lobbyKeys, joined.setup.lobbyKeys);
    ASSERT_EQ(back.actors.size(), 2u);
    EXPECT_EQ(back.actors[0].properties, joined.actors[0].properties);
    EXPECT_EQ(back.actors[1].nickname, "b");

    // The bytes are sound but carry another message's kind.
    msg::Left wrongKind;
    EXPECT_FALSE(Decode(bytes, wrongKind));
    Bytes trailing = bytes;
    trailing.push_back(0);
    EXPECT_FALSE(Decode(trailing, back));
    Bytes otherVersion = bytes;
    // The version is the first byte of a payload; changing it must stop both PeekKind and Decode.
    otherVersion[0] = kProtocolVersion + 1;
    EXPECT_FALSE(PeekKind(otherVersion).has_value());
    EXPECT_FALSE(Decode(otherVersion, back));
}

TEST(Protocol, RawArgumentsPointIntoThePayloadAndMustBeWellFormed) {
    Bytes args = EncodeArray({Value(1), Value("x")});
    Bytes bytes = Encode(msg::Rpc{1001, "Hit", 0, 0, kRpcBuffered, 5, RawArray{args}});
    msg::Rpc back;
    ASSERT_TRUE(Decode(bytes, back));
    // Compares the raw bytes, as the arguments are carried in encoded form.
    EXPECT_EQ(Bytes(back.args.bytes.begin(), back.args.bytes.end()), args);

    // A count of one followed by an unknown tag: the frame around it is sound, but the arguments
    // are not.
    Bytes broken = Encode(msg::Rpc{1001, "Hit", 0, 0, 0, 5, RawArray{Bytes{1, 0x7f}}});
    EXPECT_FALSE(Decode(broken, back));
}

}  // namespace
}  // namespace engine::net
