#pragma once
// Plays sounds through SDL_mixer, one mixer channel per voice. SDL_mixer has
// one output per process, so only one world at a time can hold it; the others
// get the silent backend.
//
// SDL_mixer adds channels with saturation, so a busy mix would clip. The backend
// keeps the sum of every sounding voice's loudest sample times its gain below
// kMixCeiling, turning all voices down together while they would pass it; the
// sum bounds the mix, so no sample of the output reaches full scale.
#include <memory>
#include <vector>

#include "engine/audio/audio_backend.hpp"

struct Mix_Chunk;

namespace engine {

class MixerBackend : public AudioBackend {
public:
    static constexpr int kChannels = 32;
    static constexpr float kMixCeiling = 0.95f;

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
    // What every voice is multiplied by to keep the mix below kMixCeiling; 1 while
    // the voices fit.
    float MixScale() const { return mixScale_; }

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
    int VolumeFor(int index) const;
    void ApplyGain(int index);
    bool Sounding(int index) const;
    void Rebalance();

    int frequency_;
    int frameBytes_;
    int channelsOut_;
    std::vector<Mix_Chunk*> chunks_;  // by AudioClip::backendClip
    std::vector<float> peaks_;        // each chunk's loudest sample, 0 to 1
    std::vector<Channel> channels_;
    VoiceId nextId_ = 1;
    int dropped_ = 0;
    float mixScale_ = 1;
};

}  // namespace engine
