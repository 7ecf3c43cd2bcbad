#pragma once
// A sound player on an object. It has one clip that Play starts (from the
// beginning, or from the position set with SetTime), with a loop flag, and any
// number of overlapping one-shot plays. The play position runs on the audio
// clock: a play that does not loop ends at the end of its clip, a loop wraps.
// Disabling the source or its object stops everything it plays.
#include <optional>
#include <vector>

#include "engine/audio/audio_backend.hpp"
#include "engine/core/component.hpp"

namespace engine {

class AudioSystem;

class AudioSource : public Component {
public:
    AudioSource() = default;
    ~AudioSource() override;

    const AudioClip* Clip() const { return clip_; }
    // A different clip stops the current play; the next Play starts it from the beginning.
    void SetClip(const AudioClip* clip);
    float Volume() const { return volume_; }
    // 0 to 1; plays in progress follow at once.
    void SetVolume(float volume);
    bool Loop() const { return loop_; }
    // Applies to a play in progress too: turned off, the loop plays to the end of its clip.
    void SetLoop(bool loop);

    // Starts the clip, ending its previous play (one-shots go on).
    void Play();
    // Plays `clip` once beside everything else, at this source's volume times `volumeScale`.
    void PlayOneShot(const AudioClip* clip, float volumeScale = 1);
    // Ends the clip's play and every one-shot.
    void Stop();
    // True while the clip or any one-shot plays.
    bool IsPlaying() const;
    // The clips of the one-shots still playing, oldest first.
    std::vector<const AudioClip*> OneShotClips() const {
        std::vector<const AudioClip*> clips;
        for (const Voice& v : oneShots_)
            if (!Ended(v)) clips.push_back(v.clip);
        return clips;
    }

    // Seconds into the clip's play; while stopped, where the next Play begins.
    float Time() const;
    // Seeks a play in progress, or sets where the next Play begins.
    void SetTime(float seconds);

    void OnDisable() override { Stop(); }

private:
    friend class AudioSystem;
    struct Voice {
        VoiceId id = 0;
        const AudioClip* clip = nullptr;
        double start = 0;  // clock time at which position 0 played
        bool loop = false;
        float scale = 1;
    };

    AudioSystem* Audio();
    Voice StartVoice(const AudioClip& clip, double offset, bool loop, float scale);
    void StopVoice(const Voice& voice);
    bool Ended(const Voice& voice) const;
    double Position(const Voice& voice) const;
    bool MainPlaying() const { return main_ && !Ended(*main_); }
    void RestartMain(double position);
    // Gives the backend back the voices whose plays ended; the audio system calls it each frame.
    void ReleaseEnded();

    AudioSystem* audio_ = nullptr;
    const AudioClip* clip_ = nullptr;
    float volume_ = 1;
    bool loop_ = false;
    double startAt_ = 0;
    std::optional<Voice> main_;
    std::vector<Voice> oneShots_;
};

}  // namespace engine
