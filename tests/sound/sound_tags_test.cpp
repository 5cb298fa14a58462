// The sound tags in an engine: channels by name, the records saves keep, the replay
// rules, voices, and the frame clock of the outputs.
#include <gtest/gtest.h>

#include "common/fixtures.h"
#include "engine/corvane.h"
#include "platform/audio_output.h"
#include "sound/sound_system.h"
#include "sound_fixtures.h"
#include "vars/corvane_variables.h"

namespace corvane {
namespace {

using namespace test;

class SoundTags : public ::testing::Test {
protected:
    SoundTags() : output(make_silent_audio_output(10)), engine(settings()), sound(add_sound_subsystem(engine, output.get())) {
        write_file("main.iet", "[stop]\n");
        write_file("tone.wav", wave_file(1, 44100, 16, pcm16(std::vector<int16_t>(4410, 1000))));
        EXPECT_FALSE(engine.boot());
        engine.step(1000);
    }
    static CDynamicVariables settings() {
        CDynamicVariables s;
        s.ini.boot = "main.iet";
        return s;
    }
    void run(const std::string& name, CScriptBlock::Params params, bool replay = false) {
        CScriptBlock b(name, std::move(params), 1);
        engine.execute_block(b, replay);
    }

    CTempCurrentFolder dir;
    std::unique_ptr<IAudioOutput> output;
    CCorvane engine;
    CSound& sound;
};

TEST_F(SoundTags, MusicRecordsFollowLoopingAndReplayedTagsDoNotRecord) {
    run("splay", {{"file", "tone.wav"}, {"gain", "500"}});
    ASSERT_TRUE(sound.bgm_record());
    EXPECT_EQ(sound.bgm().is_playing(sound.current_bgm()), 2);
    EXPECT_EQ(sound.bgm().volume(sound.current_bgm()), 500);
    run("sfade", {{"gain", "700"}});
    run("span", {{"pan", "-300"}});
    EXPECT_EQ(sound.bgm_record()->get("gain"), "700");
    EXPECT_EQ(sound.bgm_record()->get("pan"), "-300");
    EXPECT_EQ(sound.bgm().get_pan(sound.current_bgm()), -300);
    // A replayed tag plays but leaves the record alone.
    run("splay", {{"file", "tone.wav"}, {"loop", "0"}}, true);
    EXPECT_EQ(sound.bgm().is_playing(sound.current_bgm()), 1);
    EXPECT_EQ(sound.bgm_record()->get("gain"), "700");
    run("sfade", {{"gain", "100"}}, true);
    EXPECT_EQ(sound.bgm_record()->get("gain"), "700");
    run("splay", {{"file", "tone.wav"}, {"loop", "0"}});
    EXPECT_FALSE(sound.bgm_record());
    EXPECT_EQ(sound.bgm().channel_count(), 1u); // the earlier music was stopped at once
    // A cross-fade keeps the old music as the previous channel while it fades out.
    const int32_t old = sound.current_bgm();
    run("sxfade", {{"file", "tone.wav"}, {"time", "100"}});
    EXPECT_EQ(sound.previous_bgm(), old);
    EXPECT_EQ(sound.bgm().channel_count(), 2u);
    EXPECT_TRUE(sound.bgm_record());
    run("sstop", {});
    EXPECT_FALSE(sound.bgm_record());
    EXPECT_EQ(sound.bgm().is_playing(old), 1);
}

TEST_F(SoundTags, EffectsByNameRecordsAndVoices) {
    // Two effects without an id: the second stops the first.
    run("seplay", {{"file", "tone.wav"}});
    const int32_t first = sound.se_channel("");
    run("seplay", {{"file", "tone.wav"}});
    EXPECT_FALSE(sound.se().has_channel(first));
    EXPECT_NE(sound.se_channel(""), first);

    engine.variables().set_int("s.segain.loop", 500);
    run("seplay", {{"id", "loop"}, {"file", "tone.wav"}, {"loop", "1"}, {"gain", "500"}});
    const int32_t looping = sound.se_channel("loop");
    EXPECT_EQ(sound.se().volume(looping), 250);
    EXPECT_EQ(sound.se_records().at("loop").name, "seplay");
    run("sepan", {{"id", "loop"}, {"pan", "200"}});
    run("sefade", {{"id", "loop"}, {"gain", "800"}});
    EXPECT_EQ(sound.se_records().at("loop").get("pan"), "200");
    EXPECT_EQ(sound.se_records().at("loop").get("gain"), "800");
    // The group gain variable is applied every frame.
    engine.variables().set_int("s.segain.loop", 1000);
    engine.step(1010);
    EXPECT_EQ(sound.se().volume(looping), 800);
    // Once played, the record of that id is emptied; stopped, it goes.
    run("seplay", {{"id", "loop"}, {"file", "tone.wav"}});
    EXPECT_TRUE(sound.se_records().at("loop").name.empty());
    run("sestop", {{"id", "loop"}});
    EXPECT_EQ(sound.se_records().count("loop"), 0u);
    // An unknown id changes nothing.
    run("sefade", {{"id", "none"}, {"gain", "1"}});
    EXPECT_EQ(sound.se_records().count("none"), 0u);

    // A voice plays as an effect; a replayed voice does nothing.
    run("voice", {{"id", "v"}, {"file", "tone.wav"}}, true);
    EXPECT_EQ(sound.se_channel("v"), 0);
    run("voice", {{"id", "v"}, {"file", "tone.wav"}});
    EXPECT_EQ(sound.se().is_playing(sound.se_channel("v")), 1);
    // The name table forgets effects that have ended.
    for (uint32_t t = 1020; t < 1200; t += 10) engine.step(t);
    EXPECT_EQ(sound.se_channel("v"), 0);

    // Boot and reset forget everything.
    run("seplay", {{"id", "x"}, {"file", "tone.wav"}, {"loop", "1"}});
    sound.reset();
    EXPECT_EQ(sound.se().channel_count(), 0u);
    EXPECT_TRUE(sound.se_records().empty());
}

TEST(FrameClock, CarriesTheRemainderSoThatNoFrameIsLost) {
    // 10 ms is 441 frames; 1 ms 44.1, so ten steps give 441 together.
    CFrameClock fixed(1);
    size_t total = 0;
    for (int i = 0; i < 10; ++i) total += fixed.due(0);
    EXPECT_EQ(total, 441u);
    // The real clock counts elapsed time from its first call, which gives nothing.
    CFrameClock real;
    EXPECT_EQ(real.due(5000), 0u);
    EXPECT_EQ(real.due(5010), 441u);
    EXPECT_EQ(real.due(5013), 132u); // 132.3: the 0.3 is carried
    EXPECT_EQ(real.due(5020), 309u); // 308.7 + 0.3
    // A stall of more than a second is not made up for.
    EXPECT_EQ(real.due(60000), 44100u);
}

} // namespace
} // namespace corvane
