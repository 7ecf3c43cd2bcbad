#pragma once
// Plays sounds through SDL_mixer, one mixer channel per voice. SDL_mixer has
// one output per process, so only one world at a time can hold it; the others
// get the silent backend.
#include <memory>
#include <vector>

#include "engine/audio/audio_backend.hpp"

struct Mix_Chunk;

namespace engine {

class MixerBackend : public AudioBackend {
public:
    static constexpr int kChannels = 32;

    // Opens the sound device; nullptr with `error` when there is none or another
    // world holds it.
    static std::unique_ptr<MixerBackend> Open(std::string& error);
    ~MixerBackend() override;
    MixerBackend(const MixerBackend&) = delete;
    MixerBackend& operator=(const MixerBackend&) = delete;

    // The SDL audio driver in use ("pulseaudio", "alsa", "dummy"...).
    std::string DriverName() const;
    std::string Description() const override;
    bool Prepare(AudioClip& clip, std::span<const uint8_t> file, std::string& error) override;
    VoiceId Start(const AudioClip& clip, double offset, bool loop, float gain) override;
    void SetGain(VoiceId voice, float gain) override;
    void Stop(VoiceId voice) override;
    void Release(VoiceId voice) override;
    void Update() override;
    std::vector<VoiceInfo> ActiveVoices() const override;
    // Plays that found no free channel.
    int DroppedVoices() const { return dropped_; }

protected:
    void ApplyMasterVolume() override;

private:
    struct Channel {
        VoiceId id = 0;         // 0 when free or draining
        bool draining = false;  // ended on the clock, its last samples still playing
        const AudioClip* clip = nullptr;
        float gain = 0;
        bool loop = false;
        Mix_Chunk* view = nullptr;     // part of a clip's samples, for a start at an offset
        std::vector<uint8_t> rotated;  // a looping play's samples, begun at its offset
    };

    MixerBackend(int frequency, int frameBytes, int channelsOut);
    Channel* Find(VoiceId voice);
    int FreeChannel() const;
    Mix_Chunk* ChunkFrom(Channel& channel, Mix_Chunk& clip, double offset, bool loop);
    void Clear(int index);
    void ApplyGain(int index);

    int frequency_;
    int frameBytes_;
    int channelsOut_;
    std::vector<Mix_Chunk*> chunks_;  // by AudioClip::backendClip
    std::vector<Channel> channels_;
    VoiceId nextId_ = 1;
    int dropped_ = 0;
};

}  // namespace engine
