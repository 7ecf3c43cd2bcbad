#pragma once
// A fighter's sound effects: a named clip list played on the fighter's audio
// sources, here or on every client. Nothing plays while the effects volume is 0.
#include <string>
#include <vector>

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
    engine::Ref<engine::net::NetworkObject> view;
    std::vector<FighterClip> AudioClips;
    float CurrentVolume = 1;

    void Awake() override;
    void Start() override;

    void SetVolume();
    // -1 when no clip has that name.
    int GetIndexAudio(const std::string& name) const;
    // Plays clip `index` once on source `SourceIndex` at `CurrentVolume / Volume` of
    // the source's volume; out-of-range indexes and a zero divisor play nothing.
    void PlayAudio(int index, int SourceIndex, float Volume);
    // Plays the named clip at `Volume` of the source's volume.
    void PlayAudio(const std::string& name, int SourceIndex, float Volume);
    void PlayAudioRPC(int index, int SourceIndex, float Volume);
    void PlayAudioRPC(const std::string& name, int SourceIndex, float Volume);
};

}  // namespace game
