/*
 * Keeps the plays of one source as voices that pair a backend id with a start time on the audio
 * clock. Position and end are computed from that clock alone, so a play runs its course even when
 * the backend gave it no voice. The source joins its AudioSystem at its first play, and the system
 * then calls ReleaseEnded at the end of a frame to hand back finished voices.
 */
#include "engine/audio/audio_source.hpp"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_system.hpp"
#include "engine/core/object.hpp"

namespace engine {
namespace {
double ClampToClip(double seconds, const AudioClip* clip) {
    // Written as a negation so that NaN also becomes 0.
    if (!(seconds > 0)) return 0;
    return clip ? std::min(seconds, clip->Length()) : seconds;
}
}  // namespace

AudioSource::~AudioSource() {
    Stop();
    if (audio_) audio_->Untrack(*this);
}

// Only StartVoice comes through here; other methods test audio_ and do without a backend while it
// is null.
AudioSystem* AudioSource::Audio() {
    if (!audio_) {
        audio_ = &AudioSystem::Of(object().world());
        audio_->Track(*this);
    }
    return audio_;
}

void AudioSource::SetClip(const AudioClip* clip) {
    if (clip == clip_) return;
    if (main_) StopVoice(*main_);
    main_.reset();
    clip_ = clip;
    startAt_ = 0;
}

void AudioSource::SetVolume(float volume) {
    // NaN must become 0 first, since std::clamp would let it through.
    volume_ = std::clamp(AudioBackend::SanitizeGain(volume), 0.f, 1.f);
    if (!audio_) return;
    AudioBackend& backend = audio_->Backend();
    if (main_) backend.SetGain(main_->id, volume_ * main_->scale);
    for (const Voice& v : oneShots_)
        backend.SetGain(v.id, volume_ * v.scale);
}

void AudioSource::SetLoop(bool loop) {
    if (loop == loop_) return;
    loop_ = loop;
    // The position is read while main_ still has its old loop flag: a one-second loop 1.5 seconds
    // in resumes at 0.5 instead of counting as ended.
    if (MainPlaying()) RestartMain(Position(*main_));
}

void AudioSource::Play() {
    if (!IsActiveAndEnabled()) return;
    double offset = ClampToClip(startAt_, clip_);
    // A stored position serves one Play; the next starts from 0.
    startAt_ = 0;
    if (main_) StopVoice(*main_);
    main_.reset();
    if (clip_) main_ = StartVoice(*clip_, offset, loop_, 1);
}

void AudioSource::PlayOneShot(const AudioClip* clip, float volumeScale) {
    if (!clip || !IsActiveAndEnabled()) return;
    oneShots_.push_back(StartVoice(*clip, 0, false, AudioBackend::SanitizeGain(volumeScale)));
}

void AudioSource::Stop() {
    if (main_) StopVoice(*main_);
    main_.reset();
    for (const Voice& v : oneShots_)
        StopVoice(v);
    oneShots_.clear();
    startAt_ = 0;
}

bool AudioSource::IsPlaying() const {
    return MainPlaying() || std::any_of(oneShots_.begin(), oneShots_.end(),
                                        [&](const Voice& v) { return !Ended(v); });
}

float AudioSource::Time() const {
    return static_cast<float>(MainPlaying() ? Position(*main_) : startAt_);
}

void AudioSource::SetTime(float seconds) {
    double position = ClampToClip(seconds, clip_);
    if (MainPlaying())
        RestartMain(position);
    else
        startAt_ = position;
}

AudioSource::Voice AudioSource::StartVoice(const AudioClip& clip, double offset, bool loop,
                                           float scale) {
    AudioSystem* audio = Audio();
    // Moving the start back by the offset makes Position right at once: at clock 10 with offset
    // 0.3 the start is 9.7.
    Voice v{0, &clip, audio->Clock() - offset, loop, scale};
    v.id = audio->Backend().Start(clip, offset, loop, volume_ * scale);
    return v;
}

void AudioSource::StopVoice(const Voice& voice) {
    if (audio_) audio_->Backend().Stop(voice.id);
}

bool AudioSource::Ended(const Voice& voice) const {
    if (!audio_) return true;
    return !voice.loop && audio_->Clock() - voice.start >= voice.clip->Length();
}

double AudioSource::Position(const Voice& voice) const {
    double elapsed = audio_ ? std::max(0.0, audio_->Clock() - voice.start) : 0;
    double length = voice.clip->Length();
    // fmod needs a length above 0, which holds for loaded clips because files without frames are
    // refused.
    return voice.loop ? std::fmod(elapsed, length) : std::min(elapsed, length);
}

// Needs a main_ that is set. A backend voice is given its offset and loop flag at the start, so
// changing either takes a new voice.
void AudioSource::RestartMain(double position) {
    StopVoice(*main_);
    main_ = StartVoice(*clip_, position, loop_, 1);
}

void AudioSource::ReleaseEnded() {
    AudioBackend& backend = audio_->Backend();
    if (main_ && Ended(*main_)) {
        // Release rather than Stop, so the last samples may still be heard.
        backend.Release(main_->id);
        main_.reset();
    }
    std::erase_if(oneShots_, [&](const Voice& v) {
        if (!Ended(v)) return false;
        backend.Release(v.id);
        return true;
    });
}

}  // namespace engine
