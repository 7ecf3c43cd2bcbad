/*
 * Plays clips on SDL_mixer channels and keeps their sum under a ceiling. Open claims the one
 * device of the process, Prepare decodes a file into a chunk and notes its peak, and Start puts
 * that chunk, or a part of it, on a free channel. A released voice keeps its channel until Update
 * finds it finished. Starting, stopping, draining and gain changes all end in Rebalance, which
 * works out the shared scale anew from the channels still sounding.
 */
#include "engine/audio/mixer_backend.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "engine/core/log.hpp"

namespace engine {
namespace {
constexpr int kFrequency = 44100;
constexpr int kBufferFrames = 1024;
// Claimed with an atomic exchange, so of two simultaneous calls to Open just one goes on. Each
// failure after the claim must give it back, or no later Open could succeed.
std::atomic<bool> gMixerHeld{false};

// The loudest sample of a chunk in the output format (signed 16 bits, as opened).
float PeakOf(const Mix_Chunk& chunk) {
    const auto* samples = reinterpret_cast<const Sint16*>(chunk.abuf);
    int peak = 0;
    for (Uint32 i = 0; i < chunk.alen / sizeof(Sint16); ++i)
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    // The lowest sample, -32768, has the magnitude 32768, so the result never passes 1; a peak of
    // 24576 gives 0.75.
    return static_cast<float>(peak) / 32768.f;
}
}  // namespace

std::unique_ptr<MixerBackend> MixerBackend::Open(std::string& error) {
    if (gMixerHeld.exchange(true)) {
        error = "the sound device is held by another client";
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        gMixerHeld = false;
        return nullptr;
    }
    // Without the Ogg decoder, Ogg clips fail one by one as they load.
    Mix_Init(MIX_INIT_OGG);
    // The device may change the rate and the channel count but not the sample format, because
    // PeakOf reads the samples as signed 16 bits.
    if (Mix_OpenAudioDevice(kFrequency, AUDIO_S16SYS, 2, kBufferFrames, nullptr,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) !=
        0) {
        error = Mix_GetError();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        gMixerHeld = false;
        return nullptr;
    }
    int frequency = 0, channelsOut = 0;
    Uint16 format = 0;
    // Ask what was really opened, since offsets are turned into bytes with these values: 16-bit
    // stereo gives 16 / 8 * 2 = 4 bytes a frame.
    Mix_QuerySpec(&frequency, &format, &channelsOut);
    Mix_AllocateChannels(kChannels);
    int frameBytes = SDL_AUDIO_BITSIZE(format) / 8 * channelsOut;
    return std::unique_ptr<MixerBackend>(new MixerBackend(frequency, frameBytes, channelsOut));
}

MixerBackend::MixerBackend(int frequency, int frameBytes, int channelsOut)
    : frequency_(frequency),
      frameBytes_(frameBytes),
      channelsOut_(channelsOut),
      channels_(kChannels) {}

// The order matters: channels are halted before their samples go away, views are freed before the
// chunks they point into, and the claim is given up last, when the device is closed and another
// Open can have it.
MixerBackend::~MixerBackend() {
    Mix_HaltChannel(-1);
    for (int i = 0; i < kChannels; ++i)
        Clear(i);
    for (Mix_Chunk* chunk : chunks_)
        Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    gMixerHeld = false;
}

std::string MixerBackend::DriverName() const {
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "";
}

std::string MixerBackend::Description() const {
    return fmt::format("SDL_mixer, {} Hz, {} output channels, driver {}", frequency_, channelsOut_,
                       DriverName());
}

bool MixerBackend::Prepare(AudioClip& clip, std::span<const uint8_t> file, std::string& error) {
    SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    // Decodes and converts to the output format into memory of its own and closes the reader, so
    // the file's bytes are not needed afterwards.
    Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!chunk) {
        error = Mix_GetError();
        return false;
    }
    // The index serves both chunks_ and peaks_, so the two must grow together; entries stay in
    // place until the destructor.
    clip.backendClip = static_cast<int>(chunks_.size());
    chunks_.push_back(chunk);
    peaks_.push_back(PeakOf(*chunk));
    return true;
}

VoiceId MixerBackend::Start(const AudioClip& clip, double offset, bool loop, float gain) {
    if (clip.backendClip < 0 || clip.backendClip >= static_cast<int>(chunks_.size())) return 0;
    int index = FreeChannel();
    if (index < 0) {
        // Just the first drop is logged; later ones are only counted.
        if (dropped_++ == 0)
            Log::Warn("audio: all {} channels are busy; sounds are dropped", kChannels);
        return 0;
    }
    Channel& channel = channels_[index];
    Mix_Chunk* chunk = ChunkFrom(channel, *chunks_[clip.backendClip], offset, loop);
    if (!chunk) {
        Clear(index);
        return 0;
    }
    // The channel must be filled in before Rebalance, which counts a channel as sounding by its id
    // and reads its clip and gain. The clip is kept by pointer and has to outlive the voice.
    channel.clip = &clip;
    channel.gain = SanitizeGain(gain);
    channel.loop = loop;
    channel.id = nextId_++;
    // The others are turned down before the new voice is heard.
    Rebalance();
    if (Mix_PlayChannel(index, chunk, loop ? -1 : 0) < 0) {
        Log::Warn("audio: cannot play '{}': {}", clip.name, Mix_GetError());
        Clear(index);
        Rebalance();
        return 0;
    }
    return channel.id;
}

// The samples a play begins with. From the start it is the clip itself; from an
// offset it is a view of the rest, and for a loop a copy turned round so that
// the whole clip follows seamlessly.
Mix_Chunk* MixerBackend::ChunkFrom(Channel& channel, Mix_Chunk& clip, double offset, bool loop) {
    Uint32 frames = clip.alen / static_cast<Uint32>(frameBytes_);
    // Offsets are cut to whole frames so that left and right stay in step: 0.5 s at 44100 Hz skips
    // 22050 frames, or 88200 bytes in 16-bit stereo. A negative offset starts at the beginning,
    // and limiting to the clip's length before the cast keeps a huge one within Uint32.
    double wanted = std::floor(offset * frequency_);
    Uint32 skip = wanted > 0 ? static_cast<Uint32>(std::min<double>(wanted, frames)) : 0;
    if (skip == 0) return &clip;
    // Past the end a loop begins again at its first frame, without wrapping the offset; a single
    // play has nothing left.
    if (skip >= frames) return loop ? &clip : nullptr;
    Uint32 skipBytes = skip * static_cast<Uint32>(frameBytes_);
    Uint32 totalBytes = frames * static_cast<Uint32>(frameBytes_);
    if (loop) {
        // With frames A B C D and one skipped, the copy is B C D A. The view made from it does not
        // own the bytes, so rotated must stay unchanged while the channel plays.
        channel.rotated.assign(clip.abuf + skipBytes, clip.abuf + totalBytes);
        channel.rotated.insert(channel.rotated.end(), clip.abuf, clip.abuf + skipBytes);
        channel.view = Mix_QuickLoad_RAW(channel.rotated.data(), totalBytes);
    } else {
        channel.view = Mix_QuickLoad_RAW(clip.abuf + skipBytes, totalBytes - skipBytes);
    }
    return channel.view;
}

void MixerBackend::SetGain(VoiceId voice, float gain) {
    if (Channel* channel = Find(voice)) {
        channel->gain = SanitizeGain(gain);
        Rebalance();
    }
}

void MixerBackend::Stop(VoiceId voice) {
    if (Channel* channel = Find(voice)) {
        int index = static_cast<int>(channel - channels_.data());
        // Halt first: Clear frees the view and the rotated samples that the audio thread may still
        // be reading.
        Mix_HaltChannel(index);
        Clear(index);
        Rebalance();
    }
}

void MixerBackend::Release(VoiceId voice) {
    Channel* channel = Find(voice);
    if (!channel) return;
    if (channel->loop) return Stop(voice);  // a loop never drains by itself
    // With id 0, Find no longer reaches the voice, so late calls with its id do nothing. The
    // draining flag keeps the channel from being reused and its last samples counted in the mix.
    channel->id = 0;
    channel->draining = true;
}

void MixerBackend::Update() {
    bool freed = false;
    for (int i = 0; i < kChannels; ++i)
        if (channels_[i].draining && !Mix_Playing(i)) {
            Clear(i);
            freed = true;
        }
    if (freed) Rebalance();
}

std::vector<VoiceInfo> MixerBackend::ActiveVoices() const {
    std::vector<VoiceInfo> out;
    for (const Channel& c : channels_)
        if (c.id != 0) out.push_back({c.clip, HeardGain(c.gain), c.loop});
    return out;
}

void MixerBackend::ApplyMasterVolume() {
    Rebalance();
}

bool MixerBackend::Sounding(int index) const {
    return channels_[index].id != 0 || channels_[index].draining;
}

// Sets every sounding channel's volume for the current mix scale. SDL_mixer keeps
// its device lock to itself, so the volumes that fall are set before those that
// rise: a mix the audio thread takes in between is never louder than the new one.
void MixerBackend::Rebalance() {
    // Two voices at heard gain 1 with peaks of 0.75 sum to 1.5, so the scale becomes 0.95 / 1.5 =
    // 0.633 and each channel gets volume 81 of 128. A clip without a known peak counts as full
    // scale.
    float loudest = 0;
    for (int i = 0; i < kChannels; ++i)
        if (Sounding(i)) {
            const AudioClip* clip = channels_[i].clip;
            bool known = clip && clip->backendClip >= 0 &&
                         clip->backendClip < static_cast<int>(peaks_.size());
            loudest += HeardGain(channels_[i].gain) * (known ? peaks_[clip->backendClip] : 1.f);
        }
    mixScale_ = loudest > kMixCeiling ? kMixCeiling / loudest : 1;
    // Passing -1 to Mix_Volume reads the volume without changing it. Unchanged channels fall into
    // the first pass.
    for (bool rising : {false, true})
        for (int i = 0; i < kChannels; ++i)
            if (Sounding(i) && (VolumeFor(i) > Mix_Volume(i, -1)) == rising) ApplyGain(i);
}

MixerBackend::Channel* MixerBackend::Find(VoiceId voice) {
    // Free and draining channels have id 0 too, so without this check 0 would match one of them.
    if (voice == 0) return nullptr;
    for (Channel& c : channels_)
        if (c.id == voice) return &c;
    return nullptr;
}

int MixerBackend::FreeChannel() const {
    for (int i = 0; i < kChannels; ++i)
        if (channels_[i].id == 0 && !channels_[i].draining) return i;
    return -1;
}

// Call it only for a channel that no longer plays.
void MixerBackend::Clear(int index) {
    Channel& c = channels_[index];
    if (c.view) Mix_FreeChunk(c.view);
    c = Channel{};
}

// Rounded down: a volume rounded up could carry the sum past the ceiling.
int MixerBackend::VolumeFor(int index) const {
    float volume = HeardGain(channels_[index].gain) * mixScale_ * MIX_MAX_VOLUME;
    return static_cast<int>(std::floor(volume));
}

void MixerBackend::ApplyGain(int index) {
    Mix_Volume(index, VolumeFor(index));
}

}  // namespace engine
