// Frames of the demo game's busiest scene (1280x720: the day background, three crows of
// 450x650, the window of 1240x220 at opacity 200 and forty stars with endless alpha
// tweens) while a cross-fade or a rule wipe shows it, run by the real engine from the
// demo's own pictures and tags. A frame is what the window does each frame: advance the
// tweens, the engine's update, the stage's drawing. Transitions restart back to back.
// The pictures are drawn first when missing (scripts/demo_art.sh).
#include <benchmark/benchmark.h>

#include <string>

#include "base/dynamic_variables.h"
#include "base/settings.h"
#include "tween/tween_registry.h"
#include "engine/corvane.h"
#include "stage/picture_subsystems.h"
#include "stage/stage.h"
#include "platform/clock.h"
#include "demo_scene_script.h"

using namespace corvane;

namespace {

constexpr uint32_t kFrameMs = 16;

void run(benchmark::State& state, const std::string& transition) {
    bench::CDemoSceneFolder folder("demo", bench::make_script(transition));
    if (!folder.ready()) {
        state.SkipWithError("the demo's pictures could not be drawn");
        return;
    }
    CDynamicVariables settings;
    settings.ini.width = 1280;
    settings.ini.height = 720;
    use_fixed_clock(1000);
    {
        CCorvane engine(settings);
        CStage& stage = add_picture_subsystems(engine, nullptr, 1280, 720);
        if (engine.boot()) state.SkipWithError("boot failed");
        auto frame = [&] {
            advance_fixed_clock(kFrameMs);
            engine.step(timer_now());
            engine.draw(false);
        };
        for (int i = 0; i < 10; ++i) frame(); // decoding and the first capture
        int64_t transition_frames = 0;
        for (auto _ : state) {
            frame();
            if (stage.transition_state() != kTransitionNone) ++transition_frames;
        }
        state.counters["in_transition"] = double(transition_frames) / double(state.iterations());
    }
}

void BM_DemoCrossFade(benchmark::State& state) { run(state, "[trans type=1 time=800]"); }
void BM_DemoRuleWipeCircle(benchmark::State& state) {
    run(state, "[trans type=2 rule=image/rule_circle.png vague=48 time=1200]");
}
void BM_DemoRuleWipeDiagonal(benchmark::State& state) {
    run(state, "[trans type=2 rule=image/rule_diagonal.png vague=64 time=1000]");
}

} // namespace

BENCHMARK(BM_DemoCrossFade)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoRuleWipeCircle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoRuleWipeDiagonal)->Unit(benchmark::kMillisecond);
