// Glyph rendering at 24 pixels in a Japanese system font (VL Gothic, through fontconfig
// and FreeType) with shadow and outline: cold (every call a new cache key: the font
// rasterises, the glyph is composed and packed into an atlas), warm (every call a cache
// hit), and the composition alone over one rasterised glyph.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../tests/common/test_renderer.h"
#include "fonts/font_renderer.h"
#include "fonts/glyph_compose.h"
#include "fonts/system_font.h"

using namespace corvane;

namespace {

constexpr int kSize = 24;
// Hiragana and common kanji (UTF-16), cycled through.
const std::vector<uint16_t> kText = {0x3042, 0x3044, 0x3046, 0x3048, 0x304A, 0x304B, 0x304D, 0x304F, 0x3051,
                                     0x3053, 0x65E5, 0x672C, 0x8A9E, 0x6F22, 0x5B57, 0x6587, 0x7AE0, 0x4EBA};

struct CRig {
    std::shared_ptr<CSystemFont> font = std::make_shared<CSystemFont>();
    std::shared_ptr<test::CTestRenderer> gfx = std::make_shared<test::CTestRenderer>(1, 1);
    CFontRenderer renderer{{font}, gfx};
    bool ok = false;

    CRig() {
        renderer.set_code_mode(CodeMode::Utf8);
        ok = !renderer.set_font("VL Gothic", kShiftJisCharset, kSize, false, false, false, false);
        renderer.set_shadow(true);
        renderer.set_outline(true);
    }
};

void BM_RenderGlyphCold(benchmark::State& state) {
    CRig rig;
    if (!rig.ok) {
        state.SkipWithError("no system font");
        return;
    }
    // A colour of its own per call: a new key, so the whole path runs each time.
    uint32_t colour = 0x10000000;
    size_t i = 0;
    for (auto _ : state) {
        auto g = rig.renderer.render_glyph(kText[i++ % kText.size()], colour++, 0x202020, 0xFFFFFF);
        benchmark::DoNotOptimize(g.surface.get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
// Bounded: every call keeps its glyph in the process-wide cache.
BENCHMARK(BM_RenderGlyphCold)->Iterations(4000)->Unit(benchmark::kMicrosecond);

void BM_RenderGlyphWarm(benchmark::State& state) {
    CRig rig;
    if (!rig.ok) {
        state.SkipWithError("no system font");
        return;
    }
    for (uint16_t c : kText) benchmark::DoNotOptimize(rig.renderer.render_glyph(c, 0xFFFFFF, 0x202020, 0).surface.get());
    size_t i = 0;
    for (auto _ : state) {
        auto g = rig.renderer.render_glyph(kText[i++ % kText.size()], 0xFFFFFF, 0x202020, 0);
        benchmark::DoNotOptimize(g.surface.get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_RenderGlyphWarm);

void BM_ComposeShadowOutline(benchmark::State& state) {
    CSystemFont font;
    font.set_code_mode(CodeMode::Utf8);
    CGlyphBitmap g;
    if (font.open("VL Gothic", kShiftJisCharset, kSize, false, false) || font.get_glyph(0x8A9E, g)) {
        state.SkipWithError("no system font");
        return;
    }
    CGlyphStyle s;
    s.shadow = s.outline = true;
    s.color = 0xFFFFFF;
    s.shadow_color = 0x202020;
    s.outline_color = 0x4060A0;
    const int w = glyph_box_width(g, s), h = glyph_box_height(g, s);
    std::vector<uint8_t> box(size_t(w) * size_t(h) * 4), scratch;
    std::vector<uint8_t*> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) rows[size_t(y)] = box.data() + size_t(y) * size_t(w) * 4;
    for (auto _ : state) {
        compose_glyph(g, s, true, rows.data(), w, h, scratch);
        benchmark::DoNotOptimize(box.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ComposeShadowOutline);

} // namespace
