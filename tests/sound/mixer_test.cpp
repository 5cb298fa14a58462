// The mixing function, the players' buffer model and the managers' volume factors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "common/fixtures.h"
#include "fs/file_factory.h"
#include "sound/mixer.h"
#include "sound/sound_manager.h"
#include "sound/sound_player.h"
#include "sound_fixtures.h"
#include "tween/tween_registry.h"

namespace corvane {
namespace {

using namespace test;

std::shared_ptr<CSoundBuffer> buffer16(int rate, int channels, const std::vector<int16_t>& samples) {
    auto b = std::make_shared<CSoundBuffer>(rate, 16, channels, samples.size() * 2);
    std::string bytes = pcm16(samples);
    std::copy(bytes.begin(), bytes.end(), b->data());
    return b;
}

std::vector<int16_t> mix(std::vector<std::shared_ptr<CSoundBuffer>> buffers, size_t frames) {
    std::vector<CSoundBuffer*> raw;
    for (auto& b : buffers) raw.push_back(b.get());
    std::vector<int16_t> out(frames * 2, 12345);
    mix_buffers(out.data(), frames, raw.data(), raw.size());
    return out;
}

TEST(Mixer, VolumeAndPanInHundredthsOfADecibel) {
    EXPECT_EQ(volume_to_hundredths(500), -602);
    EXPECT_EQ(volume_to_hundredths(1000), 0);
    EXPECT_EQ(volume_to_hundredths(0), -10000);
    EXPECT_EQ(pan_to_hundredths(-500), -602);
    EXPECT_EQ(pan_to_hundredths(500), 602);
    EXPECT_EQ(pan_to_hundredths(1000), 10000);
    EXPECT_EQ(pan_to_hundredths(-1000), -10000);
    EXPECT_EQ(gain_q16(0), 65536);
    EXPECT_EQ(gain_q16(-10000), 0);
    EXPECT_EQ(gain_q16(-602), static_cast<int32_t>(std::floor(65536 * std::pow(10.0, -0.301) + 0.5)));

    // Pan -500 leaves the left side alone and attenuates the right by 602.
    auto b = buffer16(44100, 1, {10000, -10000});
    b->set_pan(-602);
    b->play(false);
    const int32_t g = gain_q16(-602);
    auto out = mix({b}, 3);
    EXPECT_EQ(out, (std::vector<int16_t>{10000, static_cast<int16_t>((10000 * g) >> 16), -10000,
                                         static_cast<int16_t>((-10000 * g) >> 16), 0, 0}));
    EXPECT_FALSE(b->playing());
    // Silence below -10000, and a pan fully to one side silences the other.
    b = buffer16(44100, 1, {10000});
    b->set_volume(-300);
    b->set_pan(10000);
    b->play(true);
    out = mix({b}, 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], (10000 * gain_q16(-300)) >> 16);
}

TEST(Mixer, FormatsResamplingLoopingAndSaturation) {
    // 8-bit stereo: 128 is silence; a loop wraps to its start.
    auto b8 = std::make_shared<CSoundBuffer>(44100, 8, 2, 4);
    uint8_t pcm[] = {0x80, 0xFF, 0x00, 0x81};
    std::copy(pcm, pcm + 4, b8->data());
    b8->play(true);
    EXPECT_EQ(mix({b8}, 3), (std::vector<int16_t>{0, 127 * 256, -128 * 256, 256, 0, 127 * 256}));
    // 22050 Hz doubles each frame with the midpoint interpolated between.
    auto half = buffer16(22050, 1, {0, 1000, 2000});
    half->play(false);
    EXPECT_EQ(mix({half}, 7), (std::vector<int16_t>{0, 0, 500, 500, 1000, 1000, 1500, 1500, 2000, 2000, 2000, 2000, 0, 0}));
    // Two loud sounds saturate instead of wrapping.
    auto a = buffer16(44100, 2, {30000, -30000});
    auto c = buffer16(44100, 2, {30000, -30000});
    a->play(false);
    c->play(false);
    EXPECT_EQ(mix({a, c}, 1), (std::vector<int16_t>{32767, -32768}));
    // A stopped buffer adds nothing and keeps its cursor.
    auto s = buffer16(44100, 1, {5, 6});
    EXPECT_EQ(mix({s}, 1), (std::vector<int16_t>{0, 0}));
    EXPECT_EQ(s->play_cursor(), 0u);
}

TEST(Mixer, ShortPathMatchesThePlainPathExactly) {
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::shared_ptr<CSoundBuffer>> fast, plain;
        const int count = 1 + static_cast<int>(random() % 6);
        for (int k = 0; k < count; ++k) {
            const int rates[] = {44100, 44100, 22050, 48000, 11025};
            const int rate = rates[random() % 5], bits = random() % 2 ? 16 : 8, channels = 1 + static_cast<int>(random() % 2);
            const size_t bytes = (1 + random() % 3000) * static_cast<size_t>(channels * bits / 8);
            const bool loop = random() % 2;
            const int32_t volume = -static_cast<int32_t>(random() % 3000), pan = static_cast<int32_t>(random() % 4001) - 2000;
            const size_t cursor = random() % bytes;
            for (auto* list : {&fast, &plain}) {
                auto b = std::make_shared<CSoundBuffer>(rate, bits, channels, bytes);
                std::mt19937 bytes_random(round * 100 + k);
                for (size_t i = 0; i < b->size(); ++i) b->data()[i] = static_cast<uint8_t>(bytes_random());
                b->set_volume(volume);
                b->set_pan(pan);
                b->set_play_cursor(cursor);
                b->play(loop);
                list->push_back(b);
            }
        }
        std::vector<CSoundBuffer*> f, p;
        for (auto& b : fast) f.push_back(b.get());
        for (auto& b : plain) p.push_back(b.get());
        // Several calls of odd lengths, so that ends, wraps and chunk edges all fall inside.
        for (size_t frames : {1u, 700u, 513u, 4000u}) {
            std::vector<int16_t> a(frames * 2), b(frames * 2);
            mix_buffers(a.data(), frames, f.data(), f.size());
            mix_buffers_reference(b.data(), frames, p.data(), p.size());
            ASSERT_EQ(a, b) << "round " << round;
            for (size_t k = 0; k < f.size(); ++k) {
                ASSERT_EQ(f[k]->position(), p[k]->position());
                ASSERT_EQ(f[k]->playing(), p[k]->playing());
            }
        }
    }
}

// A decoder over bytes in memory, to drive the players exactly.
class CMemorySound : public ISound {
public:
    CMemorySound(std::string pcm, int channels = 1) : m_pcm(std::move(pcm)), m_channels(channels) {}
    bool open(std::shared_ptr<CFile>) override { return false; }
    int read(void* buffer, int count) override {
        int n = std::min<int>(count, static_cast<int>(m_pcm.size()) - m_pos);
        std::memcpy(buffer, m_pcm.data() + m_pos, static_cast<size_t>(n));
        m_pos += n;
        ++reads;
        return n;
    }
    void rewind() override {
        m_pos = 0;
        ++rewinds;
    }
    int get_rate() const override { return 44100; }
    int get_bits() const override { return 16; }
    int get_channels() const override { return m_channels; }
    int get_length() const override { return static_cast<int>(m_pcm.size()); }
    int get_continuation_length() override { return 0; }
    int reads = 0;
    int rewinds = 0;

private:
    std::string m_pcm;
    int m_channels;
    int m_pos = 0;
};

// Runs a player's update and the mix in steps of `frames` until it stops; the frames
// played, or -1 after `limit` steps.
long run_until_stopped(CSoundPlayer& p, CMixer& mixer, size_t frames, int limit, std::vector<int16_t>* heard = nullptr) {
    std::vector<int16_t> out(frames * 2);
    for (int step = 0; step < limit; ++step) {
        p.update();
        if (p.get_state() == 0) return static_cast<long>(step * frames);
        mixer.mix(out.data(), frames);
        if (heard) heard->insert(heard->end(), out.begin(), out.end());
    }
    return -1;
}

TEST(SoundPlayer, StaticSoundPlaysOnceThenStopsAndCallsBack) {
    auto mixer = std::make_shared<CMixer>();
    CSoundPlayer p(mixer);
    ASSERT_FALSE(p.open(std::make_unique<CMemorySound>(pcm16({1, 2, 3, 4, 5})), true));
    int finished = 0;
    p.set_finish_callback([&] { ++finished; });
    ASSERT_FALSE(p.play(false));
    EXPECT_EQ(p.get_state(), 1);
    std::vector<int16_t> heard;
    EXPECT_EQ(run_until_stopped(p, *mixer, 2, 10, &heard), 6);
    EXPECT_EQ(heard, (std::vector<int16_t>{1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 0, 0}));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(p.get_state(), 0);
}

TEST(SoundPlayer, OncePlayedStreamEndsTwoHalvesAfterItsData) {
    auto mixer = std::make_shared<CMixer>();
    CSoundPlayer p(mixer);
    // Halves of 10 ms (441 frames); 600 frames of data.
    std::vector<int16_t> samples(600, 100);
    ASSERT_FALSE(p.open_with_buffer(std::make_unique<CMemorySound>(pcm16(samples)), false, 10));
    int finished = 0;
    p.set_finish_callback([&] { ++finished; });
    ASSERT_FALSE(p.play(false));
    std::vector<int16_t> heard;
    const long played = run_until_stopped(p, *mixer, 100, 100, &heard);
    // The data ran out when the second half was filled (at once); the stop comes two
    // refills later, when the cursor is back in the first half: every frame was heard.
    EXPECT_EQ(played, 900);
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], i < 1200 ? 100 : 0) << i;
    EXPECT_EQ(finished, 1);
}

TEST(SoundPlayer, LoopingStreamRepeatsWithoutAGapAndEmptySoundsEnd) {
    auto mixer = std::make_shared<CMixer>();
    CSoundPlayer p(mixer);
    ASSERT_FALSE(p.open_with_buffer(std::make_unique<CMemorySound>(pcm16({1, 2, 3})), false, 10));
    ASSERT_FALSE(p.play(true));
    EXPECT_EQ(p.get_state(), 2);
    std::vector<int16_t> heard;
    EXPECT_EQ(run_until_stopped(p, *mixer, 50, 40, &heard), -1);
    for (size_t f = 0; f < heard.size() / 2; ++f) ASSERT_EQ(heard[f * 2], static_cast<int16_t>(f % 3 + 1)) << f;

    // A looping sound that gives nothing, even right after a rewind, is filled with
    // silence and ends instead of rewinding for ever.
    auto empty = std::make_unique<CMemorySound>("");
    CMemorySound* raw = empty.get();
    CSoundPlayer q(mixer);
    ASSERT_FALSE(q.open_with_buffer(std::move(empty), false, 10));
    int finished = 0;
    q.set_finish_callback([&] { ++finished; });
    ASSERT_FALSE(q.play(true));
    EXPECT_GT(run_until_stopped(q, *mixer, 100, 40), 0);
    EXPECT_EQ(finished, 1);
    EXPECT_LT(raw->rewinds, 5);
    // A static sound of no length plays one silent frame and ends.
    CSoundPlayer r(mixer);
    ASSERT_FALSE(r.open(std::make_unique<CMemorySound>(""), true));
    ASSERT_FALSE(r.play(false));
    EXPECT_GT(run_until_stopped(r, *mixer, 10, 5), 0);
}

TEST(SoundManager, FactorsMultiplyWithTheMasterAndFadesAreTweens) {
    CTempCurrentFolder dir;
    write_file("s.wav", wave_file(1, 44100, 16, pcm16(std::vector<int16_t>(100, 1000))));
    auto mixer = std::make_shared<CMixer>();
    auto tweens = std::make_shared<CTweenRegistry>();
    CSoundManager m(std::make_shared<CSoundPlayerFactory>(mixer),
                    CSoundLoaders::make_standard(std::make_shared<CCorvanePackFileFactory>()), tweens);
    EXPECT_EQ(m.create("missing.wav", false), 0);
    const int32_t id = m.create("s.wav", false);
    ASSERT_EQ(id, 1);
    m.set_factor(id, CSoundManager::kGain, 500, 0);
    m.set_factor(id, CSoundManager::kGroupGain, 500, 0);
    ASSERT_TRUE(m.play(id, 0, true));
    EXPECT_EQ(m.volume(id), 250);
    EXPECT_EQ(m.get_factor(id, CSoundManager::kGain), 500);
    EXPECT_EQ(m.get_factor(id, CSoundManager::kFade), 1000);
    EXPECT_EQ(m.get_factor(99, CSoundManager::kFade), -1);
    EXPECT_EQ(m.is_playing(id), 2);
    m.set_master(800);
    EXPECT_EQ(m.volume(id), 200);
    // A fade runs on the tween clock; a new tween on the key replaces the old one.
    m.set_factor(id, CSoundManager::kGain, 1000, 1000);
    tweens->advance(1000);
    tweens->advance(1500);
    EXPECT_EQ(m.get_factor(id, CSoundManager::kGain), 750);
    m.set_factor(id, CSoundManager::kGain, 0, 100);
    tweens->advance(1550);
    tweens->advance(1600);
    EXPECT_EQ(m.get_factor(id, CSoundManager::kGain), 0 + 750 / 2);
    // Stopping the tween leaves the value where it was.
    m.stop_tween(id, CSoundManager::kGain);
    m.set_factor(id, CSoundManager::kGain, 900, 0);
    tweens->advance(1700);
    EXPECT_EQ(m.get_factor(id, CSoundManager::kGain), 900);
    // A fade-out stops the player when it ends; the channel goes at the next create.
    m.stop(id, 100);
    tweens->advance(1800);
    tweens->advance(1900);
    for (auto& h : tweens->take_handlers()) h();
    EXPECT_EQ(m.is_playing(id), 0);
    EXPECT_TRUE(m.has_channel(id));
    EXPECT_EQ(m.create("s.wav", true), 2);
    EXPECT_FALSE(m.has_channel(id));
    m.stop(2, 0);
    EXPECT_FALSE(m.has_channel(2));
}

} // namespace
} // namespace corvane
