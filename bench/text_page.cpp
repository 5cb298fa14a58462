// A page of 400 Japanese characters (24 pixels, shadow and outline) in a 1280x720 text
// layer through the standard font chain (the system's Japanese font): laid out and drawn
// with the glyphs cached, with every glyph new (a colour not used before), drawn again
// unchanged, and one frame of a reveal that shows one more character every frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "../tests/common/test_renderer.h"
#include "fonts/font_renderer.h"
#include "fs/file_factory.h"
#include "gfx/image_loader.h"
#include "text/text_layer.h"
#include "tween/tween_registry.h"

using namespace corvane;
using corvane::test::CTestRenderer;

namespace {

// 400 characters: hiragana with a comma or full stop now and then, in Shift_JIS.
std::string page_text() {
    std::string s;
    for (int i = 0; i < 400; ++i) {
        if (i % 23 == 22) s += "\x81\x42";       // 。
        else if (i % 11 == 10) s += "\x81\x41";  // 、
        else {
            s += char(0x82);
            s += char(0x9F + (i * 7) % 83);
        }
    }
    return s;
}

struct CPage {
    std::shared_ptr<CTestRenderer> renderer = std::make_shared<CTestRenderer>(1280, 720);
    std::shared_ptr<CTweenRegistry> tweens = std::make_shared<CTweenRegistry>();
    std::mt19937 random{1};
    std::shared_ptr<CFontRenderer> fonts;
    std::unique_ptr<CTextLayer> layer;
    CTextProperty property;
    const std::string text = page_text();

    CPage() {
        auto files = std::make_shared<CCorvanePackFileFactory>();
        fonts = std::make_shared<CFontRenderer>(make_standard_font_chain(files, make_standard_loaders(files)),
                                                renderer);
        layer = std::make_unique<CTextLayer>(fonts, renderer, *tweens, random);
        property.apply({{"left", "20"}, {"top", "20"}, {"width", "1240"}, {"height", "680"},
                        {"style", "outline_shadow"}});
        layer->set_property(property);
    }
    void lay_out() {
        layer->page_clear_now();
        if (layer->add_text(text) != 400) std::abort();
    }
    void draw() { layer->draw(CMatrix2D(), 255.0f); }
};

void BM_TextPageCached(benchmark::State& state) {
    CPage page;
    page.lay_out();
    page.draw();
    for (auto _ : state) {
        page.lay_out();
        page.draw();
    }
}
BENCHMARK(BM_TextPageCached)->Unit(benchmark::kMillisecond);

void BM_TextPageColdCache(benchmark::State& state) {
    // Every pass renders 400 glyphs that were never rendered (the cache is process-wide
    // and never emptied, so the passes are few).
    CPage page;
    uint32_t color = 0x010203;
    for (auto _ : state) {
        page.property.color = color++;
        page.layer->set_property(page.property);
        page.lay_out();
        page.draw();
    }
}
BENCHMARK(BM_TextPageColdCache)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_TextPageUnchanged(benchmark::State& state) {
    CPage page;
    page.lay_out();
    page.draw();
    for (auto _ : state) page.draw();
}
BENCHMARK(BM_TextPageUnchanged)->Unit(benchmark::kMicrosecond);

void BM_TextPageRevealFrame(benchmark::State& state) {
    CPage page;
    page.lay_out();
    CTextTween fade;
    fade.property = CTextTween::Alpha;
    fade.diff = -255;
    fade.time = 200;
    fade.delay = 16;
    uint32_t now = 1000;
    page.layer->start_effect({fade}, false);
    for (auto _ : state) {
        now += 16;
        page.tweens->advance(now);
        page.draw();
        if (page.layer->effects_complete()) page.layer->start_effect({fade}, false);
    }
}
BENCHMARK(BM_TextPageRevealFrame)->Unit(benchmark::kMicrosecond);

} // namespace
