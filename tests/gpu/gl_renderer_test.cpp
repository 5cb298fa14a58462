// The GPU renderer against the software renderer, which is its reference: the same draws
// into the same targets give the same pixels. Runs on whatever offscreen OpenGL the
// machine has (Mesa's software rasterizer in CI) and is skipped without one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "gfx/software_renderer.h"
#include "gpu/gl_renderer.h"
#include "gpu/gl_shaders.h"
#include "gpu/renderer_choice.h"
#include "platform/gl_context.h"
#include "platform/presenter.h"

namespace corvane {
namespace {

std::shared_ptr<CGlRenderer> make_gpu(int w, int h, IPresenter* presenter = nullptr) {
    std::string error;
    auto context = make_offscreen_gl_context(error);
    if (!context) return nullptr;
    auto r = std::make_shared<CGlRenderer>(std::move(context));
    if (r->initialize(presenter, w, h)) {
        ADD_FAILURE() << r->error();
        return nullptr;
    }
    return r;
}

#define NEED_GPU(r)                                                      \
    if (!(r)) GTEST_SKIP() << "no offscreen OpenGL 3.3 context here"

// A picture of pseudo-random pixels; alpha pictures get every alpha from 0 to 255.
void fill_random(ISurface& s, std::mt19937& rng) {
    CSurfaceLock lock(s);
    for (int y = 0; y < s.get_height(); ++y) {
        uint8_t* row = s.get_row(y);
        for (int x = 0; x < s.get_width() * s.get_bytes_per_pixel(); ++x) row[x] = uint8_t(rng());
        if (s.get_format() == PixelFormat::Opaque)
            for (int x = 0; x < s.get_width(); ++x) row[x * 4 + 3] = 255;
    }
    s.update();
}

// Sets renderer's target to a copy of `start` made by the renderer.
std::shared_ptr<ISurface> target_like(IGraphicsRenderer& r, ISurface& start) {
    auto t = r.create_surface();
    EXPECT_FALSE(t->create(start.get_width(), start.get_height(), start.get_format(), 1));
    CSurfaceLock a(start), b(*t);
    for (int y = 0; y < start.get_height(); ++y)
        std::memcpy(t->get_row(y), start.get_row(y), size_t(start.get_pitch()));
    t->update();
    r.set_target(t);
    return t;
}

// Largest difference of any byte, and how many bytes differ at all.
std::pair<int, int> compare(ISurface& a, ISurface& b) {
    int worst = 0, count = 0;
    CSurfaceLock la(a), lb(b);
    for (int y = 0; y < a.get_height(); ++y) {
        const uint8_t* p = a.get_row(y);
        const uint8_t* q = b.get_row(y);
        for (int x = 0; x < a.get_pitch(); ++x) {
            const int d = std::abs(int(p[x]) - int(q[x]));
            worst = std::max(worst, d);
            count += d != 0;
        }
    }
    return {worst, count};
}

TEST(GlRenderer, DrawsWhatTheSoftwareRendererDraws) {
    auto gpu = make_gpu(64, 48);
    NEED_GPU(gpu);
    CSoftwareRenderer soft;
    ASSERT_FALSE(soft.initialize(nullptr, 64, 48));
    std::mt19937 rng(17);

    struct Transform {
        const char* name;
        CMatrix2D m;
    };
    const Transform transforms[] = {
        {"none", CMatrix2D()},
        {"moved", CMatrix2D(1, 0, 7, 0, 1, -3)},
        {"moved by a fraction", CMatrix2D(1, 0, 5.5f, 0, 1, 2.25f)},
        {"scaled", CMatrix2D(1.75f, 0, 3, 0, 1.5f, 1)},
        {"shrunk", CMatrix2D(0.4f, 0, 10, 0, 0.6f, 4)},
        {"mirrored", CMatrix2D(-1, 0, 40, 0, 1, 0)},
        {"turned", CMatrix2D(std::cos(0.5f), -std::sin(0.5f), 20, std::sin(0.5f), std::cos(0.5f), -5)},
        {"half off the target", CMatrix2D(2, 0, 40, 0, 2, 30)},
    };
    const PixelFormat formats[] = {PixelFormat::Opaque, PixelFormat::Alpha};
    const LayerMode modes[] = {LayerMode::Normal, LayerMode::Add, LayerMode::Multiply, LayerMode::ColorKey,
                               LayerMode::Screen};
    const float opacities[] = {255.0f, 200.4f, 0.3f};

    int cases = 0;
    for (PixelFormat target_format : formats)
        for (PixelFormat image_format : formats)
            for (const auto& t : transforms)
                for (bool masked : {false, true})
                    for (LayerMode mode : modes)
                        for (float opacity : opacities) {
                            SCOPED_TRACE(testing::Message()
                                         << "target " << int(target_format) << " image " << int(image_format) << " "
                                         << t.name << (masked ? " masked" : "") << " mode " << int(mode)
                                         << " opacity " << opacity);
                            CSurface start;
                            ASSERT_FALSE(start.create(64, 48, target_format, 0));
                            fill_random(start, rng);
                            CSurfaceDraw d;
                            d.image = gpu->create_surface();
                            ASSERT_FALSE(d.image->create(30, 20, image_format, 0));
                            fill_random(*d.image, rng);
                            if (masked) {
                                d.mask = gpu->create_surface();
                                ASSERT_FALSE(d.mask->create(30, 20, PixelFormat::Grey, 0));
                                fill_random(*d.mask, rng);
                            }
                            d.source = CRect::from_size(2, 1, 26, 18);
                            d.transform = t.m;
                            d.mode = mode;
                            d.opacity = opacity;
                            // A key that some pixels have.
                            {
                                CSurfaceLock lock(*d.image);
                                const uint8_t* p = d.image->get_row(5) + 5 * 4;
                                d.colorkey = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
                            }
                            auto expected = target_like(soft, start);
                            auto drawn = target_like(*gpu, start);
                            CDrawCache soft_cache, gpu_cache;
                            soft.draw_surface(d, soft_cache);
                            gpu->draw_surface(d, gpu_cache);
                            soft.set_target(nullptr);
                            gpu->set_target(nullptr);
                            const auto [worst, count] = compare(*expected, *drawn);
                            // The alpha-target formula ends in a floating-point division,
                            // which GLSL may round a unit differently.
                            EXPECT_LE(worst, target_format == PixelFormat::Alpha ? 1 : 0) << count << " bytes differ";
                            ++cases;
                        }
    EXPECT_EQ(cases, 2 * 2 * 8 * 2 * 5 * 3);
}

TEST(GlRenderer, FirstPictureOfAGroupReplacesTheTarget) {
    auto gpu = make_gpu(16, 16);
    NEED_GPU(gpu);
    CSoftwareRenderer soft;
    ASSERT_FALSE(soft.initialize(nullptr, 16, 16));
    std::mt19937 rng(3);
    for (float opacity : {255.0f, 128.0f}) {
        CSurface start;
        ASSERT_FALSE(start.create(16, 16, PixelFormat::Alpha, 0));
        fill_random(start, rng);
        CSurfaceDraw d;
        d.image = gpu->create_surface();
        ASSERT_FALSE(d.image->create(8, 8, PixelFormat::Alpha, 0));
        fill_random(*d.image, rng);
        d.source = CRect::from_size(0, 0, 8, 8);
        d.transform = CMatrix2D(1, 0, 4, 0, 1, 4);
        d.opacity = opacity;
        auto expected = target_like(soft, start);
        auto drawn = target_like(*gpu, start);
        soft.set_composition_mode(kCompositionFirst);
        gpu->set_composition_mode(kCompositionFirst);
        CDrawCache a, b;
        soft.draw_surface(d, a);
        gpu->draw_surface(d, b);
        EXPECT_EQ(gpu->get_composition_mode(), kCompositionBlend);
        EXPECT_LE(compare(*expected, *drawn).first, 1) << "opacity " << opacity;
        soft.set_composition_mode(kCompositionNormal);
        gpu->set_composition_mode(kCompositionNormal);
    }
}

// The memory copy and the texture: a picture drawn on the GPU is read back when its rows
// are addressed, a picture written in memory is uploaded again, and only then.
TEST(GlRenderer, SurfacesKeepMemoryAndTextureInStep) {
    auto gpu = make_gpu(8, 8);
    NEED_GPU(gpu);
    auto image = gpu->create_surface();
    ASSERT_FALSE(image->create(8, 8, PixelFormat::Opaque, 0));
    image->fill(0xFF102030u);
    CSurfaceDraw d;
    d.image = image;
    d.source = CRect::from_size(0, 0, 8, 8);
    CDrawCache cache;
    gpu->begin_scene();
    gpu->clear();
    gpu->draw_surface(d, cache);
    gpu->end_scene();
    EXPECT_EQ(gpu->last_frame().upload_bytes, 8u * 8u * 4u);
    EXPECT_EQ(gpu->last_frame().draw_calls, 1u);
    auto screen = gpu->get_target();
    EXPECT_EQ(screen->get_pixel(3, 3), 0xFF102030u);
    // Unchanged: drawn again without an upload.
    gpu->begin_scene();
    gpu->draw_surface(d, cache);
    gpu->end_scene();
    EXPECT_EQ(gpu->last_frame().upload_bytes, 0u);
    // Written in memory: uploaded once more.
    {
        CSurfaceLock lock(*image);
        image->get_row(2)[2 * 4] = 0x99;
        image->update();
    }
    gpu->begin_scene();
    gpu->draw_surface(d, cache);
    gpu->end_scene();
    EXPECT_EQ(gpu->last_frame().upload_bytes, 8u * 8u * 4u);
    EXPECT_EQ(screen->get_pixel(2, 2), 0xFF102099u);
    // Rows said to have changed are all that goes up; ranges add up until the upload,
    // and any other change in between uploads everything.
    auto write = [&](int y, uint8_t blue, bool ranged) {
        CSurfaceLock lock(*image);
        image->get_row(y)[y * 4] = blue;
        if (ranged) image->update_rows(y, 1);
        else image->update();
    };
    auto frame = [&] {
        gpu->begin_scene();
        gpu->draw_surface(d, cache);
        gpu->end_scene();
        return gpu->last_frame().upload_bytes;
    };
    write(5, 0x55, true);
    write(6, 0x66, true);
    EXPECT_EQ(frame(), 2u * 8u * 4u);
    EXPECT_EQ(screen->get_pixel(5, 5), 0xFF102055u);
    EXPECT_EQ(screen->get_pixel(6, 6), 0xFF102066u);
    write(1, 0x11, true);
    write(7, 0x77, false);
    write(4, 0x44, true);
    EXPECT_EQ(frame(), 8u * 8u * 4u);
    for (int y : {1, 4, 7}) EXPECT_EQ(screen->get_pixel(y, y), 0xFF102000u | uint32_t(y * 0x11)) << y;
    // A capture sees the screen.
    CSurface shot;
    ASSERT_FALSE(gpu->capture(shot));
    EXPECT_EQ(shot.get_format(), PixelFormat::Opaque);
    EXPECT_EQ(shot.get_pixel(2, 2), 0xFF102099u);
    // A target filled after the GPU drew into it is filled on the GPU: no upload, and
    // its rows read back the fill.
    auto target = gpu->create_surface();
    ASSERT_FALSE(target->create(8, 8, PixelFormat::Opaque, 1));
    gpu->set_target(target);
    gpu->draw_surface(d, cache);  // its texture is made and drawn into
    gpu->begin_scene();
    {
        CSurfaceLock lock(*target);
        target->fill(0x00405060u);
    }
    gpu->draw_surface(d, cache);
    gpu->set_target(nullptr);
    gpu->end_scene();
    EXPECT_EQ(gpu->last_frame().upload_bytes, 0u);
    EXPECT_EQ(gpu->last_frame().readback_bytes, 0u);
    EXPECT_EQ(target->get_pixel(0, 0), 0xFF102030u);
    {
        CSurfaceLock lock(*target);
        target->fill(0x00405060u);
    }
    EXPECT_EQ(target->get_pixel(7, 7), 0xFF405060u);
    // Surfaces may outlive their renderer: nothing of the gone context is touched.
    gpu.reset();
    image->fill(0);
    EXPECT_EQ(screen->get_pixel(2, 2), 0xFF102099u);
}

// A frame goes to the presenter only when it wants the pixels.
TEST(GlRenderer, OffscreenFramesReachAPresenterThatLooks) {
    struct CPresenter : IPresenter {
        bool wants = false;
        int frames = 0;
        uint32_t first = 0;
        bool wants_pixels() const override { return wants; }
        void present(const uint8_t* bgra, int, int, int) override {
            ++frames;
            std::memcpy(&first, bgra, 4);
        }
    } presenter;
    auto gpu = make_gpu(4, 4, &presenter);
    NEED_GPU(gpu);
    auto image = make_surface(4, 4, PixelFormat::Opaque);
    image->fill(0xFF0000FFu);
    CSurfaceDraw d;
    d.image = image;
    d.source = CRect::from_size(0, 0, 4, 4);
    CDrawCache cache;
    gpu->begin_scene();
    gpu->draw_surface(d, cache);
    gpu->end_scene();
    EXPECT_EQ(presenter.frames, 0);
    presenter.wants = true;
    gpu->begin_scene();
    gpu->end_scene();
    EXPECT_EQ(presenter.frames, 1);
    EXPECT_EQ(presenter.first, 0xFF0000FFu);
}

// The shaders are written once for both dialects; the ES one must compile too.
TEST(GlShaders, CompileAsGlslEs300) {
    std::string error;
    auto context = make_offscreen_gl_context(error);
    if (!context) GTEST_SKIP() << error;
    if (!epoxy_has_gl_extension("GL_ARB_ES3_compatibility")) GTEST_SKIP() << "no GLSL ES 3.0 in this context";
    for (const char* fragment : {kComposeFragmentShader, kPresentFragmentShader}) {
        GLuint program = build_gl_program(GlslDialect::Es300, kQuadVertexShader, fragment, error);
        EXPECT_NE(program, 0u) << error;
        if (program) glDeleteProgram(program);
    }
}

TEST(RendererChoice, SoftwareRasterizersAreKnown) {
    const std::pair<const char*, bool> cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"", false},
    };
    for (const auto& [name, software] : cases) EXPECT_EQ(is_software_rasterizer(name), software) << name;
}

// A provider of offscreen contexts that counts what the choice asks of it.
struct CCountingProvider : IGlProvider {
    bool fail = false;
    bool device = true;
    int made = 0;
    int released = 0;
    std::unique_ptr<IGlContext> create_gl_context(std::string& error) override {
        ++made;
        if (fail) {
            error = "refused";
            return nullptr;
        }
        return make_offscreen_gl_context(error);
    }
    void release_gl() override { ++released; }
    bool may_have_gpu() const override { return device; }
};

TEST(RendererChoice, FollowsTheRequestAndTheDriver) {
    CCountingProvider probe;
    {
        std::string error;
        if (!make_offscreen_gl_context(error)) GTEST_SKIP() << error;
    }
    // Software when asked for, forced, or offered no OpenGL: no context is even made.
    for (auto [request, force] : {std::pair{RendererRequest::Software, false}, {RendererRequest::Automatic, true}}) {
        CRendererChoice c = choose_renderer(nullptr, &probe, 32, 24, request, force);
        ASSERT_TRUE(c.renderer);
        EXPECT_TRUE(c.software);
        EXPECT_EQ(c.renderer->get_width(), 32);
    }
    EXPECT_EQ(probe.made, 0);
    EXPECT_TRUE(choose_renderer(nullptr, nullptr, 32, 24, RendererRequest::Gpu, false).software);

    // Asked for by name, the GPU runs even on a software rasterizer, and the request
    // outweighs fsr.
    CRendererChoice gpu = choose_renderer(nullptr, &probe, 32, 24, RendererRequest::Gpu, true);
    ASSERT_TRUE(gpu.renderer);
    EXPECT_FALSE(gpu.software);
    EXPECT_EQ(gpu.report.rfind("gpu (", 0), 0u) << gpu.report;
    EXPECT_EQ(probe.released, 0);

    // Automatically, a software rasterizer gives way to the software renderer and the
    // window is given back.
    CRendererChoice automatic = choose_renderer(nullptr, &probe, 32, 24, RendererRequest::Automatic, false);
    ASSERT_TRUE(automatic.renderer);
    const auto* gl = dynamic_cast<CGlRenderer*>(gpu.renderer.get());
    if (is_software_rasterizer(gl->gl_renderer_name())) {
        EXPECT_TRUE(automatic.software);
        EXPECT_EQ(probe.released, 1);
        EXPECT_NE(automatic.report.find("software rasterizer"), std::string::npos) << automatic.report;
    } else {
        EXPECT_FALSE(automatic.software);
    }

    // No context: software, with the reason.
    CCountingProvider refusing;
    refusing.fail = true;
    CRendererChoice fallback = choose_renderer(nullptr, &refusing, 32, 24, RendererRequest::Gpu, false);
    ASSERT_TRUE(fallback.renderer);
    EXPECT_TRUE(fallback.software);
    EXPECT_EQ(refusing.released, 1);
    EXPECT_NE(fallback.report.find("refused"), std::string::npos) << fallback.report;
    // With no GPU device the automatic choice makes no context; a request by name still does.
    CCountingProvider bare;
    bare.device = false;
    CRendererChoice no_device = choose_renderer(nullptr, &bare, 32, 24, RendererRequest::Automatic, false);
    EXPECT_TRUE(no_device.software);
    EXPECT_EQ(bare.made, 0);
    EXPECT_NE(no_device.report.find("no GPU device"), std::string::npos) << no_device.report;
    EXPECT_FALSE(choose_renderer(nullptr, &bare, 32, 24, RendererRequest::Gpu, false).software);
    EXPECT_EQ(bare.made, 1);
    // Not even the software renderer starts on an empty client area.
    EXPECT_FALSE(choose_renderer(nullptr, nullptr, 0, 0, RendererRequest::Software, false).renderer);
}

} // namespace
} // namespace corvane
