#pragma once
// The menus' background music (source 0) and button click (source 1). A music
// volume of 0 pauses the music where it is; raising it again resumes from there.
#include "engine/audio/audio_clip.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace game {

class MainAudio : public engine::Component {
public:
    static inline thread_local MainAudio* instance = nullptr;

    engine::Ref<engine::AudioSource> audios[2];  // music, click
    float CurrentTime = 0;
    const engine::AudioClip* click = nullptr;
    bool isPause = false;

    void Awake() override;
    void OnDestroy() override;

    // Reads both volumes from the stored settings; false while the music is off.
    bool SetVolumeAudio();
    void OnSoundClick();
    void PlayAudio(const engine::AudioClip* clip);
};

}  // namespace game
