// One 1280x720 frame of a busy scene (an opaque background, three alpha sprites of
// 450x650, a 1240x220 window at opacity 200, 100 glyphs of 24x24) while a cross-fade or a
// rule wipe (vague 32) shows a new page, as the stage draws it, at 60 frames per second
// of a 1 s transition (the back page is captured at the start of each transition, the
// wipe's mask is computed every frame). Also the screenshot scaler.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/dynamic_variables.h"
#include "base/settings.h"
#include "bench_scene.h"
#include "tween/tween_registry.h"
#include "gfx/picture_scale.h"
#include "gfx/png.h"
#include "gfx/renderer.h"
#include "../tests/common/stage_fixture.h"
#include "stage/stage.h"
#include "gfx/surface.h"

using namespace corvane;
using namespace corvane::bench;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// The busy scene on the back page; `seed` makes each page's background different.
void busy_page(CStage& stage, int seed) {
    busy_scene(seed, [&](const std::string& id, std::shared_ptr<ISurface> image, int x, int y, int alpha) {
        add_image(*stage.display().root(), id, std::move(image), x, y, alpha);
    });
}

// A game folder in a temporary directory with a 1280x720 rule picture (diagonal ramp).
struct CBenchFolder {
    std::filesystem::path old, dir;
    CBenchFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        old = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        std::vector<uint8_t> grey(size_t(kWidth) * kHeight), bytes;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) grey[size_t(y) * kWidth + size_t(x)] = uint8_t((x + y) * 255 / (kWidth + kHeight));
        if (encode_png(kWidth, kHeight, PixelFormat::Grey, [&](int y) { return grey.data() + size_t(y) * kWidth; },
                       -1, CPng::TextMap(), bytes) ||
            write_file_atomically((dir / "rule.png").string(), bytes))
            std::abort();
    }
    ~CBenchFolder() {
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
};

void run_transition(benchmark::State& state, bool rule) {
    CBenchFolder folder;
    CDynamicVariables settings_;
    settings_.ini.width = kWidth;
    settings_.ini.height = kHeight;
    test::CTestStage fixture(settings_, nullptr, kWidth, kHeight);
    CStage& stage = fixture.stage;
    CTweenRegistry& tweens = fixture.tweens;
    busy_page(stage, 0);
    stage.flip();
    stage.draw(false);
    stage.draw(false);
    int page = 1;
    auto start = [&] {
        busy_page(stage, page++);
        const bool failed = rule ? stage.start_rule_wipe("rule", 1000, 32, nullptr) != RuleWipeResult::Started
                                 : stage.start_crossfade(1000, nullptr);
        if (failed) state.SkipWithError("the transition did not start");
    };
    start();
    uint32_t now = 1000;
    int64_t transitions = 0;
    for (auto _ : state) {
        tweens.advance(now += 16);
        for (auto& handler : tweens.take_handlers()) handler();
        if (stage.transition_state() == kTransitionNone) {
            state.PauseTiming();
            start();
            ++transitions;
            state.ResumeTiming();
        }
        stage.draw(false);
    }
    state.counters["transitions"] = double(transitions);
    tweens.clear();
}

void BM_CrossFadeFrame(benchmark::State& state) { run_transition(state, false); }

// The window benchmark's scene (bench/scene_window.sh): an opaque background and a
// half-transparent message window with one line of 35 glyphs; each cross-fade changes
// only the background.
void scene_page(CStage& stage, int seed) {
    CCorvaneLayer& root = *stage.display().root();
    add_image(root, "0", background(kWidth, kHeight, seed), 0, 0, 255);
    add_image(root, "90", panel(1200, 200), 40, 514, 255);
    for (int i = 0; i < 35; ++i) add_image(root, "91." + std::to_string(i), glyph(24, i), 80 + i * 30, 530, 255);
}

void BM_SceneCrossFadeFrame(benchmark::State& state) {
    CDynamicVariables settings_;
    settings_.ini.width = kWidth;
    settings_.ini.height = kHeight;
    test::CTestStage fixture(settings_, nullptr, kWidth, kHeight);
    CStage& stage = fixture.stage;
    CTweenRegistry& tweens = fixture.tweens;
    scene_page(stage, 0);
    stage.flip();
    stage.draw(false);
    int page = 1;
    auto start = [&] {
        add_image(*stage.display().root(), "0", background(kWidth, kHeight, page++ & 1), 0, 0, 255);
        if (stage.start_crossfade(2000, nullptr)) state.SkipWithError("the transition did not start");
    };
    start();
    uint32_t now = 1000;
    for (auto _ : state) {
        tweens.advance(now += 16);
        for (auto& handler : tweens.take_handlers()) handler();
        if (stage.transition_state() == kTransitionNone) {
            state.PauseTiming();
            start();
            state.ResumeTiming();
        }
        stage.draw(false);
    }
    tweens.clear();
}

// What a cross-fade frame cannot go below: two pages read and one frame written, as a
// plain copy of as many bytes (1.5 frames copied).
void BM_FadeCopyFloor(benchmark::State& state) {
    const size_t frame = size_t(kWidth) * kHeight * 4;
    std::vector<uint8_t> from(frame * 3 / 2, 1), to(frame * 3 / 2, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
void BM_RuleWipeFrame(benchmark::State& state) { run_transition(state, true); }

// A screenshot of the whole screen scaled for a save thumbnail, or to half size.
void BM_ScreenshotScale(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    auto shot = background(kWidth, kHeight, 3);
    std::vector<const uint8_t*> rows;
    for (int y = 0; y < kHeight; ++y) rows.push_back(shot->get_row(y));
    CSurface out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scale_screenshot(CPixelView{rows.data(), kWidth, kHeight}, w, h, out));
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_CrossFadeFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneCrossFadeFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FadeCopyFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RuleWipeFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenshotScale)->Args({160, 120})->Args({640, 360})->Args({1000, 600})->Unit(benchmark::kMillisecond);
