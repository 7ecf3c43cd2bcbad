#pragma once
// The sound of one world: the backend that plays it, the clips loaded by name,
// the master volume and the play clock. The backend is the SDL_mixer output,
// or the silent backend when the world is headless or no sound device opens.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/audio_backend.hpp"
#include "engine/audio/audio_clip.hpp"
#include "engine/core/world.hpp"

namespace engine {

class AudioSource;

class AudioSystem : public Service {
public:
    explicit AudioSystem(World& world);
    ~AudioSystem() override;

    static AudioSystem& Of(World& world) { return world.Get<AudioSystem>(); }
    static AudioSystem& Current() { return Of(World::Current()); }

    // A clip by name, loaded on first use and kept: "hit" is audio/hit.wav, else
    // audio/hit.ogg, below the assets folder; "Fighters/jump" looks in a subfolder;
    // a name with its extension is taken as it is. nullptr, with one log line per
    // name, when the file is missing or cannot be played.
    const AudioClip* Clip(const std::string& name);

    // Multiplies the volume of every source; 0 to 1.
    float MasterVolume() const { return backend_->MasterVolume(); }
    void SetMasterVolume(float volume) { backend_->SetMasterVolume(volume); }

    // Seconds on the play clock. It is the world's unscaled time: sounds go on at
    // their own pace while the game is slowed down or frozen.
    double Clock() const { return world_.UnscaledNow(); }
    bool Silent() const { return silent_; }
    AudioBackend& Backend() { return *backend_; }

    void OnPhase(Phase phase) override;

private:
    friend class AudioSource;
    void Track(AudioSource& source);
    void Untrack(AudioSource& source);
    std::unique_ptr<AudioClip> Load(const std::string& name);
    std::unique_ptr<AudioClip> LoadFile(const std::string& name, const std::string& path);

    World& world_;
    bool silent_ = true;
    std::unique_ptr<AudioBackend> backend_;
    std::unordered_map<std::string, std::unique_ptr<AudioClip>> clips_;  // nullptr: failed
    std::vector<AudioSource*> sources_;
};

}  // namespace engine
