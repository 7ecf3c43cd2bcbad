/*
 * Plays a fighter's clips on the audio sources of its own object, either locally or through a
 * network call that ends in the same local play. Start collects the sources and takes over the
 * effects volume; until then there is no source to play on. Names are turned into indexes, and
 * Source and ClipAt turn a bad index into null, so a wrong name or number ends in silence. The
 * volume argument of the index overload is a divisor, while the name and network overloads take a
 * fraction and convert it.
 */
#include "game/fighter/audio_manager.hpp"

#include <cmath>

#include "engine/audio/audio_system.hpp"
#include "engine/net/network_object.hpp"
#include "game/server/library.hpp"

namespace game {

using engine::net::NetworkObject;
using engine::net::RpcTarget;

namespace {
// A volume divisor of 0 (or one from a peer that is no number) would play at infinity.
bool UsableDivisor(float volume) {
    return std::isfinite(volume) && volume != 0;
}
}  // namespace

void AudioManager::Awake() {
    view = object().GetComponent<NetworkObject>();
    // The handler holds a Ref beside `this` and tests it first, because a call may arrive when the
    // component is gone.
    if (view)
        view->RegisterRpc("PlayAudio", [this, alive = engine::Ref<AudioManager>(this)](
                                           int index, int sourceIndex, float volume) {
            if (alive) PlayAudio(index, sourceIndex, volume);
        });
}

void AudioManager::Start() {
    std::vector<engine::AudioSource*> sources;
    object().GetComponents(sources);
    audios.assign(sources.begin(), sources.end());
    SetVolume();
}

void AudioManager::SetVolume() {
    // CurrentVolume is a copy, so a changed setting takes effect here only when SetVolume runs
    // again.
    CurrentVolume = Library::GetAudioVolume();
    for (auto& source : audios)
        if (source) source->SetVolume(CurrentVolume);
}

int AudioManager::GetIndexAudio(const std::string& name) const {
    for (size_t i = 0; i < AudioClips.size(); ++i)
        if (AudioClips[i].name == name) return static_cast<int>(i);
    return -1;
}

engine::AudioSource* AudioManager::Source(int index) const {
    if (index < 0 || index >= static_cast<int>(audios.size())) return nullptr;
    return audios[static_cast<size_t>(index)].Get();
}

const engine::AudioClip* AudioManager::ClipAt(int index) const {
    if (index < 0 || index >= static_cast<int>(AudioClips.size())) return nullptr;
    return engine::AudioSystem::Of(object().world())
        .Clip(AudioClips[static_cast<size_t>(index)].file);
}

void AudioManager::PlayAudio(int index, int SourceIndex, float Volume) {
    if (CurrentVolume == 0 || !UsableDivisor(Volume)) return;
    engine::AudioSource* source = Source(SourceIndex);
    const engine::AudioClip* clip = ClipAt(index);
    // The source already carries the effects volume, so this scale comes on top: at 0.5 with a
    // divisor of 1 the scale is 0.5 and the sound is heard at 0.25.
    if (source && clip) source->PlayOneShot(clip, CurrentVolume / Volume);
}

void AudioManager::PlayAudio(const std::string& name, int SourceIndex, float Volume) {
    if (CurrentVolume == 0 || !UsableDivisor(Volume)) return;
    // Dividing twice gives the fraction back: at volume 0.5 and Volume 0.6 this passes 0.8333, and
    // 0.5 / 0.8333 is 0.6 again.
    PlayAudio(GetIndexAudio(name), SourceIndex, CurrentVolume / Volume);
}

void AudioManager::PlayAudioRPC(int index, int SourceIndex, float Volume) {
    if (CurrentVolume == 0 || !UsableDivisor(Volume) || !view) return;
    // The sender's volume is inside the divisor. A sender at 0.5 asking for 0.6 sends 0.8333; a
    // client at 1 then plays at scale 1.2, one at 0.5 at scale 0.6.
    view->RPC("PlayAudio", RpcTarget::All, index, SourceIndex, CurrentVolume / Volume);
}

void AudioManager::PlayAudioRPC(const std::string& name, int SourceIndex, float Volume) {
    PlayAudioRPC(GetIndexAudio(name), SourceIndex, Volume);
}

void AudioManager::PlaySingleAudio(const engine::AudioClip* clip, int SourceIndex, bool Overwrite,
                                   bool Loop) {
    if (CurrentVolume == 0 || !clip) return;
    engine::AudioSource* source = Source(SourceIndex);
    if (!source || (!Overwrite && source->IsPlaying())) return;
    source->SetClip(clip);
    source->Play();
    // Set on each play, so a loop from an earlier clip does not carry over to this one.
    source->SetLoop(Loop);
}

void AudioManager::PlaySingleAudio(int SoundIndex, int SourceIndex, bool Overwrite, bool Loop) {
    PlaySingleAudio(ClipAt(SoundIndex), SourceIndex, Overwrite, Loop);
}

void AudioManager::PlaySingleAudio(const std::string& name, int SourceIndex, bool Overwrite,
                                   bool Loop) {
    PlaySingleAudio(GetIndexAudio(name), SourceIndex, Overwrite, Loop);
}

void AudioManager::StopAudio(int SourceIndex) {
    if (engine::AudioSource* source = Source(SourceIndex)) source->Stop();
}

}  // namespace game
