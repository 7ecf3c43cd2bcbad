/*
 * Runs sources in a world with the silent backend and moves time by whole frames, 60 to a second.
 * Expected positions are therefore frame counts divided by 60, wrapped or ended at the clip's
 * length. Voices are counted and their gains read from the backend's ActiveVoices, which shows
 * whether source and backend agree on what is playing.
 */
#include "engine/audio/audio_source.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "engine/audio/audio_system.hpp"
#include "engine/audio/audio_test_support.hpp"
#include "engine/core/object.hpp"

namespace engine {
namespace {
// Absorbs rounding but stays far below one frame, about 0.0167 seconds, so a play that is off by a
// frame fails.
constexpr float kTolerance = 1e-3f;

auto Near(std::vector<float> expected) {
    // Pointwise compares by index and also requires equal sizes, so a surplus or lacking voice
    // fails too.
    return testing::Pointwise(testing::FloatNear(1e-6f), expected);
}

// A headless world with a one-second clip "tone" and a half-second clip "blip".
class AudioSourceTest : public test::AudioAssetsTest {
protected:
    AudioSourceTest() {
        // Files must exist before Clip asks for them, because a failed lookup is remembered as
        // null.
        WriteAsset("audio/tone.wav", test::MakeWav(1000, 1, 1000));
        WriteAsset("audio/blip.wav", test::MakeWav(1000, 1, 500));
        tone = audio.Clip("tone");
        blip = audio.Clip("blip");
        object = world.CreateObject("Speaker");
        source = &object->AddComponent<AudioSource>();
        source->SetClip(tone);
    }
    // Heard gains of the voices playing `clip`, sorted.
    std::vector<float> Gains(const AudioClip* clip) {
        std::vector<float> out;
        for (const VoiceInfo& v : audio.Backend().ActiveVoices())
            if (v.clip == clip) out.push_back(v.gain);
        // ActiveVoices promises no order, and Near compares by index.
        std::sort(out.begin(), out.end());
        return out;
    }
    size_t VoiceCount() { return audio.Backend().ActiveVoices().size(); }

    World world;
    // Declared after world, which has to exist before the system can be fetched from it.
    AudioSystem& audio = AudioSystem::Of(world);
    const AudioClip* tone = nullptr;
    const AudioClip* blip = nullptr;
    Object* object = nullptr;
    AudioSource* source = nullptr;
};

TEST_F(AudioSourceTest, PlayPositionAdvancesWithTimeEndsOrWraps) {
    struct Case {
        const char* what;
        bool loop;
        float timeScale;
        int frames;
        float position;
        bool playing;
    };
    // 75 frames are 1.25 seconds, which wraps to 0.25 on the one-second clip; 610 frames are 10
    // 1/6 seconds and leave 1/6. A play that ended reports 0, the start of the next one.
    const Case cases[] = {
        {"half way", false, 1, 30, 0.5f, true},
        {"past the end", false, 1, 75, 0.f, false},
        {"looping past the end", true, 1, 75, 0.25f, true},
        {"looping many times", true, 1, 610, 1.f / 6, true},
        // Sound keeps its pace while the game is frozen or slowed down.
        {"game frozen", false, 0, 30, 0.5f, true},
        {"slow motion", false, 0.3f, 30, 0.5f, true},
    };
    ASSERT_TRUE(audio.Silent());
    // Without a clip Play does nothing, and the cases below would fail for a misleading reason.
    ASSERT_NE(tone, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.SetTimeScale(c.timeScale);
        source->SetLoop(c.loop);
        source->Play();
        EXPECT_TRUE(source->IsPlaying());
        EXPECT_NEAR(source->Time(), 0, kTolerance);
        world.Frames(c.frames);
        EXPECT_NEAR(source->Time(), c.position, kTolerance);
        EXPECT_EQ(source->IsPlaying(), c.playing);
        // An ended play gives its voice back.
        EXPECT_EQ(VoiceCount(), c.playing ? 1u : 0u);
        // Leaves no play running that the next case's SetLoop would restart.
        source->Stop();
    }
}

TEST_F(AudioSourceTest, OneShotsOverlapAndFollowTheVolumes) {
    source->SetLoop(true);
    source->SetVolume(0.5f);
    audio.SetMasterVolume(0.8f);
    source->Play();
    source->PlayOneShot(blip);
    source->PlayOneShot(blip, 3);  // 0.5 × 3 × 0.8 is beyond full scale
    EXPECT_THAT(Gains(tone), Near({0.4f}));
    EXPECT_THAT(Gains(blip), Near({0.4f, 1.f}));

    // The scale of 3 is kept with the voice, not its capped result, so the loud one-shot drops to
    // 0.25 × 3 × 0.8 = 0.6.
    source->SetVolume(0.25f);
    EXPECT_THAT(Gains(tone), Near({0.2f}));
    EXPECT_THAT(Gains(blip), Near({0.2f, 0.6f}));
    audio.SetMasterVolume(0);
    // Infinity times a master volume of 0 is NaN, which has to be heard as silence.
    source->PlayOneShot(blip, std::numeric_limits<float>::infinity());
    EXPECT_THAT(Gains(blip), Near({0.f, 0.f, 0.f}));
    audio.SetMasterVolume(1);

    // The one-shots end by themselves; the looping clip plays on.
    world.Frames(31);
    // 31 frames are just over the half second of "blip"; the extra frame keeps rounding from
    // deciding the result.
    EXPECT_TRUE(Gains(blip).empty());
    EXPECT_EQ(Gains(tone).size(), 1u);

    // A one-shot alone keeps the source playing until its own end.
    source->Stop();
    source->PlayOneShot(blip);
    EXPECT_TRUE(source->IsPlaying());
    world.Frames(31);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(VoiceCount(), 0u);
}

TEST_F(AudioSourceTest, StopEndsEverythingAndResumingStartsAtTheStoredPosition) {
    source->SetLoop(true);
    source->Play();
    source->PlayOneShot(blip);
    world.Frames(36);
    // Has to be read before Stop, which also resets the stored position to 0.
    float stoppedAt = source->Time();
    EXPECT_NEAR(stoppedAt, 0.6f, kTolerance);
    source->Stop();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(VoiceCount(), 0u);
    EXPECT_EQ(source->Time(), 0);

    // Time spent stopped must not count: the play resumes at 0.6, and 12 frames later it is at
    // 0.8.
    world.Frames(30);
    source->SetTime(stoppedAt);
    EXPECT_NEAR(source->Time(), stoppedAt, kTolerance);
    source->Play();
    world.Frames(12);
    EXPECT_NEAR(source->Time(), 0.8f, kTolerance);

    // Seeking a play in progress.
    source->SetTime(0.1f);
    world.Frames(6);
    EXPECT_NEAR(source->Time(), 0.2f, kTolerance);
    // The seek replaced the voice instead of adding a second one.
    EXPECT_EQ(VoiceCount(), 1u);
}

TEST_F(AudioSourceTest, ChangesDuringAPlay) {
    // A loop turned off plays to the end of the clip and stops.
    source->SetLoop(true);
    source->Play();
    // 90 frames are 1.5 seconds, position 0.5 in the second round. With the loop off, 24 frames
    // lead to 0.9 and 12 more pass the end.
    world.Frames(90);
    source->SetLoop(false);
    world.Frames(24);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_NEAR(source->Time(), 0.9f, kTolerance);
    world.Frames(12);
    EXPECT_FALSE(source->IsPlaying());

    // Playing again restarts from the beginning, also after a play that began further in.
    source->SetTime(0.5f);
    source->Play();
    // Half the clip is left, so 31 frames end it. The following Play must start at 0, as the
    // stored 0.5 was used up.
    world.Frames(31);
    EXPECT_FALSE(source->IsPlaying());
    source->Play();
    EXPECT_NEAR(source->Time(), 0, kTolerance);
    world.Frames(30);
    source->Play();
    EXPECT_NEAR(source->Time(), 0, kTolerance);
    EXPECT_EQ(VoiceCount(), 1u);

    // A new clip ends the old clip's play.
    source->SetClip(blip);
    EXPECT_FALSE(source->IsPlaying());
    // No frame has run since SetClip, so the voice must be stopped by the call itself, not by the
    // cleanup at the end of a frame.
    EXPECT_EQ(VoiceCount(), 0u);
    source->Play();
    world.Frames(31);
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioSourceTest, AnInactiveOrDestroyedSourceIsSilent) {
    struct Case {
        const char* what;
        void (*silence)(Object&, AudioSource&);
    };
    const Case cases[] = {
        {"source disabled", [](Object&, AudioSource& s) { s.SetEnabled(false); }},
        {"object deactivated", [](Object& o, AudioSource&) { o.SetActive(false); }},
        {"object destroyed", [](Object& o, AudioSource&) { Object::Destroy(&o); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object* speaker = world.CreateObject("Speaker");
        // Tells whether the object still exists after the case has run.
        Ref<Object> watch(speaker);
        auto& s = speaker->AddComponent<AudioSource>();
        s.SetClip(tone);
        s.SetLoop(true);
        s.Play();
        s.PlayOneShot(blip);
        world.Frames(1);
        ASSERT_EQ(VoiceCount(), 2u);
        c.silence(*speaker, s);
        world.Frames(1);
        EXPECT_EQ(VoiceCount(), 0u);
        // In the destroyed case `s` and `speaker` dangle by now and must not be touched. In the
        // others, an inactive source has to refuse new plays.
        if (watch) {
            s.Play();
            s.PlayOneShot(blip);
            EXPECT_FALSE(s.IsPlaying());
            Object::Destroy(speaker);
            world.Frames(1);
        }
    }
    // No clip: nothing plays and nothing breaks.
    source->SetClip(nullptr);
    source->Play();
    source->PlayOneShot(nullptr);
    // With no clip there is no length to clamp to, so 3 is stored as it is and starts nothing.
    source->SetTime(3);
    world.Frames(5);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(VoiceCount(), 0u);
}

}  // namespace
}  // namespace engine
