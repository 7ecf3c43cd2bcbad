// Fighter sounds and menu music: play volumes relative to the effects volume,
// silence at volume 0, single plays that do or do not overwrite, and music that
// pauses at volume 0 and resumes where it stopped.
#include "game/fighter/audio_manager.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/audio/audio_system.hpp"
#include "engine/core/world.hpp"
#include "game/fighter/main_audio.hpp"
#include "game/server/library.hpp"
#include "tests/support/test_support.hpp"

namespace game {
namespace {

// Runs the real audio system in a world of its own and judges the sounds by the gains of the
// voices its backend reports.
class Sounds : public testing::Test {
protected:
    Sounds() {
        engine::WorldOptions options;
        options.dataDir = dir.str();
        world = std::make_unique<engine::World>(options);
        audio = &engine::AudioSystem::Of(*world);
    }
    // Heard gains of every voice, sorted.
    std::vector<float> Gains() const {
        // Sorted so that a comparison does not depend on the order in which the backend lists its
        // voices.
        std::vector<float> out;
        for (const engine::VoiceInfo& v : audio->Backend().ActiveVoices())
            out.push_back(v.gain);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Builds a fighter with two sources, so source indexes 0 and 1 are valid and 2 is not. The
    // effects volume has to be set before the frame runs, because Start copies it into
    // CurrentVolume and the sources during that frame.
    AudioManager& Fighter(float effectsVolume) {
        Library::SetAudioVolume(effectsVolume);
        engine::Object* o = world->CreateObject("Fighter");
        o->AddComponent<engine::AudioSource>();
        o->AddComponent<engine::AudioSource>();
        auto& am = o->AddComponent<AudioManager>();
        am.AudioClips = {{"hit", "hit_light"}, {"jump", "swing_light"}};
        world->Frames(1);
        return am;
    }

    // Declared before the world so that it is destroyed after it: members go in reverse order.
    duel::test::TempDir dir;
    std::unique_ptr<engine::World> world;
    // Belongs to the world; this is only a pointer to it.
    engine::AudioSystem* audio = nullptr;
};

TEST_F(Sounds, APlayScalesTheEffectsVolumeOfItsSource) {
    struct Case {
        const char* what;
        std::function<void(AudioManager&)> play;
        std::vector<float> heard;
    };
    const Case cases[] = {
        {"by name at 0.6", [](AudioManager& am) { am.PlayAudio("hit", 0, 0.6f); }, {0.3f}},
        {"by index at 1", [](AudioManager& am) { am.PlayAudio(0, 0, 1); }, {0.25f}},
        {"unknown name", [](AudioManager& am) { am.PlayAudio("nope", 0, 1); }, {}},
        {"no such source", [](AudioManager& am) { am.PlayAudio(1, 2, 1); }, {}},
        {"volume 0", [](AudioManager& am) { am.PlayAudio(1, 0, 0); }, {}},
    };
    AudioManager& am = Fighter(0.5f);
    EXPECT_FLOAT_EQ(am.CurrentVolume, 0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.play(am);
        std::vector<float> heard = Gains();
        ASSERT_EQ(heard.size(), c.heard.size());
        for (size_t i = 0; i < heard.size(); ++i)
            EXPECT_NEAR(heard[i], c.heard[i], 1e-5f);
        // Stops the source, so the next case counts its own voices and not those left over from
        // this one.
        am.StopAudio(0);
    }
}

// Covers the name, index and single-play paths, each of which checks CurrentVolume before it looks
// for a source.
TEST_F(Sounds, EffectsVolumeZeroPlaysNothing) {
    AudioManager& am = Fighter(0);
    am.PlayAudio("hit", 0, 1);
    am.PlayAudio(0, 1, 1);
    am.PlaySingleAudio("jump", 1, true, true);
    EXPECT_TRUE(Gains().empty());
}

TEST_F(Sounds, ASinglePlayReplacesAPlayingClipOnlyWhenToldTo) {
    AudioManager& am = Fighter(1);
    engine::AudioSource& source = *am.audios[1];
    // Overwrite is false, but the source is still idle, so the clip starts.
    am.PlaySingleAudio("jump", 1, false, true);
    EXPECT_EQ(source.Clip(), audio->Clip("swing_light"));
    EXPECT_TRUE(source.Loop());
    am.PlaySingleAudio("hit", 1, false, false);
    EXPECT_EQ(source.Clip(), audio->Clip("swing_light")) << "kept: the source was playing";
    am.PlaySingleAudio("hit", 1, true, false);
    EXPECT_EQ(source.Clip(), audio->Clip("hit_light"));
    EXPECT_FALSE(source.Loop());
    am.StopAudio(1);
    EXPECT_FALSE(source.IsPlaying());
}

TEST_F(Sounds, MusicAtVolumeZeroPausesAndResumesWhereItStopped) {
    Library::SetMainAudioVolume(0.4f);
    Library::SetAudioVolume(0.8f);
    engine::Object* o = world->CreateObject("Main Audio");
    auto& music = o->AddComponent<engine::AudioSource>();
    auto& click = o->AddComponent<engine::AudioSource>();
    music.SetClip(audio->Clip("music_menu"));
    music.SetLoop(true);
    // Added last, when the music source has its clip: the checks below expect it to play without a
    // frame in between.
    auto& main = o->AddComponent<MainAudio>();
    EXPECT_EQ(MainAudio::instance, &main);
    EXPECT_TRUE(music.IsPlaying());
    EXPECT_FLOAT_EQ(music.Volume(), 0.4f);
    EXPECT_FLOAT_EQ(click.Volume(), 0.8f);
    // Sixty frames are about one second of music, which puts the stopping point well away from the
    // start. A restart from 0 would then fail the check after resuming.
    world->Frames(60);
    float stoppedAt = music.Time();
    EXPECT_NEAR(stoppedAt, 1, 0.05f);

    Library::SetMainAudioVolume(0);
    EXPECT_FALSE(main.SetVolumeAudio());
    EXPECT_FALSE(music.IsPlaying());
    // Half a second passes while paused. Music that ran on would be about 0.5 ahead, far outside
    // the 0.02 allowed below.
    world->Frames(30);
    EXPECT_FALSE(main.SetVolumeAudio()) << "the slider is still at 0";

    Library::SetMainAudioVolume(0.7f);
    EXPECT_TRUE(main.SetVolumeAudio());
    EXPECT_TRUE(music.IsPlaying());
    EXPECT_NEAR(music.Time(), stoppedAt, 0.02f);
    EXPECT_FLOAT_EQ(music.Volume(), 0.7f);
}

}  // namespace
}  // namespace game
