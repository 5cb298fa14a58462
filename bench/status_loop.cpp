// Blocks executed per second by the engine's status loop: a frame runs a long run of
// control-flow blocks, then a zero-length wait hands the frame back.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "base/dynamic_variables.h"
#include "base/settings.h"
#include "engine/corvane.h"
#include "platform/clock.h"

namespace fs = std::filesystem;
using namespace corvane;

namespace {

constexpr int kRepeats = 250;

// Each repeat of the body runs `blocks_per_repeat` blocks.
std::string make_script(const std::string& body) {
    std::string s = "*top\n";
    for (int i = 0; i < kRepeats; ++i) s += body;
    s += "[wait time=0]\n[jump label=top]\n*sub\n[return]\n";
    return s;
}

void run(benchmark::State& state, const std::string& body, int blocks_per_repeat) {
    fs::path dir = fs::temp_directory_path() / ("corvane-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "main.iet") << make_script(body);
    fs::path old = fs::current_path();
    fs::current_path(dir);
    use_fixed_clock(1000);
    {
        CCorvane engine;
        if (engine.boot()) state.SkipWithError("boot failed");
        engine.update(timer_now()); // first frame loads and warms up
        for (auto _ : state) {
            advance_fixed_clock(1);
            engine.update(timer_now());
        }
        // the blocks of the body, plus the wait and the jump
        state.SetItemsProcessed(state.iterations() * (int64_t(kRepeats) * blocks_per_repeat + 2));
    }
    fs::current_path(old);
    fs::remove_all(dir);
}

void BM_ControlFlow(benchmark::State& state) {
    // if (false) -> elseif (true) -> hidden goto past the else part; a call and a return
    run(state, "[if estimate=0]\n[elseif estimate=1]\n[else]\n[/if]\n[call label=sub]\n", 5);
}
BENCHMARK(BM_ControlFlow);

void BM_ExpressionParameters(benchmark::State& state) {
    run(state,
        "[if estimate=$x*2+y<100&&z!=1]\n[/if]\n"
        "[if estimate=\"$(a+1)*(b+2)-c/3>=0\"]\n[/if]\n",
        2);
}
BENCHMARK(BM_ExpressionParameters);

} // namespace
