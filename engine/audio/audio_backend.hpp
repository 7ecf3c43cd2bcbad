#pragma once
// Where the sounds of one world go. A backend only produces (or skips) the
// output: the play clock, loop wrapping and the end of a play are kept by the
// audio sources on the world's clock, so game logic hears the same thing
// whether the mixer or the silent backend runs.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.hpp"

namespace engine {

// Names one play on a backend; 0 is no voice. Ids are never reused, so a stale
// id is harmlessly ignored.
using VoiceId = uint64_t;

struct VoiceInfo {
    const AudioClip* clip = nullptr;
    float gain = 0;  // as heard: the voice's gain times the master volume, at most 1
    bool loop = false;
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    // A line for the log saying what plays the sounds.
    virtual std::string Description() const = 0;
    // Readies the samples of `file` for playback; false with `error` when this
    // backend cannot play them.
    virtual bool Prepare(AudioClip& clip, std::span<const uint8_t> file, std::string& error) = 0;
    // Starts `clip` at `offset` seconds. Returns 0 when it cannot be heard (no free
    // voice, clip not prepared): the play still runs on the source's clock.
    virtual VoiceId Start(const AudioClip& clip, double offset, bool loop, float gain) = 0;
    virtual void SetGain(VoiceId voice, float gain) = 0;
    // Silences a voice at once.
    virtual void Stop(VoiceId voice) = 0;
    // The play reached its end on the clock: the voice may finish its last samples.
    virtual void Release(VoiceId voice) = 0;
    // Called once a frame.
    virtual void Update() {}
    // Voices that are playing, in no particular order.
    virtual std::vector<VoiceInfo> ActiveVoices() const = 0;

    float MasterVolume() const { return master_; }
    void SetMasterVolume(float volume) {
        master_ = SanitizeGain(volume);
        if (master_ > 1) master_ = 1;
        ApplyMasterVolume();
    }
    // What a voice of `gain` sounds at: never negative, never above full scale.
    float HeardGain(float gain) const {
        float heard = SanitizeGain(master_ * gain);
        return heard > 1 ? 1 : heard;
    }
    // NaN and negative gains are silence; a gain above 1 is kept, it may be scaled down.
    static float SanitizeGain(float gain) { return gain > 0 ? gain : 0; }

protected:
    virtual void ApplyMasterVolume() {}

private:
    float master_ = 1;
};

}  // namespace engine
