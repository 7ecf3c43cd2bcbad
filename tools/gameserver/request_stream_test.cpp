/*
 * Feeds byte streams to RequestStream and checks which events come out, whether the bytes arrive
 * singly or all at once. Of, Join and BuildFileUpload make the input, and Describe turns the
 * resulting events into one string, so a single comparison checks kind, content and order. The
 * first tests cover messages and files that can be told apart; the later ones cover silence from
 * the client, damaged pictures and the size limits. One RequestStream holds the state of one
 * connection, so each scenario starts with a new one.
 */
#include "tools/gameserver/request_stream.hpp"

#include <gtest/gtest.h>

#include "game/server/wire.hpp"
#include "tools/gameserver/test_helpers.hpp"

namespace gameserver {
namespace {
using Kind = RequestStream::Event::Kind;
using Bytes = std::vector<uint8_t>;

Bytes Of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// A compact picture of the events, e.g. "T:abc U:avatar.jpg/1234 F:avatar.jpg".
std::string Describe(const std::vector<RequestStream::Event>& events) {
    std::string out;
    for (const auto& e : events) {
        if (!out.empty()) out += " ";
        if (e.kind == Kind::Text) out += "T:" + e.text;
        if (e.kind == Kind::Upload) out += "U:" + e.filePath + "/" + std::to_string(e.file.size());
        if (e.kind == Kind::UploadFailed) out += "F:" + e.filePath;
        if (e.kind == Kind::Skipped) out += "S";
    }
    return out;
}

// The same stream cut into reads of every size from 1 byte to all at once gives
// the same events.
void ExpectSameEventsForEveryReadSize(const Bytes& stream, const std::string& expected) {
    // Sizes go 1, 2, ... 16 and then 32, 64 and so on. For a stream of 23 bytes the loop ends
    // after 16, because 32 is already too long, which is why the single full read is tested
    // separately below.
    for (size_t readSize = 1; readSize <= stream.size();
         readSize = readSize < 16 ? readSize + 1 : readSize * 2) {
        // A new parser for each size, so bytes left over from one way of cutting cannot leak into
        // the next.
        RequestStream requests;
        std::vector<RequestStream::Event> events;
        for (size_t at = 0; at < stream.size(); at += readSize) {
            size_t n = std::min(readSize, stream.size() - at);
            ASSERT_EQ(requests.Append(std::span(stream).subspan(at, n), events),
                      RequestStream::Status::Ok);
        }
        // This check also requires that nothing stays buffered and no quiet timeout is running, so
        // the stream passed in has to end on a complete message or picture.
        ASSERT_EQ(Describe(events), expected) << "reads of " << readSize;
        EXPECT_EQ(requests.Pending(), 0u);
        EXPECT_FALSE(requests.QuietTimeout());
    }
    RequestStream whole;
    std::vector<RequestStream::Event> events;
    whole.Append(stream, events);
    EXPECT_EQ(Describe(events), expected) << "one read";
}

TEST(RequestStreamTest, TextMessagesEndAtEachTerminator) {
    // The terminator is cut off and the Base64 text is left undecoded. Two terminators in a row
    // give a message with empty text, the last "T:".
    ExpectSameEventsForEveryReadSize(Of("YWJj|END|ZGVm|END||END|"), "T:YWJj T:ZGVm T:");
}

TEST(RequestStreamTest, APictureUploadEndsWithThePictureAndTheNextMessageFollows) {
    Bytes jpeg = test::EncodePicture(32, true);
    Bytes png = test::EncodePicture(32, false);
    // Nothing separates a picture from the message after it, so the parser has to find the end of
    // the picture in the picture's own bytes. The b.jpg case has an end marker hidden inside it,
    // which must not end the file early.
    Bytes stream = Join({Of("YWJj|END|"), game::wire::BuildFileUpload("avatar.jpg", jpeg),
                         Of("ZGVm|END|"), game::wire::BuildFileUpload("a.png", png),
                         game::wire::BuildFileUpload("b.jpg", test::JpegWithHiddenEndMarker(16)),
                         Of("Z2g=|END|")});
    ExpectSameEventsForEveryReadSize(
        stream, "T:YWJj U:avatar.jpg/" + std::to_string(jpeg.size()) + " T:ZGVm U:a.png/" +
                    std::to_string(png.size()) + " U:b.jpg/" +
                    std::to_string(test::JpegWithHiddenEndMarker(16).size()) + " T:Z2g=");

    RequestStream requests;
    std::vector<RequestStream::Event> events;
    requests.Append(stream, events);
    // Describe compares file sizes only, so the content is compared here. Index 1 is the upload
    // that follows the first text message.
    EXPECT_EQ(events.at(1).file, jpeg);
}

TEST(RequestStreamTest, OtherFilesEndWhenTheClientFallsQuiet) {
    RequestStream requests;
    std::vector<RequestStream::Event> events;
    // A file that is not a picture has no end the parser could recognise, so no event comes until
    // OnQuiet. The 5 bytes of "plain" and the 5 of " text" then form one file of 10 bytes.
    requests.Append(game::wire::BuildFileUpload("notes.txt", Of("plain")), events);
    requests.Append(Of(" text"), events);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(requests.QuietTimeout(), RequestStream::Limits{}.quietEnd);
    requests.OnQuiet(events);
    requests.Append(Of("YWJj|END|"), events);
    EXPECT_EQ(Describe(events), "U:notes.txt/10 T:YWJj");
    EXPECT_EQ(std::string(events[0].file.begin(), events[0].file.end()), "plain text");
}

TEST(RequestStreamTest, BrokenOrUnfinishedPicturesAreGivenUpAndTheStreamGoesOn) {
    Bytes jpeg = test::EncodePicture(32, true);
    Bytes half(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(jpeg.size() / 2));
    Bytes broken = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 'j', 'u', 'n', 'k'};
    for (const Bytes& picture : {half, broken}) {
        RequestStream requests;
        std::vector<RequestStream::Event> events;
        requests.Append(game::wire::BuildFileUpload("avatar.jpg", picture), events);
        // These bytes contain a terminator but still belong to the open picture, so they must not
        // turn up as a text message.
        requests.Append(Of("swallowed|END|"), events);
        ASSERT_TRUE(requests.QuietTimeout());
        requests.OnQuiet(events);
        // With the picture given up no timeout is left, and the next bytes are read as a new
        // message.
        EXPECT_FALSE(requests.QuietTimeout());
        requests.Append(Of("YWJj|END|"), events);
        EXPECT_EQ(Describe(events), "F:avatar.jpg T:YWJj") << picture.size();
    }
}

TEST(RequestStreamTest, AnOversizedMessageIsSkippedUpToItsTerminator) {
    RequestStream::Limits small;
    small.maxMessage = 64;
    // The stream is 323 bytes long, so 1000 delivers it in one read. With reads of 7 the first
    // terminator, bytes 4 to 8, is split after byte 6 and must still be found.
    for (size_t readSize : {1, 7, 64, 1000}) {
        Bytes stream = Join({Of("YWJj|END|"), Bytes(300, 'A'), Of("|END|ZGVm|END|")});
        RequestStream requests(small);
        std::vector<RequestStream::Event> events;
        for (size_t at = 0; at < stream.size(); at += readSize)
            ASSERT_EQ(
                requests.Append(
                    std::span(stream).subspan(at, std::min(readSize, stream.size() - at)), events),
                RequestStream::Status::Ok);
        // The 300 bytes give one Skipped event, however many reads they came in.
        EXPECT_EQ(Describe(events), "T:YWJj S T:ZGVm") << readSize;
        EXPECT_LE(requests.Pending(), 64u);
    }
}

TEST(RequestStreamTest, WhatCannotBeDelimitedBreaksTheStream) {
    RequestStream::Limits small;
    small.maxMessage = 64;
    small.maxUpload = 64;
    small.maxUploadHeader = 32;
    // The first case is 46 bytes, below the message limit of 64, so it is the header limit of 32
    // that it passes. The other two have file contents over the upload limit.
    const Bytes cases[] = {
        Join({Of("[FILE|"), Bytes(40, 'p')}),
        game::wire::BuildFileUpload("big.jpg", test::EncodePicture(32, true)),
        game::wire::BuildFileUpload("big.txt", Bytes(100, 'x')),
    };
    for (const auto& stream : cases) {
        RequestStream requests(small);
        std::vector<RequestStream::Event> events;
        EXPECT_EQ(requests.Append(stream, events), RequestStream::Status::Broken) << stream.size();
        EXPECT_FALSE(requests.BrokenReason().empty());
        // Broken is final: even a well-formed message is refused afterwards and adds no event. An
        // oversized message differs, since it is skipped and the status stays Ok.
        EXPECT_EQ(requests.Append(Of("YWJj|END|"), events), RequestStream::Status::Broken);
        EXPECT_TRUE(events.empty());
    }
}

}  // namespace
}  // namespace gameserver
