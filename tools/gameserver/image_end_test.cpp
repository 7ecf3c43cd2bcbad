/*
 * Checks ImageEndFinder on encoded pictures and on short handmade byte rows. Whole pictures are
 * fed either byte by byte through one finder, which exercises resuming, or in a single call with
 * more data behind them. The handmade rows pin down which answer each kind of bad or unfinished
 * start gives.
 */
#include "tools/gameserver/image_end.hpp"

#include <gtest/gtest.h>

#include "tools/gameserver/test_helpers.hpp"

namespace gameserver {
namespace {
using Result = ImageEndFinder::Result;

// Feeds the picture followed by `after` one byte at a time, as the slowest network
// would: the end must be found exactly when the picture's last byte arrives.
void ExpectEndFoundAtLastByte(const std::vector<uint8_t>& picture, const std::string& name) {
    // The bytes after the picture must not shift the end that is found.
    std::vector<uint8_t> stream = picture;
    const std::string after = "bGF0ZXI=|END|";
    stream.insert(stream.end(), after.begin(), after.end());
    ImageEndFinder finder;
    // Each call passes a longer prefix of the same stream to the same finder, as its
    // growing-buffer rule demands. A failed ASSERT leaves only this helper, so the test's other
    // pictures are still tried.
    for (size_t n = 1; n <= stream.size(); ++n) {
        Result r = finder.Scan(std::span(stream).first(n));
        if (n < picture.size()) {
            ASSERT_EQ(r, Result::NeedMore) << name << " at byte " << n;
        } else {
            ASSERT_EQ(r, Result::Found) << name;
            EXPECT_EQ(finder.End(), picture.size()) << name;
            return;
        }
    }
}

TEST(ImageEndTest, PicturesEndExactlyWhereTheyEnd) {
    ExpectEndFoundAtLastByte(test::EncodePicture(32, true), "jpeg 32");
    ExpectEndFoundAtLastByte(test::EncodePicture(64, true), "jpeg 64");
    ExpectEndFoundAtLastByte(test::EncodePicture(32, false), "png 32");
    ExpectEndFoundAtLastByte(test::JpegWithHiddenEndMarker(32), "jpeg with FF D9 in metadata");
}

TEST(ImageEndTest, FindsTheEndWhenEverythingArrivesAtOnce) {
    std::vector<uint8_t> jpeg = test::EncodePicture(32, true);
    std::vector<uint8_t> stream = jpeg;
    // The second copy brings its own end marker, so a search for the last FF D9 would give twice
    // the right size.
    stream.insert(stream.end(), jpeg.begin(), jpeg.end());  // another picture right after
    ImageEndFinder finder;
    ASSERT_EQ(finder.Scan(stream), Result::Found);
    EXPECT_EQ(finder.End(), jpeg.size());
    EXPECT_EQ(finder.format(), ImageEndFinder::Format::Jpeg);
}

TEST(ImageEndTest, TellsOtherBytesAndBrokenStructureApart) {
    struct Case {
        std::vector<uint8_t> bytes;
        Result expected;
    };
    // In the fourth row the segment length 4 leads to offset 3 + 1 + 4 = 8, where 0x12 stands
    // instead of FF. The fifth promises 16 bytes and has too few, which is merely unfinished. The
    // PNG row is refused from its chunk header alone, as its length exceeds 0x7FFFFFFF.
    const Case cases[] = {
        {{'G', 'I', 'F', '8'}, Result::NotAPicture},
        {{0xFF, 0xD8, 0x00}, Result::NotAPicture},
        {{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01}, Result::Malformed},              // length below 2
        {{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 1, 2, 0x12}, Result::Malformed},  // no marker
        {{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 1}, Result::NeedMore},
        {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 'I', 'D', 'A', 'T'},
         Result::Malformed},
        {{0x89, 'P', 'N'}, Result::NeedMore},
    };
    for (const auto& c : cases) {
        // A finder keeps its format and position between calls, so each row needs a new one.
        ImageEndFinder finder;
        EXPECT_EQ(finder.Scan(c.bytes), c.expected) << c.bytes.size() << " bytes";
    }
}

}  // namespace
}  // namespace gameserver
