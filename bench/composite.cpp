// Composing whole frames through the layer tree: the reference scene (1280x720, an opaque
// background, three alpha sprites of 450x650, a 1240x220 message window at opacity 200,
// 100 glyphs of 24x24) with the scalar reference and the vector path, against a plain
// copy of the same bytes (the memory floor); and transformed layers, static (blend only)
// and turning every frame (resampled every frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../tests/common/test_renderer.h"
#include "bench_scene.h"
#include "gfx/composite.h"

using namespace corvane;
using namespace corvane::bench;
using corvane::test::CTestRenderer;

namespace {

struct CScene {
    std::shared_ptr<CTestRenderer> renderer;
    CorvaneNodePtr root;
    // The rectangles and sources a plain copy would move.
    struct CBlit {
        std::shared_ptr<ISurface> image;
        int x, y;
    };
    std::vector<CBlit> blits;
    std::vector<std::shared_ptr<ILayer>> turning;

    std::shared_ptr<ILayer> add(const std::string& id, std::shared_ptr<ISurface> image, int x, int y, int alpha = 255) {
        blits.push_back({image, x, y});
        return add_image(*root, id, std::move(image), x, y, alpha);
    }
    void frame() { root->draw(CMatrix2D(), 255.0f); }
};

CScene reference_scene(PixelFormat target_format) {
    CScene s;
    s.renderer = std::make_shared<CTestRenderer>(1280, 720, target_format);
    s.root = std::make_shared<CCorvaneLayer>(s.renderer, nullptr);
    busy_scene(0, [&](const std::string& id, std::shared_ptr<ISurface> image, int x, int y, int alpha) {
        s.add(id, std::move(image), x, y, alpha);
    });
    s.root->commit_back();
    return s;
}

// The background and four large sprites: scaled up, scaled down, turned, mirrored.
CScene transformed_scene(bool turn_every_frame) {
    CScene s;
    s.renderer = std::make_shared<CTestRenderer>(1280, 720, PixelFormat::Alpha);
    s.root = std::make_shared<CCorvaneLayer>(s.renderer, nullptr);
    s.add("0", background(1280, 720), 0, 0);
    auto a = s.add("1", sprite(450, 650, 1), 40, 30);
    a->set_xscale(0x14000);
    a->set_yscale(0x10000 + 0x2000);
    auto b = s.add("2", sprite(450, 650, 2), 500, 100);
    b->set_xscale(0x9000);
    b->set_yscale(0x9000);
    auto c = s.add("3", sprite(450, 650, 3), 700, 40);
    c->set_anchorx(225);
    c->set_anchory(325);
    c->set_rotate(30);
    auto d = s.add("4", sprite(450, 650, 4), 850, 60);
    d->set_reversex(true);
    s.root->commit_back();
    if (turn_every_frame) s.turning = {c};
    return s;
}

void run(benchmark::State& state, CScene& scene, CompositeImpl impl) {
    set_best_composite_impl(impl);
    scene.frame();  // builds the cached pictures
    int angle = 30;
    for (auto _ : state) {
        for (auto& l : scene.turning) l->set_rotate(++angle);
        scene.frame();
        benchmark::ClobberMemory();
    }
    set_best_composite_impl(CompositeImpl::Best);
    state.SetLabel(composite_impl_name(impl));
}

void BM_ReferenceScene(benchmark::State& state) {
    CScene scene = reference_scene(static_cast<PixelFormat>(state.range(1)));
    run(state, scene, CompositeImpl(state.range(0)));
}

// The same bytes moved by memcpy: what no compositor can beat.
void BM_ReferenceSceneFloor(benchmark::State& state) {
    CScene scene = reference_scene(PixelFormat::Alpha);
    ISurface& screen = *scene.renderer->screen();
    for (auto _ : state) {
        for (const auto& b : scene.blits) {
            const int w = std::min(b.image->get_width(), 1280 - b.x);
            for (int y = 0; y < b.image->get_height() && b.y + y < 720; ++y)
                std::memcpy(screen.get_row(b.y + y) + 4 * b.x, b.image->get_row(y), size_t(w) * 4);
        }
        benchmark::ClobberMemory();
    }
}

void BM_TransformedScene(benchmark::State& state) {
    CScene scene = transformed_scene(state.range(1) != 0);
    run(state, scene, CompositeImpl(state.range(0)));
}

void impls(benchmark::internal::Benchmark* b, int second_lo, int second_hi) {
    for (int impl : {0, 1, 2}) {
        if (!composite_impl_available(CompositeImpl(impl))) continue;
        for (int s = second_lo; s <= second_hi; ++s) b->Args({impl, s});
    }
}

} // namespace

// Arguments: implementation (0 reference, 1 SSE2, 2 AVX2), target format.
BENCHMARK(BM_ReferenceScene)->Apply([](auto* b) { impls(b, 1, 2); })->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceSceneFloor)->Unit(benchmark::kMillisecond);
// Arguments: implementation, turning every frame (0 static, 1 resampled every frame).
BENCHMARK(BM_TransformedScene)->Apply([](auto* b) { impls(b, 0, 1); })->Unit(benchmark::kMillisecond);
