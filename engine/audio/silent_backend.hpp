#pragma once
// The backend of headless runs and tests: nothing is heard, but every voice is
// kept as the mixer would keep it, so what would sound can be inspected.
#include <unordered_map>

#include "engine/audio/audio_backend.hpp"

namespace engine {

class SilentBackend : public AudioBackend {
public:
    std::string Description() const override { return "silent"; }
    bool Prepare(AudioClip& clip, std::span<const uint8_t> file, std::string& error) override;
    VoiceId Start(const AudioClip& clip, double offset, bool loop, float gain) override;
    void SetGain(VoiceId voice, float gain) override;
    void Stop(VoiceId voice) override { voices_.erase(voice); }
    void Release(VoiceId voice) override { voices_.erase(voice); }
    std::vector<VoiceInfo> ActiveVoices() const override;

private:
    struct Voice {
        const AudioClip* clip;
        float gain;
        bool loop;
    };
    std::unordered_map<VoiceId, Voice> voices_;
    VoiceId nextId_ = 1;
};

}  // namespace engine
