/*
 * Stands in for a sound device by recording voices in a map, without decoding or timing anything.
 */
#include "engine/audio/silent_backend.hpp"

namespace engine {

bool SilentBackend::Prepare(AudioClip& /*clip*/, std::span<const uint8_t> /*file*/,
                            std::string& /*error*/) {
    return true;
}

VoiceId SilentBackend::Start(const AudioClip& clip, double /*offset*/, bool loop, float gain) {
    VoiceId id = nextId_++;
    // The offset is not kept, and even a voice that does not loop stays listed until it is stopped
    // or released.
    voices_[id] = {&clip, SanitizeGain(gain), loop};
    return id;
}

void SilentBackend::SetGain(VoiceId voice, float gain) {
    if (auto it = voices_.find(voice); it != voices_.end()) it->second.gain = SanitizeGain(gain);
}

std::vector<VoiceInfo> SilentBackend::ActiveVoices() const {
    std::vector<VoiceInfo> out;
    out.reserve(voices_.size());
    for (const auto& [id, v] : voices_)
        out.push_back({v.clip, HeardGain(v.gain), v.loop});
    return out;
}

}  // namespace engine
