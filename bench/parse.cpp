// Parse speed and memory of the text script parser on a generated ~1 MB Shift_JIS script
// shaped like a visual novel: scenes with labels, comments, scenery and character tags
// with quoted values, dialogue lines with click waits, conditions, loops, line tags.
//
// Memory is counted by replacing the global allocator: the heap bytes (usable sizes)
// that the parsed result holds, and the peak while parsing, per source byte. The timed
// loop measures parsing only; freeing the result is left out, as the engine keeps
// parsed scripts until a reload.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <random>
#include <string>

#include "base/ini.h"
#include "script/script_parser.h"

namespace {

// Counting only while measuring, so that the timed parses run on the plain allocator.
bool g_counting = false;
size_t g_live = 0;
size_t g_peak = 0;
size_t g_live_count = 0;

void* counted_alloc(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    if (g_counting) {
        g_live += malloc_usable_size(p);
        ++g_live_count;
        if (g_live > g_peak) g_peak = g_live;
    }
    return p;
}

void counted_free(void* p) {
    if (!p) return;
    if (g_counting) {
        g_live -= malloc_usable_size(p);
        --g_live_count;
    }
    std::free(p);
}

} // namespace

void* operator new(size_t n) { return counted_alloc(n); }
void* operator new[](size_t n) { return counted_alloc(n); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, size_t) noexcept { counted_free(p); }
void operator delete[](void* p, size_t) noexcept { counted_free(p); }

namespace {

using corvane::CIni;
using corvane::CodePage;
using corvane::CParsedScript;
using corvane::CScriptParser;

// Two-byte Shift_JIS characters, some with trail bytes that look like syntax
// (0x5C '\', 0x5B '[', 0x5D ']', 0x40 '@').
const char* const kKana[] = {
    "\x82\xA0", "\x82\xA2", "\x82\xA4", "\x82\xA6", "\x82\xA8", "\x82\xA9", "\x82\xAB", "\x82\xAD",
    "\x82\xAF", "\x82\xB1", "\x82\xB3", "\x82\xB5", "\x82\xB7", "\x82\xB9", "\x82\xBB", "\x82\xBD",
    "\x82\xBF", "\x82\xC2", "\x82\xC4", "\x82\xC6", "\x82\xC8", "\x82\xC9", "\x82\xCA", "\x82\xCB",
    "\x82\xCC", "\x82\xCD", "\x82\xE0", "\x82\xE6", "\x82\xE7", "\x82\xE8", "\x82\xE9", "\x82\xF0",
    "\x82\xF1", "\x83\x41", "\x83\x43", "\x83\x4A", "\x83\x5C", "\x83\x5B", "\x83\x5D", "\x95\x5C",
    "\x8E\x84", "\x8D\xA1", "\x93\xFA", "\x96\xBE", "\x8C\xA9", "\x8Ds", "\x90\x6C", "\x8E\x9E",
};
const char kComma[] = "\x81\x41";  // 、
const char kPeriod[] = "\x81\x42"; // 。
const char kOpenQ[] = "\x81\x75";  // 「
const char kCloseQ[] = "\x81\x76"; // 」
const char kSpace[] = "\x81\x40";  // ideographic space, trail byte '@'

std::string make_script(size_t target) {
    std::mt19937 rng(12345);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto sentence = [&](int chars) {
        std::string s;
        for (int i = 0; i < chars; ++i) {
            s += kKana[pick(sizeof kKana / sizeof *kKana)];
            if (i % 11 == 10) s += kComma;
        }
        return s + kPeriod;
    };
    const char* names[] = {"\x97\x49", "\x8D\x67", "\x89\xC4\x8A\x43", "\x90\x5E\x88\xEA"};
    const char* bgs[] = {"room_day", "room_evening", "school_gate", "street_night", "station"};
    const char* faces[] = {"smile", "angry", "sad", "normal", "surprised"};

    std::string s = "; generated scenario\n[&autoinsert target=lineend command=\"[r]\"]\n";
    char buf[256];
    for (int scene = 1; s.size() < target; ++scene) {
        std::snprintf(buf, sizeof buf, "\n*scene%04d\n; ---- scene %d ----\n", scene, scene);
        s += buf;
        std::snprintf(buf, sizeof buf, "[bg file=\"bg/%s.png\" time=500 method=crossfade]\n", bgs[pick(5)]);
        s += buf;
        std::snprintf(buf, sizeof buf, "[bgm file=\"bgm/track%02d.ogg\" loop=1 volume=800]\n", pick(20));
        s += buf;
        for (int beat = 0; beat < 12; ++beat) {
            int what = pick(20);
            if (what < 3) {
                std::snprintf(buf, sizeof buf,
                              "[chara id=%d file=\"ch/heroine_%s.png\" pos=center left=%d top=40 layer=\"fg.%d\"]\n",
                              pick(4), faces[pick(5)], 100 + pick(500), pick(3));
                s += buf;
            } else if (what < 4) {
                std::snprintf(buf, sizeof buf, "[if exp=\"f.flag_%03d == 1\"]\n", pick(200));
                s += buf;
                s += kSpace + sentence(18) + "@\n";
                std::snprintf(buf, sizeof buf, "[elseif exp=\"f.count > %d\"]\n", pick(9));
                s += buf;
                s += sentence(22) + "@\n[else]\n" + sentence(15) + "\n[/if]\n";
            } else if (what < 5) {
                s += "[loop]\n[se file=\"se/step.ogg\"][wait time=120]\n[if exp=\"t.i++ > 3\"][break][/if]\n[/loop]\n";
            } else if (what < 6) {
                s += "/* staging note: ";
                s += sentence(8);
                s += " */\n";
            } else if (what < 7) {
                std::snprintf(buf, sizeof buf, "wait %d\n", 100 * (1 + pick(9)));
                s += buf;
            } else {
                s += "\x81\x79";
                s += names[pick(4)];
                s += "\x81\x7A\n";
                s += kOpenQ + sentence(10 + pick(30)) + kCloseQ + "@\n";
                if (pick(3) == 0) s += sentence(12 + pick(20)) + "[l]" + sentence(8) + "@[p]\n";
            }
        }
        s += "[cm]\n";
    }
    return s;
}

const std::string& script() {
    static const std::string s = make_script(1 << 20);
    return s;
}

std::optional<CIni> tag_definitions() {
    CIni ini;
    ini.parse("[wait]\n0=time\n", CodePage::ShiftJis);
    return ini;
}

void BM_ParseScript(benchmark::State& state) {
    const std::string& text = script();
    size_t blocks = 0;
    for (auto _ : state) {
        CParsedScript out;
        {
            CScriptParser parser(CodePage::ShiftJis, tag_definitions());
            parser.parse(text, out);
        }
        blocks = out.blocks.size();
        benchmark::DoNotOptimize(out.blocks.data());
        // Freeing the result is not parsing: the engine keeps scripts until a reload.
        state.PauseTiming();
        out = CParsedScript();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));

    // One more parse with the allocator counts read around it.
    CParsedScript out;
    size_t errors;
    g_live = g_peak = g_live_count = 0;
    g_counting = true;
    {
        CScriptParser parser(CodePage::ShiftJis, tag_definitions());
        parser.parse(text, out);
        errors = parser.errors().size();
    }
    g_counting = false;
    // Blocks freed while counting were allocated while counting, so g_live is exact.
    double held = static_cast<double>(g_live);
    double peak = static_cast<double>(g_peak);
    state.counters["source_bytes"] = static_cast<double>(text.size());
    state.counters["blocks"] = static_cast<double>(blocks);
    state.counters["labels"] = static_cast<double>(out.labels.size());
    state.counters["errors"] = static_cast<double>(errors);
    state.counters["held_bytes_per_source_byte"] = held / static_cast<double>(text.size());
    state.counters["peak_bytes_per_source_byte"] = peak / static_cast<double>(text.size());
    // glibc adds an 8-byte header to every allocation on top of its usable size.
    state.counters["held_with_headers_per_source_byte"] =
        (held + 8.0 * static_cast<double>(g_live_count)) / static_cast<double>(text.size());
}
BENCHMARK(BM_ParseScript)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
