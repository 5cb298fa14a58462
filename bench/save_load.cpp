// Saving and loading a large game: 500 layers, each with a position and an endless
// tween, 10,000 variables and a backlog holding its most pages. A save writes the whole
// game state to disk (synced, as every save is); a load reads it, replays every layer's
// records and rebuilds the message layers and the backlog.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "base/dynamic_variables.h"
#include "engine/corvane.h"
#include "engine/save_data.h"
#include "lua/lua_bridge.h"
#include "platform/clock.h"
#include "sound/sound_system.h"
#include "stage/picture_subsystems.h"
#include "vars/corvane_variables.h"

namespace fs = std::filesystem;
using namespace corvane;

namespace {

// The script's first loop makes this many 32x32 layers, forty to a row: layer 45 sits at left
// (45%40)*32 = 160, top (45/40)*32 = 32.
constexpr int kLayers = 500;
constexpr int kVariables = 10000;
constexpr int kPages = 110;  // more than the backlog keeps

// Builds the boot script in order: layers with their tweens, then variables, then backlog pages,
// then the current page; its last tags store the backlog size in `pages` and the layer info in
// `li` for counters(), and [stop] ends the run that the CBigGame constructor waits for.
std::string make_script() {
    std::string s;
    s += "[fontdefault face=font.ttf size=24 left=0 top=0 width=1200 height=200]\n[fontinit]\n";
    s += "[var name=i data=0]\n[loop estimate=$i<" + std::to_string(kLayers) + "]\n";
    s += "[lyc id=$'l.'+i width=32 height=32 color=ff4000]\n";
    s += "[lyprop id=$'l.'+i left=$(i%40)*32 top=$(i/40)*32 alpha=200]\n";
    // The delay i%700 spreads the tweens' starts, so layer 701 starts 1 ms in, like layer 1.
    s += "[lytween id=$'l.'+i param=alpha from=255 to=40 time=700 yoyo=-1 delay=$i%700]\n";
    s += "[var name=i data=$i+1]\n[/loop]\n";
    s += "[var name=i data=0]\n[loop estimate=$i<" + std::to_string(kVariables) + "]\n";
    // Each variable holds text, so v.42 is "value number 42".
    s += "[var name=$'v.'+i data=$'value number '+i]\n[var name=i data=$i+1]\n[/loop]\n";
    s += "[var name=i data=0]\n[loop estimate=$i<" + std::to_string(kPages) + "]\n";
    s += "[print data=$'Page '+i+': the crows cross the evening sky, one after another.']\n";
    s += "[rt]\n[print data=\"A second line, so that each page holds more than one tag.\"]\n[rp]\n";
    s += "[var name=i data=$i+1]\n[/loop]\n";
    s += "[print data=\"The current page.\"]\n";
    s += "[var name=pages system=get_backlog_size]\n[var name=li system=get_layer_info]\n[stop]\n";
    return s;
}

// A game of its own in a temporary folder that is the current folder while it lives; the
// constructor plays the script up to its [stop], and `failed` tells the benchmarks whether it got
// there.
struct CBigGame {
    fs::path dir;
    fs::path old;
    CDynamicVariables settings;
    std::unique_ptr<CCorvane> engine;
    bool failed = false;

    CBigGame() {
        dir = fs::temp_directory_path() / ("corvane-bench-save-" + std::to_string(getpid()));
        fs::create_directories(dir / "save");
        // The script's [fontdefault] names font.ttf, which is looked up in the game folder.
        fs::copy_file(fs::path(CORVANE_SOURCE_DIR) / "games/demo/font/VL-Gothic-Regular.ttf", dir / "font.ttf",
                      fs::copy_options::overwrite_existing);
        std::ofstream(dir / "main.iet") << make_script();
        old = fs::current_path();
        fs::current_path(dir);
        settings.ini.width = 1280;
        settings.ini.height = 720;
        settings.ini.boot = "main.iet";
        // A tag that fails while the game is built is reported on the console.
        settings.ini.debug_mode = 1;
        settings.ini.debug_level = 1;
        settings.game_data_path = dir.string();
        settings.save_data_path = (dir / "save").string();
        use_fixed_clock(1000);
        engine = std::make_unique<CCorvane>(settings);
        add_picture_subsystems(*engine, nullptr, 1280, 720);
        add_sound_subsystem(*engine, nullptr);
        add_lua_subsystem(*engine);
        // A nonzero boot result counts as failure, and then no steps are run.
        failed = engine->boot();
        // At most 2000 steps of 16 ms on the fixed clock (32 s of game time), ending early once
        // the script reaches its stop.
        for (int i = 0; i < 2000 && !failed && engine->status() != CCorvane::STATUS_STOP; ++i) {
            advance_fixed_clock(16);
            engine->step(timer_now());
        }
        // Still not stopped: the status and the caret's file and index are printed so that the
        // waiting tag can be found.
        if (!failed && engine->status() != CCorvane::STATUS_STOP) {
            std::fprintf(stderr, "the game waits in status %d at %s:%d\n", int(engine->status()), engine->caret().file.c_str(),
                         int(engine->caret().index));
            failed = true;
        }
    }
    ~CBigGame() {
        // The engine goes first, while its folder still exists and is still current.
        engine.reset();
        fs::current_path(old);
        fs::remove_all(dir);
    }
    CSaveData& saves() { return engine->save_data(); }
};

// Read after the timed loop: the size of the save file, and the values that the script's last tags
// stored in `li.size` and `pages`.
void counters(benchmark::State& state, CBigGame& g) {
    state.counters["file_bytes"] = double(fs::file_size(g.dir / "save" / "big.dat"));
    state.counters["layers"] = double(g.engine->variables().get_int("li.size"));
    state.counters["backlog_pages"] = double(g.engine->variables().get_int("pages"));
}

void BM_SaveGame(benchmark::State& state) {
    CBigGame g;
    if (g.failed) return state.SkipWithError("the game did not reach its stop");
    for (auto _ : state)
        if (g.saves().save_game("big.dat", true)) return state.SkipWithError("the save failed");
    counters(state, g);
}
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMillisecond);

void BM_LoadGame(benchmark::State& state) {
    CBigGame g;
    if (g.failed) return state.SkipWithError("the game did not reach its stop");
    // One save before timing, so that every timed load reads the same existing file.
    if (g.saves().save_game("big.dat", true)) return state.SkipWithError("the save failed");
    for (auto _ : state)
        if (g.saves().load("big.dat")) return state.SkipWithError("the load failed");
    counters(state, g);
}
BENCHMARK(BM_LoadGame)->Unit(benchmark::kMillisecond);

// The same without the disk: the record alone, written and read back.
void BM_GameStateBody(benchmark::State& state) {
    CBigGame g;
    if (g.failed) return state.SkipWithError("the game did not reach its stop");
    for (auto _ : state) benchmark::DoNotOptimize(g.saves().game_state_body(true));
}
BENCHMARK(BM_GameStateBody)->Unit(benchmark::kMillisecond);

void BM_RestoreBody(benchmark::State& state) {
    CBigGame g;
    if (g.failed) return state.SkipWithError("the game did not reach its stop");
    // The record is built once, and each iteration restores it from offset 0 over its whole size.
    const CMemoryPtr body = g.saves().game_state_body(true);
    for (auto _ : state) g.saves().read_body(kSaveTypeGame, body, 0, body->size());
}
BENCHMARK(BM_RestoreBody)->Unit(benchmark::kMillisecond);

} // namespace
