/*
 * Builds small WAV and Ogg files in memory and passes them to ReadClipFormat, which picks a reader
 * by the leading bytes. Accepted files must give the exact rate, channel count and frame count,
 * from which the length follows; refused ones must give a non-empty text instead of a format.
 */
#include "engine/audio/audio_clip.hpp"

#include <gtest/gtest.h>

#include "engine/audio/audio_test_support.hpp"

namespace engine {
namespace {
using test::Bytes;
using test::MakeOggPage;
using test::MakeOggVorbis;
using test::MakeWav;
using test::VorbisIdHeader;

TEST(ClipFormat, WavFramesCountSampleFramesWhateverTheirWidth) {
    struct Case {
        int rate, channels, frames, bits;
    };
    // A frame holds one sample per channel, so it takes 2, 4 and 2 bytes in these cases. The
    // second has 22050 × 4 = 88200 bytes of samples and must still count 22050 frames, half a
    // second.
    for (Case c : {Case{22050, 1, 4410, 16}, Case{44100, 2, 22050, 16}, Case{8000, 2, 800, 8}}) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits");
        auto result = ReadClipFormat(Bytes(MakeWav(c.rate, c.channels, c.frames, c.bits)));
        // The streamed text is evaluated only when the assertion fails, so std::get does not meet
        // the wrong alternative.
        ASSERT_TRUE(std::holds_alternative<ClipFormat>(result)) << std::get<std::string>(result);
        const ClipFormat& f = std::get<ClipFormat>(result);
        EXPECT_EQ(f.frequency, c.rate);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.frames, c.frames);
        EXPECT_DOUBLE_EQ(f.Length(), double(c.frames) / c.rate);
    }
}

TEST(ClipFormat, OggVorbisLengthIsTheLastGranuleOfTheFirstStream) {
    // A second logical stream (another serial) interleaved must not count.
    std::string file =
        MakeOggPage(0, 1, VorbisIdHeader(2, 48000)) + MakeOggPage(999999, 2, "other stream") +
        MakeOggPage(-1, 1, "comments") + MakeOggPage(24000, 1, std::string(600, 'a')) +
        MakeOggPage(72000, 1, std::string(10, 'a')) + MakeOggPage(5000000, 2, "other stream");
    auto result = ReadClipFormat(Bytes(file));
    ASSERT_TRUE(std::holds_alternative<ClipFormat>(result)) << std::get<std::string>(result);
    const ClipFormat& f = std::get<ClipFormat>(result);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.frequency, 48000);
    // Serial 1 carries the granules 0, -1, 24000 and 72000: -1 is skipped, the last one counts,
    // and 72000 / 48000 gives 1.5 seconds.
    EXPECT_EQ(f.frames, 72000);
    EXPECT_DOUBLE_EQ(f.Length(), 1.5);
}

TEST(ClipFormat, DamagedOrForeignFilesAreRefusedWithAReason) {
    std::string valid = MakeOggVorbis(1, 22050, 22050);
    std::string opus = "OpusHead" + std::string(30, '\x01');
    struct Case {
        const char* what;
        std::string file;
    };
    // The cases stop at different checks. The Opus body has 38 bytes, enough for the length check,
    // and fails on its first byte; the 20-byte cut is shorter than the 27-byte page header; a lone
    // identification page leaves the last granule at 0, which means no samples.
    const Case cases[] = {
        {"empty", ""},
        {"text", "hello, this is not a sound"},
        {"WAV header without samples", MakeWav(22050, 1, 0)},
        {"WAV cut inside its header", MakeWav(22050, 1, 100).substr(0, 30)},
        {"Ogg cut inside a page", valid.substr(0, valid.size() - 5)},
        {"Ogg cut inside a page header", valid.substr(0, 20)},
        {"bytes after the last page", valid + "junk"},
        {"Ogg Opus", MakeOggPage(0, 1, opus) + MakeOggPage(48000, 1, "a")},
        {"Vorbis without a sample rate", MakeOggVorbis(1, 0, 100)},
        {"Vorbis without channels", MakeOggVorbis(0, 22050, 100)},
        {"Vorbis without any audio page", MakeOggPage(0, 1, VorbisIdHeader(1, 22050))},
        {"unknown Ogg version", MakeOggPage(0, 1, VorbisIdHeader(1, 22050), 1)},
        {"identification header cut short",
         MakeOggPage(0, 1, VorbisIdHeader(1, 22050).substr(0, 14))},
    };
    for (const Case& c : cases) {
        auto result = ReadClipFormat(Bytes(c.file));
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.what;
        EXPECT_FALSE(std::get<std::string>(result).empty()) << c.what;
    }
}

}  // namespace
}  // namespace engine
