/*
 * Chooses the backend of a world once, loads clips by name on first request and keeps the list of
 * sources that have played. A clip's file is found under audio/, its format read, and its samples
 * prepared by the backend before a source can use it. At the end of a frame, sources return
 * finished voices and then the backend updates.
 */
#include "engine/audio/audio_system.hpp"

#include <fmt/ranges.h>

#include <algorithm>

#include "engine/audio/audio_source.hpp"
#include "engine/audio/mixer_backend.hpp"
#include "engine/audio/silent_backend.hpp"
#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"

namespace engine {
namespace {
// The dummy driver plays into nothing in real time; the silent backend does the
// same without a device thread.
std::unique_ptr<AudioBackend> OpenMixer(std::string& error) {
    auto mixer = MixerBackend::Open(error);
    if (mixer && mixer->DriverName() == "dummy") {
        error = "no sound device (dummy audio driver)";
        return nullptr;
    }
    return mixer;
}

bool HasAudioExtension(const std::string& name) {
    auto endsWith = [&](std::string_view ext) {
        // The name must be longer than the extension, so ".wav" alone does not count. Case
        // matters: "step.WAV" is looked up as "step.WAV.wav" and "step.WAV.ogg".
        return name.size() > ext.size() &&
               name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
    };
    return endsWith(".wav") || endsWith(".ogg");
}
}  // namespace

AudioSystem::AudioSystem(World& world) : world_(world) {
    std::string error;
    if (!world.options().headless) backend_ = OpenMixer(error);
    // Must be taken before the silent backend fills backend_, after which the two cases look
    // alike.
    silent_ = backend_ == nullptr;
    if (silent_) {
        backend_ = std::make_unique<SilentBackend>();
        if (world.options().headless)
            Log::Info("audio: headless, sounds are silent");
        else
            Log::Warn("audio: {}; sounds are silent", error);
    } else {
        Log::Info("audio: {}", backend_->Description());
    }
}

// With audio_ null, a source treats its plays as ended and skips Untrack in its own destructor.
AudioSystem::~AudioSystem() {
    // Sources outliving the world's objects would be a bug; make them forget us.
    for (AudioSource* source : sources_)
        source->audio_ = nullptr;
}

const AudioClip* AudioSystem::Clip(const std::string& name) {
    auto it = clips_.find(name);
    // A failed load is stored as null too, so a missing clip is logged once and not searched for
    // again.
    if (it == clips_.end()) it = clips_.emplace(name, Load(name)).first;
    return it->second.get();
}

std::unique_ptr<AudioClip> AudioSystem::Load(const std::string& name) {
    std::vector<std::string> paths;
    if (HasAudioExtension(name))
        paths = {"audio/" + name};
    else
        paths = {"audio/" + name + ".wav", "audio/" + name + ".ogg"};
    // Checking the first path is enough, since the candidates differ only in their extension.
    if (name.empty() || !Resources::Resolve(paths.front())) {
        Log::Error("audio: '{}' is not a clip name inside the assets folder", name);
        return nullptr;
    }
    // For a name without extension the .wav wins when both files exist.
    for (const std::string& path : paths)
        if (Resources::Exists(path)) return LoadFile(name, path);
    Log::Error("audio: no clip '{}' (looked for {})", name, fmt::join(paths, " and "));
    return nullptr;
}

std::unique_ptr<AudioClip> AudioSystem::LoadFile(const std::string& name, const std::string& path) {
    auto bytes = ReadFile(*Resources::Resolve(path));
    if (!bytes) {
        Log::Error("audio: cannot read '{}'", path);
        return nullptr;
    }
    // Only a view of `bytes`, which is gone when this function returns, so a backend cannot hold
    // on to it.
    std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    // Read apart from the backend, so a clip has the same length whichever backend plays it.
    ClipFormatResult format = ReadClipFormat(file);
    if (auto* error = std::get_if<std::string>(&format)) {
        Log::Error("audio: cannot use '{}': {}", path, *error);
        return nullptr;
    }
    auto clip = std::make_unique<AudioClip>();
    clip->name = name;
    clip->format = std::get<ClipFormat>(format);
    std::string error;
    if (!backend_->Prepare(*clip, file, error)) {
        Log::Error("audio: cannot use '{}': {}", path, error);
        return nullptr;
    }
    return clip;
}

void AudioSystem::OnPhase(Phase phase) {
    if (phase != Phase::EndOfFrame) return;
    // ReleaseEnded must not add or remove sources, as that would invalidate this loop.
    for (AudioSource* source : sources_)
        source->ReleaseEnded();
    backend_->Update();
}

void AudioSystem::Track(AudioSource& source) {
    sources_.push_back(&source);
}

void AudioSystem::Untrack(AudioSource& source) {
    // A source has to leave the list before it is gone, or the next end of frame would call into
    // it.
    std::erase(sources_, &source);
}

}  // namespace engine
