#include "engine/audio/mixer_backend.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "engine/audio/audio_test_support.hpp"

namespace engine {
namespace {

// The mixer on SDL's dummy driver: real channels and sample buffers, no sound.
class MixerBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string error;
        mixer = MixerBackend::Open(error);
        ASSERT_NE(mixer, nullptr) << error;
        clip.name = "tone";
        clip.format = {22050, 1, 22050};
        std::string prepareError;
        ASSERT_TRUE(mixer->Prepare(clip, test::Bytes(test::MakeWav(22050, 1, 22050)), prepareError))
            << prepareError;
    }

    std::unique_ptr<MixerBackend> mixer;
    AudioClip clip;
};

TEST_F(MixerBackendTest, OnlyOneWorldHoldsTheDevice) {
    std::string error;
    EXPECT_EQ(MixerBackend::Open(error), nullptr);
    EXPECT_FALSE(error.empty());
    mixer.reset();
    EXPECT_NE(MixerBackend::Open(error), nullptr);
}

TEST_F(MixerBackendTest, UnplayableFilesAreRefused) {
    AudioClip bad;
    std::string error;
    EXPECT_FALSE(mixer->Prepare(bad, test::Bytes(std::string(64, 'x')), error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(mixer->Start(bad, 0, false, 1), 0u);
}

TEST_F(MixerBackendTest, VoicesStartAnywhereInTheClipAndFollowGains) {
    struct Case {
        double offset;
        bool loop;
        bool heard;
    };
    // Past the end, a single play has nothing left; a loop starts over.
    for (Case c : {Case{0, false, true}, Case{0.5, false, true}, Case{0.5, true, true},
                   Case{-1, true, true}, Case{2, false, false}, Case{2, true, true}}) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << (c.loop ? " looping" : ""));
        VoiceId voice = mixer->Start(clip, c.offset, c.loop, 0.5f);
        EXPECT_EQ(voice != 0, c.heard);
        EXPECT_EQ(mixer->ActiveVoices().size(), c.heard ? 1u : 0u);
        mixer->Stop(voice);
    }
    VoiceId voice = mixer->Start(clip, 0.25, true, 0.5f);
    mixer->SetMasterVolume(0.5f);
    mixer->SetGain(voice, 4);
    ASSERT_EQ(mixer->ActiveVoices().size(), 1u);
    EXPECT_FLOAT_EQ(mixer->ActiveVoices()[0].gain, 1);
    EXPECT_TRUE(mixer->ActiveVoices()[0].loop);
    mixer->Release(voice);  // a released loop stops: it would never drain
    EXPECT_TRUE(mixer->ActiveVoices().empty());
}

TEST_F(MixerBackendTest, ChannelsRunOutAndStaleVoicesChangeNothing) {
    std::vector<VoiceId> voices;
    for (int i = 0; i < MixerBackend::kChannels; ++i)
        voices.push_back(mixer->Start(clip, 0.1, true, 1));
    EXPECT_EQ(std::count(voices.begin(), voices.end(), 0u), 0);
    EXPECT_EQ(mixer->Start(clip, 0, false, 1), 0u);
    EXPECT_EQ(mixer->DroppedVoices(), 1);

    // The freed channel goes to a new voice; the old id no longer reaches it.
    mixer->Stop(voices[3]);
    VoiceId fresh = mixer->Start(clip, 0, false, 0.25f);
    ASSERT_NE(fresh, 0u);
    mixer->SetGain(voices[3], 1);
    mixer->Stop(voices[3]);
    mixer->Release(voices[3]);
    auto voicesAt = [&](float gain) {
        auto all = mixer->ActiveVoices();
        return std::count_if(all.begin(), all.end(),
                             [&](const VoiceInfo& v) { return v.gain == gain; });
    };
    EXPECT_EQ(mixer->ActiveVoices().size(), size_t(MixerBackend::kChannels));
    EXPECT_EQ(voicesAt(0.25f), 1);

    // A released voice lets its last samples play out, no longer counted as active.
    mixer->Release(fresh);
    EXPECT_EQ(mixer->ActiveVoices().size(), size_t(MixerBackend::kChannels - 1));
    mixer->Update();
    for (VoiceId v : voices)
        mixer->Stop(v);
    EXPECT_TRUE(mixer->ActiveVoices().empty());
}

}  // namespace
}  // namespace engine
