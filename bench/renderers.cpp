// The software and the GPU renderer side by side, on the demo's busiest scene
// (1280x720, see demo_scene.cpp) drawn 1:1 during a cross-fade, and on the same game
// shown full screen at 1920x1080 (scaled by 1.5) during a cross-fade. The GPU runs on
// whatever offscreen OpenGL the machine has (Mesa's software rasterizer without a GPU);
// each GPU frame waits for the GPU to finish, so the time is the frame's whole cost.
// Counters per frame: bytes uploaded to textures, bytes read back, draw calls.
#include <benchmark/benchmark.h>

#include <string>

#include "base/dynamic_variables.h"
#include "display/display.h"
#include "engine/corvane.h"
#include "gpu/gl_renderer.h"
#include "platform/clock.h"
#include "platform/gl_context.h"
#include "stage/picture_subsystems.h"
#include "stage/stage.h"
#include "demo_scene_script.h"

using namespace corvane;

namespace {

constexpr uint32_t kFrameMs = 16;


struct COffscreen : IGlProvider {
    std::unique_ptr<IGlContext> create_gl_context(std::string& error) override {
        return make_offscreen_gl_context(error);
    }
};

void run(benchmark::State& state, bool gpu, int client_width, int client_height) {
    bench::CDemoSceneFolder folder("renderers", bench::make_script("[trans type=1 time=800]"));
    if (!folder.ready()) {
        state.SkipWithError("the demo's pictures could not be drawn");
        return;
    }
    CDynamicVariables settings;
    settings.ini.width = 1280;
    settings.ini.height = 720;
    use_fixed_clock(1000);
    {
        COffscreen offscreen;
        CRendererOptions options;
        options.gl = &offscreen;
        options.request = gpu ? RendererRequest::Gpu : RendererRequest::Software;
        CCorvane engine(settings);
        CStage& stage = add_picture_subsystems(engine, nullptr, client_width, client_height, options);
        auto* gl = dynamic_cast<CGlRenderer*>(stage.display().renderer().get());
        if (gpu && !gl) {
            state.SkipWithError(("no GPU renderer: " + stage.renderer_report()).c_str());
        } else if (engine.boot()) {
            state.SkipWithError("boot failed");
        } else {
            uint64_t uploads = 0, readbacks = 0, draws = 0;
            auto frame = [&] {
                advance_fixed_clock(kFrameMs);
                engine.step(timer_now());
                engine.draw(false);
                if (gl) {
                    gl->finish();
                    uploads += gl->last_frame().upload_bytes;
                    readbacks += gl->last_frame().readback_bytes;
                    draws += gl->last_frame().draw_calls;
                }
            };
            for (int i = 0; i < 10; ++i) frame();  // decoding and the first capture
            uploads = readbacks = draws = 0;
            for (auto _ : state) frame();
            const double n = double(state.iterations());
            state.counters["upload_bytes"] = double(uploads) / n;
            state.counters["readback_bytes"] = double(readbacks) / n;
            state.counters["draw_calls"] = double(draws) / n;
        }
    }
}

void BM_SceneSoftware(benchmark::State& state) { run(state, false, 1280, 720); }
void BM_SceneGpu(benchmark::State& state) { run(state, true, 1280, 720); }
void BM_FullScreenCrossFadeSoftware(benchmark::State& state) { run(state, false, 1920, 1080); }
void BM_FullScreenCrossFadeGpu(benchmark::State& state) { run(state, true, 1920, 1080); }

} // namespace

BENCHMARK(BM_SceneSoftware)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneGpu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScreenCrossFadeSoftware)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScreenCrossFadeGpu)->Unit(benchmark::kMillisecond);
