// WAVE chunk rules, Vorbis decoding through the file layer, the loaders' order and the
// intro-and-loop join.
#include <gtest/gtest.h>

#include "common/fixtures.h"
#include "fs/file_factory.h"
#include "sound/sound_loaders.h"
#include "sound_fixtures.h"

namespace corvane {
namespace {

using namespace test;

std::unique_ptr<ISound> open_wave(const std::string& bytes) {
    write_file("t.wav", bytes);
    auto file = std::make_shared<CFile>();
    if (file->open("t.wav")) return nullptr;
    auto w = std::make_unique<CWave>();
    if (w->open(file)) return nullptr;
    return w;
}

std::string read_all(ISound& s) {
    std::string out;
    char buf[7]; // an odd size, so reads end mid-sample and across the join
    for (int n; (n = s.read(buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
}

TEST(Wave, ChunksBeforeFmtAndDataAreSkippedByTheirExactSize) {
    CTempCurrentFolder dir;
    const std::string pcm = pcm16({1, -2, 300, -400});
    // Odd-sized chunks are not padded: the next chunk starts right after the odd byte.
    auto w = open_wave(riff(chunk("LIST", "abc") + chunk("fmt ", fmt_body(2, 22050, 16)) + chunk("junk", "x") +
                            chunk("data", pcm)));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->get_rate(), 22050);
    EXPECT_EQ(w->get_bits(), 16);
    EXPECT_EQ(w->get_channels(), 2);
    EXPECT_EQ(w->get_length(), 8);
    EXPECT_EQ(read_all(*w), pcm);
    w->rewind();
    EXPECT_EQ(read_all(*w), pcm);
    // A longer fmt chunk: reading goes on at its stated end.
    w = open_wave(riff(chunk("fmt ", fmt_body(1, 8000, 8) + "xx") + chunk("data", "\x80\x81")));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->get_length(), 2);
}

TEST(Wave, RejectsWhatIsNotPlainPcm) {
    CTempCurrentFolder dir;
    const std::string data = chunk("data", pcm16({1, 2, 3, 4}));
    const std::string bad[] = {
        riff(chunk("fmt ", fmt_body(3, 44100, 16)) + data),                // three channels
        riff(chunk("fmt ", fmt_body(2, 44100, 16, 3)) + data),             // not PCM
        riff(chunk("fmt ", fmt_body(2, 44100, 16, 1, -1, 2)) + data),      // block align
        riff(chunk("fmt ", fmt_body(2, 44100, 16, 1, 1000)) + data),       // bytes per second
        riff(chunk("fmt ", fmt_body(2, 44100, 16))),                       // no data chunk
        riff(chunk("fmt ", fmt_body(2, 44100, 16)) + chunk("data", "")),   // data size 0
        "RIFX" + riff(data).substr(4),                                     // not RIFF
        riff(chunk("fmt ", fmt_body(2, 44100, 16))).substr(0, 30),         // cut short
    };
    for (size_t i = 0; i < std::size(bad); ++i) EXPECT_FALSE(open_wave(bad[i])) << i;
}

TEST(Wave, DataSizeBeyondTheFileIsClampedToWholeFrames) {
    CTempCurrentFolder dir;
    std::string file = wave_file(2, 44100, 16, pcm16({5, 6, 7, 8}) + "\x01");
    // Claim a thousand bytes of data.
    file[file.size() - 9 - 4 + 0] = static_cast<char>(0xE8);
    file[file.size() - 9 - 4 + 1] = 0x03;
    auto w = open_wave(file);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->get_length(), 8);
    EXPECT_EQ(read_all(*w), pcm16({5, 6, 7, 8}));
}

TEST(Wave, IntroContinuesIntoItsLoopPartWithoutAGap) {
    CTempCurrentFolder dir;
    write_file("m_a.wav", wave_file(1, 44100, 16, pcm16({1, 2, 3})));
    write_file("m_b.wav", wave_file(1, 44100, 16, pcm16({7, 8})));
    auto loaders = CSoundLoaders::make_standard(std::make_shared<CCorvanePackFileFactory>());
    auto s = loaders->load("m_a.wav");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->get_continuation_length(), 4);
    EXPECT_EQ(read_all(*s), pcm16({1, 2, 3, 7, 8}));
    // Rewinding now goes to the start of the loop part.
    s->rewind();
    EXPECT_EQ(read_all(*s), pcm16({7, 8}));

    // A loop part of another format does not join.
    write_file("n_a.wav", wave_file(1, 44100, 16, pcm16({1, 2})));
    write_file("n_b.wav", wave_file(2, 44100, 16, pcm16({7, 8})));
    s = loaders->load("n_a.wav");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->get_continuation_length(), 0);
    EXPECT_EQ(read_all(*s), pcm16({1, 2}));
    // Without a partner the read simply ends.
    s = loaders->load("m_b.wav");
    EXPECT_EQ(s->get_continuation_length(), 0);
}

TEST(Vorbis, DecodesSixteenBitSamplesAndRewinds) {
    CTempCurrentFolder dir;
    write_file("v.ogg", vorbis_file(2, 22050, 3000, 440));
    auto loaders = CSoundLoaders::make_standard(std::make_shared<CCorvanePackFileFactory>());
    auto s = loaders->load("v.ogg");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->get_rate(), 22050);
    EXPECT_EQ(s->get_bits(), 16);
    EXPECT_EQ(s->get_channels(), 2);
    EXPECT_EQ(s->get_length(), 3000 * 2 * 2);
    std::string first = read_all(*s);
    EXPECT_EQ(first.size(), 3000u * 4);
    s->rewind();
    EXPECT_EQ(read_all(*s), first);
    // A WAVE file does not pass for Vorbis, nor the other way round.
    CVorbis v;
    write_file("w.wav", wave_file(1, 44100, 16, pcm16({1})));
    auto f = std::make_shared<CFile>();
    ASSERT_FALSE(f->open("w.wav"));
    EXPECT_TRUE(v.open(f));
}

TEST(SoundLoaders, NamesWithoutExtensionTryEachLoadersExtensionsInOrder) {
    CTempCurrentFolder dir;
    auto loaders = CSoundLoaders::make_standard(std::make_shared<CCorvanePackFileFactory>());
    write_file("a.WAV", wave_file(1, 11025, 8, "\x80"));
    write_file("a.wav", wave_file(1, 8000, 8, "\x80"));
    auto s = loaders->load("a");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->get_rate(), 8000); // "wav" before "WAV"
    write_file("a.OGG", vorbis_file(1, 16000, 100, 100));
    s = loaders->load("a");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->get_rate(), 16000); // the Vorbis loader's extensions come first
    // A WAVE file with the wrong extension still loads: every loader tries it.
    write_file("x.ogg", wave_file(1, 8000, 8, "\x80"));
    s = loaders->load("x.ogg");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->get_rate(), 8000);
    EXPECT_FALSE(loaders->load("missing"));
    // The same loader is registered once.
    CSoundLoaders twice(std::make_shared<CFileFactory>());
    auto wave = std::make_shared<CWaveLoader>();
    twice.add_loader(wave);
    twice.add_loader(wave);
    write_file("y.wav", "RIFF");
    EXPECT_FALSE(twice.load("y.wav"));
}

} // namespace
} // namespace corvane
