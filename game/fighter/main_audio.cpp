/*
 * Attaches the object's first two AudioSources to the music and click slots and keeps both volumes
 * in step with the stored settings. Awake fills the slots first, because SetVolumeAudio and the
 * play methods work on them. Each slot is checked before use, so an object with fewer sources
 * plays what it has.
 */
#include "game/fighter/main_audio.hpp"

#include <vector>

#include "engine/core/object.hpp"
#include "game/server/library.hpp"

namespace game {

void MainAudio::Awake() {
    instance = this;
    std::vector<engine::AudioSource*> sources;
    object().GetComponents(sources);
    for (size_t i = 0; i < 2 && i < sources.size(); ++i)
        audios[i] = sources[i];
    if (audios[1]) audios[1]->SetClip(click);
    // At volume 0 SetVolumeAudio has already stopped the music and set isPause, so the first start
    // is left to a later call that finds the volume raised.
    if (SetVolumeAudio() && audios[0]) audios[0]->Play();
}

void MainAudio::OnDestroy() {
    if (instance == this) instance = nullptr;
}

bool MainAudio::SetVolumeAudio() {
    if (audios[1]) audios[1]->SetVolume(Library::GetAudioVolume());
    engine::AudioSource* music = audios[0].Get();
    float volume = Library::GetMainAudioVolume();
    if (volume == 0) {
        // A slider held at 0 reports again and again; the place is kept from the first.
        if (!isPause && music) CurrentTime = music->Time();
        isPause = true;
        if (music) music->Stop();
        return false;
    }
    if (isPause && music && !music->IsPlaying()) {
        music->SetTime(CurrentTime);
        music->Play();
        isPause = false;
    }
    if (music) music->SetVolume(volume);
    return true;
}

void MainAudio::OnSoundClick() {
    if (audios[1]) audios[1]->Play();
}

void MainAudio::PlayAudio(const engine::AudioClip* clip) {
    if (audios[0] && clip) audios[0]->PlayOneShot(clip, 1);
}

}  // namespace game
