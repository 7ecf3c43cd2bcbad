#pragma once
// Finds where an uploaded picture ends in a byte stream that carries no length and
// no terminator. JPEG and PNG describe their own extent: a JPEG is walked segment
// by segment (each header gives its length; scan data ends at the first marker
// that is not a stuffed FF or a restart) until the end-of-image marker FF D9, so
// an FF D9 inside a thumbnail or other metadata does not end it early; a PNG is
// walked chunk by chunk until the IEND chunk. Bytes are fed as they arrive and
// the walk resumes where it stopped.
#include <cstddef>
#include <cstdint>
#include <span>

namespace gameserver {

class ImageEndFinder {
public:
    enum class Format { Unknown, Jpeg, Png };
    enum class Result {
        NeedMore,     // the picture goes on past the bytes seen so far
        Found,        // End() is the byte count of the whole picture
        NotAPicture,  // the first bytes are neither a JPEG nor a PNG signature
        Malformed,    // the structure is broken: its end cannot be known
    };

    // `bytes` are all the bytes of the upload seen so far (a growing buffer).
    Result Scan(std::span<const uint8_t> bytes);
    size_t End() const { return end_; }
    Format format() const { return format_; }

private:
    Result ScanJpeg(std::span<const uint8_t> bytes);
    Result ScanPng(std::span<const uint8_t> bytes);

    Format format_ = Format::Unknown;
    size_t pos_ = 0;           // next byte to look at
    bool inScanData_ = false;  // JPEG: inside entropy-coded data after a scan header
    size_t end_ = 0;
};

}  // namespace gameserver
