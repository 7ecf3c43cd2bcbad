#include "game/fighter/audio_manager.hpp"

#include "engine/audio/audio_system.hpp"
#include "engine/net/network_object.hpp"
#include "game/server/library.hpp"

namespace game {

using engine::net::NetworkObject;
using engine::net::RpcTarget;

void AudioManager::Awake() {
    view = object().GetComponent<NetworkObject>();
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
    CurrentVolume = Library::GetAudioVolume();
    for (auto& source : audios)
        if (source) source->SetVolume(CurrentVolume);
}

int AudioManager::GetIndexAudio(const std::string& name) const {
    for (size_t i = 0; i < AudioClips.size(); ++i)
        if (AudioClips[i].name == name) return static_cast<int>(i);
    return -1;
}

void AudioManager::PlayAudio(int index, int SourceIndex, float Volume) {
    if (CurrentVolume == 0 || Volume == 0) return;
    if (index < 0 || index >= static_cast<int>(AudioClips.size())) return;
    if (SourceIndex < 0 || SourceIndex >= static_cast<int>(audios.size())) return;
    engine::AudioSource* source = audios[SourceIndex].Get();
    const engine::AudioClip* clip =
        engine::AudioSystem::Of(object().world()).Clip(AudioClips[index].file);
    if (source && clip) source->PlayOneShot(clip, CurrentVolume / Volume);
}

void AudioManager::PlayAudio(const std::string& name, int SourceIndex, float Volume) {
    if (CurrentVolume == 0 || Volume == 0) return;
    PlayAudio(GetIndexAudio(name), SourceIndex, CurrentVolume / Volume);
}

void AudioManager::PlayAudioRPC(int index, int SourceIndex, float Volume) {
    if (CurrentVolume == 0 || Volume == 0 || !view) return;
    view->RPC("PlayAudio", RpcTarget::All, index, SourceIndex, CurrentVolume / Volume);
}

void AudioManager::PlayAudioRPC(const std::string& name, int SourceIndex, float Volume) {
    PlayAudioRPC(GetIndexAudio(name), SourceIndex, Volume);
}

}  // namespace game
