/*
 * Pins the byte protocol down with small exact examples: the substituted Base64, the cutting of a
 * stream at terminators, the sorting of received messages into kinds, and file uploads and
 * downloads. Text cases go through one shared codec built from the default settings and reach
 * ReadIncoming without a terminator, as MessageFramer would hand them over. File messages bypass
 * the codec and are passed as raw bytes. The last tests fix the exact JSON of request envelopes
 * and a digit permutation. Apart from the constant codec the tests share no state, so their order
 * does not matter.
 */
#include "game/server/wire.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/resources.hpp"
#include "game/server/display_id.hpp"
#include "game/server/requests.hpp"

namespace game::wire {
namespace {
using Kind = IncomingMessage::Kind;
using nlohmann::json;

std::string DefaultTable() {
    return engine::Resources::ReadJson("settings/defaults.json")->at("Base64Substitution");
}

// Built on first use and then kept, so the settings are read here once. The optional is
// dereferenced directly, which relies on the settings holding a permutation of the 65 characters.
const Base64Codec& Codec() {
    static const Base64Codec codec = *Base64Codec::FromTable(DefaultTable());
    return codec;
}

// A view, not a copy: the string must outlive the span. A literal passed here ends at its first
// zero byte, so binary input has to come as Bytes.
std::span<const uint8_t> AsBytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string AsString(const Bytes& b) {
    return {b.begin(), b.end()};
}

// What a server sends for a JSON text, without the terminator.
Bytes Encoded(std::string_view jsonText) {
    std::string e = Codec().Encode(jsonText);
    return {e.begin(), e.end()};
}

// "abc" is 24 bits, cut into the values 24, 22, 9 and 35, which standard Base64 writes as Y, W, J,
// j. Looking each letter up in the standard alphabet gives its index, and the table at that index
// gives the character sent.
TEST(Base64Codec, AbcIsSubstitutedYWJjFollowedByTheClientTerminator) {
    std::string table = DefaultTable();
    std::string expected;
    for (char c : std::string("YWJj"))
        expected += table[kBase64Alphabet.find(c)];
    std::string frame = EncodeClientMessage(Codec(), "abc");
    // The terminator is spelled in bytes instead of through kClientTerminator, so a changed
    // constant fails here.
    EXPECT_EQ(frame, expected + "\x7C\x45\x4E\x44\x7C");
    EXPECT_NE(expected, "YWJj");  // the table really substitutes
}

TEST(Base64Codec, RoundTripsTextAndBinary) {
    std::string allBytes;
    // The counter is an int because an 8-bit one would wrap at 255 and never reach 256.
    for (int i = 0; i < 256; ++i)
        allBytes += static_cast<char>(i);
    // Lengths 0 to 3 cover the empty text and the three padding cases: "a" needs two padding
    // characters, "ab" one, "abc" none. The 256 bytes end in a group with one byte, giving 344
    // characters.
    for (std::string text : {std::string(), std::string("a"), std::string("ab"), std::string("abc"),
                             std::string("Không thể kết nối"), allBytes}) {
        std::string encoded = Codec().Encode(text);
        EXPECT_EQ(encoded.size() % 4, 0u);
        EXPECT_EQ(Codec().Decode(encoded), text);
    }
}

TEST(Base64Codec, DecodeSkipsWhitespaceAndRejectsBrokenText) {
    std::string ab = Codec().Encode("ab");  // two digits, one padding
    // The line break falls inside the group's four characters, three digits and one padding, so
    // whitespace must be dropped before characters are grouped.
    EXPECT_EQ(Codec().Decode(ab.substr(0, 2) + "\r\n" + ab.substr(2)), "ab");
    // Entry 64 of the table is the written form of "=", so padding has to be looked up too.
    std::string pad(1, DefaultTable()[64]);
    std::string digits = Codec().Encode("abc");
    // Four of these six have a length divisible by four, so a length check alone would let them
    // through. The last fails because its one digit carries 6 bits, less than a byte.
    for (std::string broken : {digits.substr(0, 3),                    // not whole groups
                               digits + "[",                           // outside the table
                               pad + digits.substr(1),                 // padding first
                               digits.substr(0, 2) + pad + digits[3],  // digit after padding
                               ab + digits,                            // data after padding
                               digits.substr(0, 1) + pad + pad + pad})
        EXPECT_FALSE(Codec().Decode(broken).has_value()) << broken;
}

// The repeated and foreign tables keep the right length of 65, so the contents must be checked as
// well. The standard alphabet itself is a valid table and amounts to plain Base64.
TEST(Base64Codec, TableMustBeAPermutationOfTheAlphabet) {
    std::string table = DefaultTable();
    EXPECT_FALSE(Base64Codec::FromTable(table.substr(1)));
    std::string repeated = table;
    repeated[1] = repeated[0];
    EXPECT_FALSE(Base64Codec::FromTable(repeated));
    std::string foreign = table;
    foreign[0] = '[';
    EXPECT_FALSE(Base64Codec::FromTable(foreign));
    EXPECT_TRUE(Base64Codec::FromTable(kBase64Alphabet));
}

TEST(MessageFramer, ReleasesOnlyWhenAReadEndsAtATerminator) {
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::vector<std::vector<std::string>> releasedAfterEach;
    };
    // In the third case the first read holds a complete "A--end--" but ends in "B", so nothing
    // comes out. The second read makes "A--end--BC--end--", which splits into "A" and "BC". The
    // final terminator closes the last piece and does not open another empty one.
    const Case cases[] = {
        {"two messages in one read", {"A--end--B--end--"}, {{"A", "B"}}},
        {"split inside the terminator", {"A--en", "d--"}, {{}, {"A"}}},
        {"message plus part of the next", {"A--end--B", "C--end--"}, {{}, {"A", "BC"}}},
        {"empty pieces are messages", {"--end----end--"}, {{"", ""}}},
        {"empty read adds nothing", {"A--end--", ""}, {{"A"}, {}}},
    };
    // A fresh framer for each case keeps held bytes from leaking into the next, and a fresh `out`
    // for each read is needed because Append adds to what is there.
    for (const Case& c : cases) {
        MessageFramer framer;
        for (size_t i = 0; i < c.reads.size(); ++i) {
            std::vector<Bytes> out;
            framer.Append(AsBytes(c.reads[i]), out);
            std::vector<std::string> got;
            for (auto& m : out)
                got.push_back(AsString(m));
            EXPECT_EQ(got, c.releasedAfterEach[i]) << c.name << ", read " << i;
        }
        EXPECT_EQ(framer.Pending(), 0u) << c.name;
    }
}

// The cap is inclusive: 16 held bytes still wait, and the 17th overflows.
TEST(MessageFramer, HeldBytesPastTheCapOverflow) {
    std::vector<Bytes> out;
    MessageFramer framer(kServerTerminator, 16);
    EXPECT_EQ(framer.Append(AsBytes("0123456789ABCDEF"), out), MessageFramer::Result::Waiting);
    EXPECT_EQ(framer.Append(AsBytes("G"), out), MessageFramer::Result::Overflow);

    // 18 message bytes and 7 of terminator make 25, over the cap of 16, yet they are released
    // because the cap applies to bytes left waiting.
    MessageFramer large(kServerTerminator, 16);  // a long batch that ends well is fine
    EXPECT_EQ(large.Append(AsBytes("0123456789ABCDEFGH--end--"), out),
              MessageFramer::Result::Released);
}

TEST(ReadIncoming, ClassifiesEncodedMessages) {
    struct Case {
        std::string json;
        Kind kind;
        std::string replyData = {};
        std::optional<uint64_t> sequence = {};
        std::string refusal = {};
    };
    // Fields left out of a case are expectations too: no sequence and no refusal text. A "Seq" of
    // -1 therefore spoils the reply and is not reported, while a null "error" spoils the reply but
    // still reports its 4, so the request can be matched.
    const Case cases[] = {
        {R"({"Callback":1,"data":"{\"ID\":\"7\"}"})", Kind::Reply, R"({"ID":"7"})"},
        {R"({"Callback":true,"data":null})", Kind::Reply, "null"},
        {R"({"Callback":1,"data":{"a":1}})", Kind::Reply, R"({"a":1})"},
        // A reply whose data merely mentions "method" or "upload" is still a reply.
        {R"({"Callback":1,"data":"which method? upload it"})", Kind::Reply,
         "which method? upload it"},
        {R"({"Callback":1,"Seq":7,"data":"x"})", Kind::Reply, "x", 7},
        {R"({"Callback":1,"data":5})", Kind::BadReply},
        {R"({"Callback":1,"Seq":-1,"data":"x"})", Kind::BadReply},
        {R"({"Callback":1,"Seq":3,"error":"BAD REQUEST"})", Kind::Refusal, "", 3, "BAD REQUEST"},
        {R"({"Callback":1,"error":""})", Kind::BadReply},
        {R"({"Callback":1,"Seq":4,"error":null})", Kind::BadReply, "", 4},
        // A refusal of a request that asked for no reply answers nothing.
        {R"({"error":"BAD REQUEST"})", Kind::Unusable},
        {R"({"Callback":null,"data":"x"})", Kind::Unusable},
        {R"({"upload":1})", Kind::UploadResult},
        {R"({"upload":"1"})", Kind::Unusable},
        {R"({"method":"Bag"})", Kind::Unusable},
        {R"({"method":7})", Kind::Unusable},
        {R"({"something":"else"})", Kind::Unusable},
        {R"(["Callback"])", Kind::Unusable},
        {R"({"Callback":1,)", Kind::Unusable},
    };
    for (const Case& c : cases) {
        IncomingMessage m = ReadIncoming(Codec(), Encoded(c.json));
        EXPECT_EQ(m.kind, c.kind) << c.json;
        // Reply data is compared for replies alone; sequence and refusal are compared for every
        // kind, so a value leaking into another kind fails.
        if (c.kind == Kind::Reply) {
            EXPECT_EQ(m.replyData, c.replyData) << c.json;
        }
        EXPECT_EQ(m.sequence, c.sequence) << c.json;
        EXPECT_EQ(m.refusal, c.refusal) << c.json;
    }
    // The table above checks the kind but not this flag, which separates a stored upload from a
    // failed one.
    EXPECT_FALSE(ReadIncoming(Codec(), Encoded(R"({"upload":0})")).uploaded);
    EXPECT_TRUE(ReadIncoming(Codec(), Encoded(R"({"upload":1})")).uploaded);
    // Text that was never encoded.
    EXPECT_EQ(ReadIncoming(Codec(), AsBytes(R"({"Callback":1})")).kind, Kind::Unusable);
}

// The method splits at the dot into class and operation, and arguments keep their JSON types: "3"
// stays a string while 2 stays a number.
TEST(ReadIncoming, PushedCallsNameClassOperationAndArguments) {
    IncomingMessage m = ReadIncoming(
        Codec(), Encoded(R"({"method":"Bag.CallbackNewCharacter","Parameters":["3","Shadow",2]})"));
    ASSERT_EQ(m.kind, Kind::PushedCall);
    EXPECT_EQ(m.call.className, "Bag");
    EXPECT_EQ(m.call.operation, "CallbackNewCharacter");
    EXPECT_EQ(m.call.arguments, (std::vector<json>{"3", "Shadow", 2}));

    // Missing, empty and non-array "Parameters" all mean a call without arguments, not an unusable
    // message.
    for (const char* noArguments : {R"({"method":"Custom.CallbackStartMatch"})",
                                    R"({"method":"Custom.CallbackStartMatch","Parameters":[]})",
                                    R"({"method":"Custom.CallbackStartMatch","Parameters":5})"}) {
        IncomingMessage call = ReadIncoming(Codec(), Encoded(noArguments));
        ASSERT_EQ(call.kind, Kind::PushedCall) << noArguments;
        EXPECT_TRUE(call.call.arguments.empty()) << noArguments;
    }
}

TEST(ReadIncoming, FileDownloadsCarryOwnerPathAndBytes) {
    // The bytes hold "method", a "]" and a zero, and the path holds a "]" as well. Neither the
    // first nor the last bracket ends the header, and a search for message words would misread the
    // content.
    Bytes jpeg = {0xFF, 0xD8, 'm', 'e', 't', 'h', 'o', 'd', ']', 0x00, 0xFF, 0xD9};
    for (std::string owner : {"", "42"}) {
        // The frame gains a padding byte and the terminator. The framer removes the terminator and
        // ReadIncoming the padding, so exactly these 12 bytes must come back.
        Bytes frame = BuildFileDownload(owner, "avatars/a]b.jpg", jpeg);
        std::vector<Bytes> messages;
        MessageFramer framer;
        ASSERT_EQ(framer.Append(frame, messages), MessageFramer::Result::Released);
        ASSERT_EQ(messages.size(), 1u);
        IncomingMessage m = ReadIncoming(Codec(), messages[0]);
        ASSERT_EQ(m.kind, Kind::File) << m.problem;
        EXPECT_EQ(m.file.ownerId, owner);
        EXPECT_EQ(m.file.filePath, "avatars/a]b.jpg");
        EXPECT_EQ(m.file.bytes, jpeg);
    }
}

TEST(ReadIncoming, BrokenFileMessagesAreDropped) {
    struct Case {
        std::string message;
        Kind kind;
        size_t fileSize = 0;
    };
    // One byte after the closing bracket is padding and does not count as content: "PQ!" yields 2
    // bytes, "P" an empty file, and nothing at all is too short.
    const Case cases[] = {
        {"[FILE]NULL", Kind::NoFile},
        {R"([FILE{"ID":"","FilePath":"a"})", Kind::Unusable},   // no "]"
        {R"([FILE{"ID":"","FilePath":"a"}])", Kind::Unusable},  // too short
        {R"([FILE{"ID":"","FilePath":"a"}]P)", Kind::File, 0},  // only the padding byte
        {R"([FILE{"ID":"","FilePath":"a"}]PQ!)", Kind::File, 2},
        {R"([FILE{"ID":"7"}]PQ!)", Kind::Unusable},  // a user's file needs its path
        {R"([FILE{"FilePath":"a"}]PQ!)", Kind::Unusable},
        {R"([FILEnot json]PQ!)", Kind::Unusable},
    };
    for (const Case& c : cases) {
        IncomingMessage m = ReadIncoming(Codec(), AsBytes(c.message));
        EXPECT_EQ(m.kind, c.kind) << c.message;
        if (c.kind == Kind::File) {
            EXPECT_EQ(m.file.bytes.size(), c.fileSize) << c.message;
        }
    }
}

TEST(FileUpload, HeaderThenRawBytes) {
    // The content ends in "] ", the same pair that closes the header. The header is 6 + 10 + 2 =
    // 18 characters, so parsing must stop at the first pair; the last would give offset 23 and
    // lose the file.
    Bytes file = {1, 2, 3, ']', ' '};
    Bytes upload = BuildFileUpload("avatar.jpg", file);
    std::string text = AsString(upload);
    EXPECT_EQ(text.substr(0, 18), "[FILE|avatar.jpg] ");
    auto header = ParseFileUploadHeader(upload);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->filePath, "avatar.jpg");
    EXPECT_EQ(Bytes(upload.begin() + header->dataOffset, upload.end()), file);

    EXPECT_FALSE(ParseFileUploadHeader(AsBytes("[FILE|avatar.jpg")));
    EXPECT_FALSE(ParseFileUploadHeader(AsBytes("{\"file\":1}")));
    EXPECT_THROW(BuildFileUpload("a]b", file), std::invalid_argument);
}

TEST(Requests, EnvelopesKeepTheirMemberOrder) {
    // "content" is a string holding JSON, hence the escaped quotes, and true is written as 1.
    // Comparing dumped text rather than parsed JSON is what makes member order count.
    RequestFields fields = {{"ItemID", "s1"}, {"Number", 3}, {"HasAmulet", true}};
    EXPECT_EQ(
        BuildRequest(fields, "BuyItem").dump(),
        R"({"return":1,"method":"BuyItem","content":"{\"ItemID\":\"s1\",\"Number\":3,\"HasAmulet\":1}"})");
    // Null fields and an empty object both leave "content" out entirely.
    EXPECT_EQ(BuildRequest(nullptr, "CheckServer").dump(),
              R"({"return":1,"method":"CheckServer"})");
    EXPECT_EQ(BuildRequest(RequestFields::object(), "GetTop").dump(),
              R"({"return":1,"method":"GetTop"})");
    EXPECT_EQ(BuildRelayedCall("9", "Invite.InviteRequest", {"7", "Ann"}).dump(),
              R"({"target":"9","method":"Invite.InviteRequest","Parameters":["7","Ann"]})");
    EXPECT_EQ(BuildRelayedCall("9", "Custom.CallbackStartMatch", {}).dump(),
              R"({"target":"9","method":"Custom.CallbackStartMatch"})");
    EXPECT_EQ(BuildPresence("Busy").dump(), R"({"userstatus":"Busy"})");
    EXPECT_EQ(BuildOwnFileRequest("avatar.jpg").dump(), R"({"file":"avatar.jpg"})");
    // The ids travel as a JSON object keyed by position, itself packed into a string.
    EXPECT_EQ(BuildUserFilesRequest("avatar.jpg", {"7", "9"}).dump(),
              R"({"getfile":"avatar.jpg","users":"{\"0\":\"7\",\"1\":\"9\"}"})");
}

TEST(Requests, UnsupportedFieldKindsAreProgrammingErrors) {
    // Integers must fit 32 signed bits: the two large values lie one step outside either end, and
    // the check below accepts the lowest value inside.
    for (RequestFields bad : {RequestFields{{"x", 1.5}}, RequestFields{{"x", nullptr}},
                              RequestFields{{"x", {1, 2}}}, RequestFields{{"x", 2147483648LL}},
                              RequestFields{{"x", -2147483649LL}}, RequestFields::array()})
        EXPECT_THROW(BuildRequest(bad, "M"), std::invalid_argument) << bad.dump();
    EXPECT_NO_THROW(BuildRequest({{"x", -2147483648LL}}, "M"));
}

TEST(DisplayIdMap, MapsDigitsAndDropsTheRest) {
    // Digit d becomes the character at position d, so 1, 2, 3 turn into 5, 1, 4. The rejected
    // strings are one digit short, repeat 7, contain a letter, or are empty.
    auto map = DisplayIdMap::FromPermutation("0514829736");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->Map("0123456789"), "0514829736");
    EXPECT_EQ(map->Map("1a2-3"), "514");
    for (const char* bad : {"051482973", "0514829737", "05148297a6", ""})
        EXPECT_FALSE(DisplayIdMap::FromPermutation(bad)) << bad;
}

}  // namespace
}  // namespace game::wire
