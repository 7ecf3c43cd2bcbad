#pragma once
// Sound files built in memory for the audio tests, and a fixture that points the
// assets folder at a temporary one and records log lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "tests/support/test_support.hpp"

namespace engine::test {

inline void PutLe(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i, value >>= 8)
        out.push_back(static_cast<char>(value & 0xff));
}

// A PCM WAV file of silence.
inline std::string MakeWav(int rate, int channels, int frames, int bits = 16) {
    uint32_t dataBytes = static_cast<uint32_t>(frames * channels * bits / 8);
    std::string out = "RIFF";
    PutLe(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);  // PCM
    PutLe(out, channels, 2);
    PutLe(out, rate, 4);
    PutLe(out, rate * channels * bits / 8, 4);
    PutLe(out, channels * bits / 8, 2);
    PutLe(out, bits, 2);
    out += "data";
    PutLe(out, dataBytes, 4);
    out.append(dataBytes, bits == 8 ? '\x80' : '\0');
    return out;
}

// One Ogg page carrying `body` (split into lacing segments).
inline std::string MakeOggPage(int64_t granule, uint32_t serial, const std::string& body,
                               uint8_t version = 0) {
    std::string out = "OggS";
    out.push_back(static_cast<char>(version));
    out.push_back(0);  // header type
    PutLe(out, static_cast<uint64_t>(granule), 8);
    PutLe(out, serial, 4);
    PutLe(out, 0, 4);  // sequence number
    PutLe(out, 0, 4);  // checksum, not read
    std::vector<uint8_t> lacing(body.size() / 255, 255);
    lacing.push_back(static_cast<uint8_t>(body.size() % 255));
    out.push_back(static_cast<char>(lacing.size()));
    for (uint8_t l : lacing)
        out.push_back(static_cast<char>(l));
    return out + body;
}

inline std::string VorbisIdHeader(int channels, uint32_t rate) {
    std::string id = "\x01vorbis";
    PutLe(id, 0, 4);  // version
    id.push_back(static_cast<char>(channels));
    PutLe(id, rate, 4);
    PutLe(id, 0, 12);      // bit rates
    id.push_back('\xb8');  // block sizes
    id.push_back(1);       // framing
    return id;
}

// The header pages of an Ogg Vorbis stream and one audio page ending at `frames`.
inline std::string MakeOggVorbis(int channels, uint32_t rate, int64_t frames) {
    return MakeOggPage(0, 1, VorbisIdHeader(channels, rate)) + MakeOggPage(-1, 1, "comments") +
           MakeOggPage(frames, 1, std::string(300, 'a'));
}

inline std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Assets in a temporary folder, and the log lines of this thread.
class AudioAssetsTest : public ::testing::Test {
protected:
    AudioAssetsTest() : previousRoot_(Resources::Root()) {
        std::filesystem::create_directories(dir_.path() / "audio");
        Resources::SetRoot(dir_.path());
        Log::SetThreadSink(
            [this](LogLevel, std::string_view line) { logLines.emplace_back(line); });
    }
    ~AudioAssetsTest() override {
        Log::SetThreadSink(nullptr);
        Resources::SetRoot(previousRoot_);
    }
    void WriteAsset(const std::string& relative, const std::string& contents) {
        std::filesystem::path path = dir_.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << contents;
    }

    std::vector<std::string> logLines;

private:
    duel::test::TempDir dir_;
    std::filesystem::path previousRoot_;
};

}  // namespace engine::test
