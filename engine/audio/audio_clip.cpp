#include "engine/audio/audio_clip.hpp"

#include <SDL.h>

#include <cstring>
#include <string_view>

namespace engine {
namespace {
bool StartsWith(std::span<const uint8_t> bytes, size_t at, std::string_view magic) {
    return bytes.size() >= at + magic.size() &&
           std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int64_t ReadLe64(const uint8_t* p) {
    return static_cast<int64_t>(uint64_t(ReadLe32(p)) | uint64_t(ReadLe32(p + 4)) << 32);
}

// One page of an Ogg stream, checked against the bytes that hold it.
struct OggPage {
    int64_t granule = 0;
    uint32_t serial = 0;
    std::span<const uint8_t> body;
    size_t size = 0;  // header, segment table and body
};

constexpr size_t kOggHeaderSize = 27;

std::variant<OggPage, std::string> ReadOggPage(std::span<const uint8_t> bytes) {
    if (!StartsWith(bytes, 0, "OggS")) return std::string("not an Ogg page");
    if (bytes.size() < kOggHeaderSize) return std::string("truncated Ogg page");
    if (bytes[4] != 0) return std::string("unknown Ogg version");
    size_t segments = bytes[26];
    if (bytes.size() < kOggHeaderSize + segments) return std::string("truncated Ogg page");
    size_t bodySize = 0;
    for (size_t i = 0; i < segments; ++i)
        bodySize += bytes[kOggHeaderSize + i];
    size_t size = kOggHeaderSize + segments + bodySize;
    if (bytes.size() < size) return std::string("truncated Ogg page");
    OggPage page;
    page.granule = ReadLe64(bytes.data() + 6);
    page.serial = ReadLe32(bytes.data() + 14);
    page.body = bytes.subspan(kOggHeaderSize + segments, bodySize);
    page.size = size;
    return page;
}
}  // namespace

ClipFormatResult ReadClipFormat(std::span<const uint8_t> file) {
    if ((StartsWith(file, 0, "RIFF") || StartsWith(file, 0, "RF64")) && StartsWith(file, 8, "WAVE"))
        return ReadWavFormat(file);
    if (StartsWith(file, 0, "OggS")) return ReadOggVorbisFormat(file);
    return std::string("neither a WAV nor an Ogg file");
}

// Every chunk must fit in the file: the decoder trusts declared sizes and would
// try to allocate gigabytes for a damaged header.
bool WavChunksFit(std::span<const uint8_t> file) {
    constexpr size_t kRiffHeader = 12, kChunkHeader = 8;
    for (size_t offset = kRiffHeader; offset + kChunkHeader <= file.size();) {
        uint64_t size = ReadLe32(file.data() + offset + 4);
        if (offset + kChunkHeader + size > file.size()) return false;
        offset += kChunkHeader + size + (size & 1);
    }
    return true;
}

ClipFormatResult ReadWavFormat(std::span<const uint8_t> file) {
    if (file.size() < 12 || !WavChunksFit(file)) return std::string("truncated WAV file");
    SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    if (!rw) return std::string(SDL_GetError());
    SDL_AudioSpec wav{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &wav, &samples, &length)) return std::string(SDL_GetError());
    SDL_FreeWAV(samples);
    int frameBytes = SDL_AUDIO_BITSIZE(wav.format) / 8 * wav.channels;
    if (wav.freq <= 0 || frameBytes <= 0) return std::string("bad WAV format");
    ClipFormat format{wav.freq, wav.channels, static_cast<int64_t>(length / frameBytes)};
    if (format.frames == 0) return std::string("no audio samples");
    return format;
}

// Reads the identification header of the first logical stream and the last
// granule position of that stream, which counts its sample frames. The audio
// packets are left to the decoder that plays them.
ClipFormatResult ReadOggVorbisFormat(std::span<const uint8_t> file) {
    auto first = ReadOggPage(file);
    if (auto* error = std::get_if<std::string>(&first)) return *error;
    const OggPage& head = std::get<OggPage>(first);
    const std::span<const uint8_t> id = head.body;
    // 0x01 "vorbis", version (4), channels (1), rate (4), three bit rates, block sizes, framing.
    constexpr size_t kIdHeaderSize = 30;
    if (id.size() < kIdHeaderSize || id[0] != 1 || !StartsWith(id, 1, "vorbis"))
        return std::string("not an Ogg Vorbis stream");
    if (ReadLe32(id.data() + 7) != 0) return std::string("unknown Vorbis version");
    ClipFormat format;
    format.channels = id[11];
    uint32_t rate = ReadLe32(id.data() + 12);
    if (format.channels == 0 || rate == 0 || rate > 1'000'000)
        return std::string("bad Vorbis channel count or sample rate");
    format.frequency = static_cast<int>(rate);

    int64_t lastGranule = -1;
    for (size_t offset = 0; offset < file.size();) {
        auto page = ReadOggPage(file.subspan(offset));
        if (auto* error = std::get_if<std::string>(&page)) return *error;
        const OggPage& p = std::get<OggPage>(page);
        // -1 marks a page on which no packet ends.
        if (p.serial == head.serial && p.granule != -1) lastGranule = p.granule;
        offset += p.size;
    }
    if (lastGranule <= 0) return std::string("no audio samples");
    format.frames = lastGranule;
    return format;
}

}  // namespace engine
