#include "engine/audio/mixer_backend.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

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

// A square wave at three quarters of full scale, 22050 Hz (the conversion to the
// output rate rings above that, as loud clips do).
std::string LoudWav(int frames) {
    std::string wav = test::MakeWav(22050, 1, frames);
    size_t data = wav.size() - static_cast<size_t>(frames) * 2;
    for (int i = 0; i < frames; ++i) {
        int16_t sample = (i / 25) % 2 ? 24576 : -24576;
        wav[data + 2 * i] = static_cast<char>(sample & 0xff);
        wav[data + 2 * i + 1] = static_cast<char>((sample >> 8) & 0xff);
    }
    return wav;
}

// The loudest sample SDL's disk driver wrote: the mix as the device got it.
int LoudestCaptured(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    int loudest = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto sample = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                           static_cast<uint8_t>(bytes[i + 1]) << 8);
        loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    }
    return loudest;
}

TEST(MixerHeadroomTest, ABusyMixOfLoudVoicesStaysBelowFullScale) {
    auto capture =
        std::filesystem::temp_directory_path() / ("duel_mix_" + std::to_string(getpid()) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);  // a buffer per millisecond, not in real time
    std::string error;
    auto mixer = MixerBackend::Open(error);
    ASSERT_NE(mixer, nullptr) << error;
    AudioClip loud;
    loud.name = "loud";
    ASSERT_TRUE(mixer->Prepare(loud, test::Bytes(LoudWav(22050)), error)) << error;

    // One voice fits as it is; a crowd of them is turned down together, and the
    // last one left is heard at its own gain again.
    std::vector<VoiceId> voices{mixer->Start(loud, 0, true, 1)};
    EXPECT_FLOAT_EQ(mixer->MixScale(), 1);
    for (int i = 1; i < MixerBackend::kChannels; ++i) {
        voices.push_back(mixer->Start(loud, 0, true, 2));
        if (i % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_LT(mixer->MixScale(), 0.05f);
    for (size_t i = 1; i < voices.size(); ++i)
        mixer->Stop(voices[i]);
    EXPECT_FLOAT_EQ(mixer->MixScale(), 1);
    mixer.reset();
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    int loudest = LoudestCaptured(capture);
    std::filesystem::remove(capture);
    EXPECT_LT(loudest, 32767) << "the mix clipped";
    EXPECT_GT(loudest, 32767 / 2) << "the mix was turned down more than it needed";
}

}  // namespace
}  // namespace engine
