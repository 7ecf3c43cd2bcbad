/*
 * Checks how clips are found by name, kept and refused, and which backend a world ends up with.
 * The fixture tests write sound files into a temporary assets folder, create a World and look
 * clips up through its AudioSystem, counting the captured log lines to see what was reported. The
 * last test has no fixture and reads the assets found under the default root.
 */
#include "engine/audio/audio_system.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/audio/audio_source.hpp"
#include "engine/audio/audio_test_support.hpp"
#include "engine/core/object.hpp"

namespace engine {
namespace {
using ClipRegistryTest = test::AudioAssetsTest;

TEST_F(ClipRegistryTest, ClipsLoadByNameOnceAndAreKept) {
    WriteAsset("audio/hit.wav", test::MakeWav(22050, 1, 2205));
    WriteAsset("audio/hit.ogg", test::MakeOggVorbis(1, 22050, 22050));
    WriteAsset("audio/theme.ogg", test::MakeOggVorbis(2, 44100, 88200));
    WriteAsset("audio/Fighters/tieng cham chan.wav", test::MakeWav(8000, 2, 4000));
    World world;
    AudioSystem& audio = AudioSystem::Of(world);
    struct Case {
        const char* name;
        double length;
    };
    // "hit" exists in both formats, and the length tells which one was loaded: 2205 frames at
    // 22050 Hz make 0.1 s for the WAV, while the Ogg file lasts 22050 / 22050 = 1 s.
    for (Case c : {Case{"hit", 0.1}, Case{"hit.ogg", 1.0}, Case{"theme", 2.0},
                   Case{"Fighters/tieng cham chan", 0.5}}) {
        SCOPED_TRACE(c.name);
        const AudioClip* clip = audio.Clip(c.name);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->name, c.name);
        EXPECT_DOUBLE_EQ(clip->Length(), c.length);
        // The same pointer again means the second lookup came from the registry and not from a new
        // load.
        EXPECT_EQ(audio.Clip(c.name), clip);
    }
    // Kept after the file went away.
    std::filesystem::remove(Resources::Root() / "audio/hit.wav");
    EXPECT_NE(audio.Clip("hit"), nullptr);
    EXPECT_EQ(logLines.size(), 1u);  // the backend line
}

TEST_F(ClipRegistryTest, BadOrMissingFilesLogOnceAndLeaveTheSourceSilent) {
    WriteAsset("audio/garbage.wav", "this is not a sound file at all");
    // The header takes 44 bytes, so a cut at 40 keeps the "data" tag but loses its size and all
    // samples.
    WriteAsset("audio/cut.wav", test::MakeWav(22050, 1, 1000).substr(0, 40));
    WriteAsset("audio/empty.wav", test::MakeWav(22050, 1, 0));
    WriteAsset("audio/opus.ogg", test::MakeOggPage(0, 1, "OpusHead" + std::string(30, '\1')));
    // A playable file outside the audio folder: "../secret" must fail because of where it points,
    // not because nothing is there.
    WriteAsset("secret.wav", test::MakeWav(22050, 1, 1000));
    World world;
    AudioSystem& audio = AudioSystem::Of(world);
    Object* speaker = world.CreateObject("Speaker");
    auto& source = speaker->AddComponent<AudioSource>();
    for (const char* name :
         {"missing", "garbage", "cut", "empty", "opus", "../secret", "/etc/passwd", ""}) {
        SCOPED_TRACE(name);
        // Also drops the backend line before the first name, so the count below belongs to this
        // name alone.
        logLines.clear();
        EXPECT_EQ(audio.Clip(name), nullptr);
        EXPECT_EQ(audio.Clip(name), nullptr);
        EXPECT_EQ(logLines.size(), 1u);
        // A source given a null clip must accept both kinds of play and start no voice.
        source.SetClip(audio.Clip(name));
        source.Play();
        source.PlayOneShot(audio.Clip(name));
        world.Frames(1);
        EXPECT_FALSE(source.IsPlaying());
    }
    EXPECT_TRUE(audio.Backend().ActiveVoices().empty());
}

TEST_F(ClipRegistryTest, TheBackendIsSilentWithoutASoundDevice) {
    // Tests never touch a real sound device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "windowed");
        logLines.clear();
        WorldOptions options;
        options.headless = headless;
        World world(options);
        AudioSystem& audio = AudioSystem::Of(world);
        EXPECT_TRUE(audio.Silent());
        ASSERT_EQ(logLines.size(), 1u);
        EXPECT_NE(logLines[0].find("silent"), std::string::npos) << logLines[0];
    }
}

TEST(ShippedSounds, BothShippedFormatsLoad) {
    World world;
    AudioSystem& audio = AudioSystem::Of(world);
    struct Case {
        const char* name;
        double length;
    };
    for (Case c : {Case{"hit_light", 0.16}, Case{"swing_light", 0.22}, Case{"music_menu", 65.0}}) {
        const AudioClip* clip = audio.Clip(c.name);
        ASSERT_NE(clip, nullptr) << c.name;
        EXPECT_NEAR(clip->Length(), c.length, 0.01) << c.name;
    }
}

}  // namespace
}  // namespace engine
