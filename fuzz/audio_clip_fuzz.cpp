// Clip headers from files in the assets folder (or a mod) are checked before use.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/audio/audio_clip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto result = engine::ReadClipFormat(std::span<const uint8_t>(data, size));
    if (auto* format = std::get_if<engine::ClipFormat>(&result)) {
        if (format->frequency <= 0 || format->channels <= 0 || format->frames < 0) __builtin_trap();
    }
    return 0;
}
