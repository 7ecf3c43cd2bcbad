#pragma once
// A fighter's sound effects: a named clip list played on the fighter's audio
// sources, here or on every client. Nothing plays while the effects volume is 0.
// A play's volume scales the source's volume, which is the effects volume.
#include <string>
#include <vector>

#include "engine/audio/audio_clip.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace engine::net {
class NetworkObject;
}

namespace game {

// A clip of the list: the name the game plays it by and the sound file behind it.
struct FighterClip {
    std::string name;
    std::string file;
};

class AudioManager : public engine::Component {
public:
    std::vector<engine::Ref<engine::AudioSource>> audios;
    engine::Ref<engine::net::NetworkObject> view;  // none: plays here only, as a bare test object
    std::vector<FighterClip> AudioClips;
    float CurrentVolume = 1;

    void Awake() override;
    void Start() override;

    void SetVolume();
    // -1 when no clip has that name.
    int GetIndexAudio(const std::string& name) const;
    // Plays clip `index` once on source `SourceIndex`, beside what it plays, at
    // `CurrentVolume / Volume` of the source's volume; bad indexes play nothing.
    void PlayAudio(int index, int SourceIndex, float Volume);
    // Plays the named clip at `Volume` of the source's volume.
    void PlayAudio(const std::string& name, int SourceIndex, float Volume);
    // On every client, at `Volume` of the sender's effects volume, scaled to each
    // client's own.
    void PlayAudioRPC(int index, int SourceIndex, float Volume);
    void PlayAudioRPC(const std::string& name, int SourceIndex, float Volume);
    // Gives the source this clip and starts it, unless it is playing and not to be
    // overwritten.
    void PlaySingleAudio(const engine::AudioClip* clip, int SourceIndex, bool Overwrite, bool Loop);
    void PlaySingleAudio(int SoundIndex, int SourceIndex, bool Overwrite, bool Loop);
    void PlaySingleAudio(const std::string& name, int SourceIndex, bool Overwrite, bool Loop);
    void StopAudio(int SourceIndex);

private:
    engine::AudioSource* Source(int index) const;
    const engine::AudioClip* ClipAt(int index) const;
};

}  // namespace game
