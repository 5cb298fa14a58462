// Composing whole frames through the layer tree: the reference scene (1280x720, an opaque
// background, three alpha sprites of 450x650, a 1240x220 message window at opacity 200,
// 100 glyphs of 24x24) with the scalar reference and the vector path, against a plain
// copy of the same bytes (the memory floor); and transformed layers, static (blend only)
// and turning every frame (resampled every frame).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/corvane_layer.h"
#include "display/layer.h"
#include "gfx/composite.h"
#include "gfx/renderer.h"
#include "gfx/surface.h"

using namespace corvane;

namespace {

class CBenchRenderer : public IGraphicsRenderer, public std::enable_shared_from_this<CBenchRenderer> {
public:
    CBenchRenderer(int w, int h, int format) : m_screen(make_surface(w, h, format)) {}
    bool initialize(IPresenter*, int, int) override { return false; }
    void begin_scene() override {}
    void end_scene() override {}
    void clear() override { m_screen->clear(); }
    int get_width() const override { return m_screen->get_width(); }
    int get_height() const override { return m_screen->get_height(); }
    std::shared_ptr<ISurface> get_target() override { return m_target ? m_target : m_screen; }
    void set_target(std::shared_ptr<ISurface> s) override { m_target = std::move(s); }
    bool capture(ISurface&) override { return true; }
    int get_composition_mode() const override { return m_mode; }
    void set_composition_mode(int mode) override { m_mode = mode; }
    std::shared_ptr<ILayer> create_layer() override { return std::make_shared<CLayer>(shared_from_this()); }
    std::shared_ptr<ISurface> create_surface() override { return std::make_shared<CSurface>(); }
    const std::shared_ptr<CSurface>& screen() const { return m_screen; }

private:
    std::shared_ptr<CSurface> m_screen;
    std::shared_ptr<ISurface> m_target;
    int m_mode = kCompositionNormal;
};

void put(ISurface& s, int x, int y, int b, int g, int r, int a) {
    uint8_t* p = s.get_row(y) + 4 * x;
    p[0] = uint8_t(b);
    p[1] = uint8_t(g);
    p[2] = uint8_t(r);
    p[3] = uint8_t(a);
}

std::shared_ptr<ISurface> background(int w, int h) {
    auto s = make_surface(w, h, kFormatOpaque);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) put(*s, x, y, x & 255, y & 255, (x ^ y) & 255, 255);
    return s;
}

// An ellipse: opaque inside, an 8-pixel soft edge, transparent around it (like a
// character sprite's bounding box).
std::shared_ptr<ISurface> sprite(int w, int h, int seed) {
    auto s = make_surface(w, h, kFormatAlpha);
    const double cx = w / 2.0, cy = h / 2.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5 - cx) / cx, dy = (y + 0.5 - cy) / cy;
            const double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * std::min(cx, cy) / 8.0;
            const int a = edge <= 0 ? 0 : edge >= 1 ? 255 : int(edge * 255);
            put(*s, x, y, (x * 3 + seed) & 255, (y + seed * 7) & 255, (x + y) & 255, a);
        }
    return s;
}

std::shared_ptr<ISurface> panel(int w, int h) {
    auto s = make_surface(w, h, kFormatAlpha);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) put(*s, x, y, 40, 30, 20 + (y & 63), 180);
    return s;
}

// A glyph-like coverage pattern: mostly transparent, strokes opaque, grey edges.
std::shared_ptr<ISurface> glyph(int n, int seed) {
    auto s = make_surface(n, n, kFormatAlpha);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int v = ((x * 5 + y * 3 + seed) % 17);
            const int a = v < 9 ? 0 : v < 11 ? 128 : 255;
            put(*s, x, y, 255, 255, 255, a);
        }
    return s;
}

struct CScene {
    std::shared_ptr<CBenchRenderer> renderer;
    CorvaneNodePtr root;
    // The rectangles and sources a plain copy would move.
    struct CBlit {
        std::shared_ptr<ISurface> image;
        int x, y;
    };
    std::vector<CBlit> blits;
    std::vector<std::shared_ptr<ILayer>> turning;

    std::shared_ptr<ILayer> add(const std::string& id, std::shared_ptr<ISurface> image, int x, int y, int alpha = 255) {
        auto layer = renderer->create_layer();
        layer->set_image(image);
        layer->set_left(x);
        layer->set_top(y);
        layer->set_alpha(alpha);
        root->set_child(id, std::make_shared<CCorvaneLayer>(renderer, nullptr, layer));
        blits.push_back({image, x, y});
        return layer;
    }
    void frame() { root->draw(CMatrix2D(), 255.0f); }
};

CScene reference_scene(int target_format) {
    CScene s;
    s.renderer = std::make_shared<CBenchRenderer>(1280, 720, target_format);
    s.root = std::make_shared<CCorvaneLayer>(s.renderer, nullptr);
    s.add("0", background(1280, 720), 0, 0);
    for (int i = 0; i < 3; ++i) s.add(std::to_string(10 + i), sprite(450, 650, i), 20 + 400 * i, 40);
    s.add("20", panel(1240, 220), 20, 490, 200);
    for (int i = 0; i < 100; ++i)
        s.add("30." + std::to_string(i), glyph(24, i), 40 + (i % 40) * 28, 510 + (i / 40) * 30);
    s.root->commit_back();
    return s;
}

// The background and four large sprites: scaled up, scaled down, turned, mirrored.
CScene transformed_scene(bool turn_every_frame) {
    CScene s;
    s.renderer = std::make_shared<CBenchRenderer>(1280, 720, kFormatAlpha);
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
    CScene scene = reference_scene(int(state.range(1)));
    run(state, scene, CompositeImpl(state.range(0)));
}

// The same bytes moved by memcpy: what no compositor can beat.
void BM_ReferenceSceneFloor(benchmark::State& state) {
    CScene scene = reference_scene(kFormatAlpha);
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
