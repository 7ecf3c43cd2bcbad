/*
 * Walks a growing upload buffer to find the byte just past a JPEG or PNG. Scan settles the format
 * from the signature once, then hands each call to the matching walker. pos_ is an absolute offset
 * into the buffer, so the caller must pass the whole upload from its first byte each time, not
 * just the new bytes. A walker moves pos_ only over parts it has seen completely; on NeedMore the
 * unfinished segment or chunk is read again from its start.
 */
#include "tools/gameserver/image_end.hpp"

#include <algorithm>
#include <array>

namespace gameserver {
namespace {
constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::array<uint8_t, 3> kJpegSignature = {0xFF, 0xD8, 0xFF};

// Markers that stand alone, without a length: start of image, restarts, TEM.
bool IsStandalone(uint8_t marker) {
    return marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01;
}

// The caller must have checked that four bytes are there. Widening each byte to uint32_t first
// keeps the shift by 24 out of signed arithmetic.
uint32_t BigEndian32(std::span<const uint8_t> b, size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
           uint32_t{b[at + 3]};
}
}  // namespace

ImageEndFinder::Result ImageEndFinder::Scan(std::span<const uint8_t> bytes) {
    if (format_ == Format::Unknown) {
        auto startsWith = [&](std::span<const uint8_t> signature) {
            // Compares only as many bytes as have arrived, so a short prefix counts as a possible
            // match. An empty buffer matches both signatures and leads to NeedMore.
            size_t n = std::min(bytes.size(), signature.size());
            return std::equal(signature.begin(), signature.begin() + static_cast<ptrdiff_t>(n),
                              bytes.begin());
        };
        bool maybeJpeg = startsWith(kJpegSignature), maybePng = startsWith(kPngSignature);
        if (!maybeJpeg && !maybePng) return Result::NotAPicture;
        if (maybeJpeg && bytes.size() >= kJpegSignature.size()) {
            format_ = Format::Jpeg;
            // Two and not three: the signature's third byte, FF, already begins the next marker,
            // which the walk has to read.
            pos_ = 2;  // after the start-of-image marker
        } else if (maybePng && bytes.size() >= kPngSignature.size()) {
            format_ = Format::Png;
            pos_ = kPngSignature.size();
        } else {
            return Result::NeedMore;
        }
    }
    return format_ == Format::Jpeg ? ScanJpeg(bytes) : ScanPng(bytes);
}

ImageEndFinder::Result ImageEndFinder::ScanJpeg(std::span<const uint8_t> b) {
    while (true) {
        if (inScanData_) {
            // Entropy-coded data: FF 00 is a stuffed FF and FF D0..D7 a restart; any
            // other FF xx is the next marker.
            while (pos_ + 1 < b.size()) {
                if (b[pos_] != 0xFF) {
                    ++pos_;
                    continue;
                }
                uint8_t next = b[pos_ + 1];
                if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                    pos_ += 2;
                } else if (next == 0xFF) {
                    // Steps by one, not two, because the second FF may itself begin the marker: in
                    // FF FF D9 the next round sees FF D9.
                    ++pos_;  // fill byte before a marker
                } else {
                    // pos_ stays on the FF, where the segment code below expects to start.
                    inScanData_ = false;
                    break;
                }
            }
            if (inScanData_) return Result::NeedMore;
        }
        // Between segments: FF, any fill FFs, then the marker byte.
        if (pos_ >= b.size()) return Result::NeedMore;
        if (b[pos_] != 0xFF) return Result::Malformed;
        size_t at = pos_ + 1;
        while (at < b.size() && b[at] == 0xFF)
            ++at;
        if (at >= b.size()) return Result::NeedMore;
        uint8_t marker = b[at];
        if (marker == 0x00) return Result::Malformed;
        if (marker == 0xD9) {
            end_ = at + 1;
            return Result::Found;
        }
        if (IsStandalone(marker)) {
            pos_ = at + 1;
            continue;
        }
        // Both length bytes must be present; pos_ has not moved, so the marker is read again next
        // time.
        if (at + 2 >= b.size()) return Result::NeedMore;
        size_t length = (size_t{b[at + 1]} << 8) | b[at + 2];
        if (length < 2) return Result::Malformed;
        // The length counts its own two bytes but not the marker. For FF E0 00 10 at offset 2, at
        // is 3 and the length 16, so the segment ends at 3 + 1 + 16 = 20.
        size_t segmentEnd = at + 1 + length;
        if (segmentEnd > b.size()) return Result::NeedMore;
        pos_ = segmentEnd;
        if (marker == 0xDA) inScanData_ = true;  // start of scan: coded data follows
    }
}

ImageEndFinder::Result ImageEndFinder::ScanPng(std::span<const uint8_t> b) {
    // Chunks: 4-byte length, 4-byte type, data, 4-byte checksum.
    constexpr uint32_t kMaxChunk = 0x7FFFFFFF;
    while (true) {
        // Length and type are read together, so all eight header bytes must be there first.
        if (pos_ + 8 > b.size()) return Result::NeedMore;
        uint32_t length = BigEndian32(b, pos_);
        // Rejecting here stops an impossible length from leaving the caller waiting for bytes that
        // will never come.
        if (length > kMaxChunk) return Result::Malformed;
        bool isEnd =
            b[pos_ + 4] == 'I' && b[pos_ + 5] == 'E' && b[pos_ + 6] == 'N' && b[pos_ + 7] == 'D';
        // The 12 covers length, type and checksum. A 13-byte header chunk at offset 8 ends at 8 +
        // 12 + 13 = 33.
        size_t chunkEnd = pos_ + 12 + length;
        if (chunkEnd > b.size()) return Result::NeedMore;
        pos_ = chunkEnd;
        // Tested only after the whole chunk is in, so End() includes the checksum of IEND.
        if (isEnd) {
            end_ = chunkEnd;
            return Result::Found;
        }
    }
}

}  // namespace gameserver
