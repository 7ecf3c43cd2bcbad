#pragma once
// A sound clip: its name, its sample format and its length. Clips are loaded by
// name through AudioSystem::Clip and live as long as their world; the samples
// themselves belong to the backend that plays them.
#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace engine {

struct ClipFormat {
    int frequency = 0;  // sample frames per second
    int channels = 0;
    int64_t frames = 0;  // sample frames in the whole clip
    double Length() const { return frequency > 0 ? static_cast<double>(frames) / frequency : 0; }
};

struct AudioClip {
    std::string name;
    ClipFormat format;
    int backendClip = -1;  // the backend's handle on the clip's samples
    double Length() const { return format.Length(); }
};

// The format of a WAV or Ogg Vorbis file held in memory, or a text saying why
// it cannot be played. Only headers are trusted as far as they are consistent.
using ClipFormatResult = std::variant<ClipFormat, std::string>;
ClipFormatResult ReadClipFormat(std::span<const uint8_t> file);
ClipFormatResult ReadWavFormat(std::span<const uint8_t> file);
ClipFormatResult ReadOggVorbisFormat(std::span<const uint8_t> file);

}  // namespace engine
