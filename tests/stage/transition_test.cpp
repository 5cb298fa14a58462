// Rule-wipe masks, the screenshot scaler, and the stage's transitions.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "base/dynamic_variables.h"
#include "base/settings.h"
#include "common/stage_fixture.h"
#include "common/fixtures.h"
#include "display/corvane_layer.h"
#include "tween/tween_registry.h"
#include "fs/file.h"
#include "gfx/composite.h"
#include "gfx/picture_scale.h"
#include "gfx/png.h"
#include "gfx/rule_mask.h"
#include "gfx/software_renderer.h"
#include "stage/stage.h"
#include "gfx/surface.h"
#include "platform/presenter.h"

using namespace corvane;

namespace {

struct CPixels {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;
    std::vector<const uint8_t*> rows;

    CPixels(int w, int h, uint32_t seed) : width(w), height(h), bytes(size_t(w) * size_t(h) * 4) {
        std::mt19937 random(seed);
        for (auto& b : bytes) b = uint8_t(random());
        for (int y = 0; y < h; ++y) rows.push_back(bytes.data() + size_t(y) * size_t(w) * 4);
    }
    CPixelView view() const { return CPixelView{rows.data(), width, height}; }
    uint8_t* at(int x, int y) { return bytes.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
};

} // namespace

TEST(RuleMask, ValuesAroundTheThreshold) {
    struct Case {
        int v, level, vague, mask;
    } cases[] = {
        // A hard edge: a rule value switches once the level reaches it; dark values first.
        {99, 100, 0, 255}, {100, 100, 0, 255}, {101, 100, 0, 0}, {0, -1, 0, 0},
        // The soft edge from level - vague (all new) to level + vague (all old).
        {68, 100, 32, 255}, {69, 100, 32, 252}, {100, 100, 32, 128}, {131, 100, 32, 4}, {132, 100, 32, 0},
        // Rounding down, where a floating step of 256/6 would be close to a whole number.
        {8, 10, 3, 213}, {10, 10, 3, 128}, {12, 10, 3, 42},
        // A negative edge is hard, one step further along.
        {105, 100, -5, 255}, {106, 100, -5, 0}, {96, 100, -5, 255},
        // The widest edges do not overflow.
        {0, 0, INT_MAX, 128}, {255, INT_MAX, INT_MAX, 255}, {1, INT_MIN, INT_MIN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rule_mask_value(c.v, c.level, c.vague), c.mask) << c.v << " " << c.level << " " << c.vague;
}

TEST(RuleMask, SurfacesMatchTheDefinitionInBothMaskFormats) {
    // Every rule value, on a row whose length is not a multiple of the unrolled step.
    const int w = 259;
    auto rule = make_surface(w, 2, PixelFormat::Grey);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < w; ++x) rule->get_row(y)[x] = uint8_t(x * 7 + y);
    auto grey = make_surface(w, 2, PixelFormat::Grey);
    auto alpha = make_surface(w, 2, PixelFormat::Alpha);
    alpha->fill(0x00123456u);
    for (int vague : {0, 1, 3, 32, 255, -4})
        for (int level = -vague - 2; level <= 255 + vague + 2; level += 7) {
            compute_rule_mask(*rule, *grey, level, vague);
            compute_rule_mask(*rule, *alpha, level, vague);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < w; ++x) {
                    const int expected = rule_mask_value(rule->get_row(y)[x], level, vague);
                    ASSERT_EQ(grey->get_row(y)[x], expected) << x << " " << level << " " << vague;
                    ASSERT_EQ(alpha->get_pixel(x, y), uint32_t(expected) << 24 | 0x123456u);
                }
        }
}

TEST(PictureScale, FastPathMatchesTheReference) {
    struct Case {
        int sw, sh, dw, dh;
    } cases[] = {{1, 1, 5, 3}, {7, 5, 7, 5}, {7, 5, 13, 11}, {13, 11, 7, 6},
                 {5, 1, 2, 1}, {3, 3, 1, 1}, {640, 360, 320, 180}, {321, 181, 160, 120}};
    uint32_t seed = 1;
    for (const Case& c : cases) {
        CPixels src(c.sw, c.sh, seed++);
        std::vector<uint8_t> fast(size_t(c.dw) * size_t(c.dh) * 4 + 8, 0xAB), plain(fast);
        scale_bilinear(src.view(), fast.data(), c.dw, c.dh, size_t(c.dw) * 4);
        scale_bilinear_reference(src.view(), plain.data(), c.dw, c.dh, size_t(c.dw) * 4);
        EXPECT_EQ(fast, plain) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
    }
}

TEST(PictureScale, BilinearWeightsAndEdges) {
    // Two columns, 0 and 255: the step is 2 * 65535 / 4, so the targets sample at
    // 0, 0.49998, 0.99997 and 1.49995 source pixels; the last neighbour is clamped.
    CPixels src(2, 1, 0);
    for (int k = 0; k < 4; ++k) {
        src.at(0, 0)[k] = 0;
        src.at(1, 0)[k] = 255;
    }
    uint8_t out[16];
    scale_bilinear(src.view(), out, 4, 1, 16);
    // x = 1: X = 32767, weight 127: 255 * 127 * 256 >> 16 = 126.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[4], 126);
    EXPECT_EQ(out[8], 254);  // weight 255 of the right pixel
    EXPECT_EQ(out[12], 255); // beyond the last column: itself
    // A flat colour stays exactly flat at any size.
    CPixels flat(9, 7, 0);
    for (auto& b : flat.bytes) b = 201;
    std::vector<uint8_t> big(23 * 19 * 4);
    scale_bilinear(flat.view(), big.data(), 23, 19, 23 * 4);
    for (uint8_t b : big) ASSERT_EQ(b, 201);
}

TEST(PictureScale, HalvingAveragesBlocksAndRepeatsTheLastColumnAndRow) {
    CPixels src(3, 3, 0);
    const int values[3][3] = {{0, 10, 100}, {20, 31, 200}, {40, 50, 255}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            for (int k = 0; k < 4; ++k) src.at(x, y)[k] = uint8_t(values[y][x]);
    uint8_t out[2 * 2 * 4];
    halve_picture(src.view(), out, 8);
    EXPECT_EQ(out[0], (0 + 10 + 20 + 31 + 2) / 4);
    EXPECT_EQ(out[4], (100 + 100 + 200 + 200 + 2) / 4);
    EXPECT_EQ(out[8], (40 + 50 + 40 + 50 + 2) / 4);
    EXPECT_EQ(out[12], 255);
}

TEST(PictureScale, ScreenshotsHalveWhileBelowHalfThenScale) {
    // Four flat quadrants survive halving and scaling at their centres.
    CPixels src(1280, 720, 0);
    const uint32_t colours[4] = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x) {
            const uint32_t c = colours[(y >= 360) * 2 + (x >= 640)];
            uint8_t* p = src.at(x, y);
            p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16), p[3] = 7;
        }
    CSurface out;
    ASSERT_FALSE(scale_screenshot(src.view(), 160, 120, out));
    ASSERT_EQ(out.get_width(), 160);
    ASSERT_EQ(out.get_height(), 120);
    EXPECT_EQ(out.get_format(), PixelFormat::Opaque);
    EXPECT_EQ(out.get_pixel(40, 30), 0xFF000000u | colours[0]);
    EXPECT_EQ(out.get_pixel(120, 30), 0xFF000000u | colours[1]);
    EXPECT_EQ(out.get_pixel(40, 90), 0xFF000000u | colours[2]);
    EXPECT_EQ(out.get_pixel(120, 90), 0xFF000000u | colours[3]);
    // A size the surfaces cannot have, and no source, fail without touching `out`.
    EXPECT_TRUE(scale_screenshot(src.view(), 0, 10, out));
    EXPECT_TRUE(scale_screenshot(src.view(), kMaxSurfaceSide + 1, 10, out));
    EXPECT_TRUE(scale_screenshot(CPixelView{}, 10, 10, out));
    EXPECT_EQ(out.get_width(), 160);
}

namespace {

struct CountingPresenter : IPresenter {
    int frames = 0;
    void present(const uint8_t*, int, int, int) override { ++frames; }
};

// A root with one opaque layer on its front page, another on its back page.
void two_pages(CStage& stage, uint32_t front, uint32_t back) {
    auto make = [&](uint32_t colour) {
        auto layer = stage.display().make_layer();
        layer->set_image(make_surface(stage.logical_width(), stage.logical_height(), PixelFormat::Opaque));
        layer->get_image()->fill(colour);
        return std::make_shared<CCorvaneLayer>(stage.display().renderer(), stage.display().surfaces(), layer);
    };
    stage.display().root()->set_child("0", make(front));
    stage.display().root()->commit_back();
    stage.display().root()->set_child("0", make(back));
}

uint32_t screen_pixel(CStage& stage, int x, int y) {
    auto* renderer = dynamic_cast<CSoftwareRenderer*>(stage.display().renderer().get());
    return renderer->screen()->get_pixel(x, y);
}

} // namespace

TEST(StageTransition, CrossFadeRedrawsEveryFrameAndACutCommits) {
    CDynamicVariables settings_ = test::logical_settings(32, 24);
    CountingPresenter presenter;
    test::CTestStage fixture(settings_, &presenter, 32, 24);
    CStage& stage = fixture.stage;
    CTweenRegistry& tweens = fixture.tweens;
    two_pages(stage, 0xFF0000FFu, 0xFFFF0000u);
    for (int i = 0; i < 3; ++i) stage.draw(false);
    EXPECT_EQ(presenter.frames, 2); // the two clearing frames; then nothing changed

    int ended = 0;
    ASSERT_FALSE(stage.start_crossfade(100, [&] { ++ended; }));
    uint32_t now = 1000;
    tweens.advance(now); // the fade starts at 1000
    stage.draw(false);
    EXPECT_EQ(screen_pixel(stage, 5, 5), 0xFF0000FFu);
    tweens.advance(now += 50);
    stage.draw(false);
    EXPECT_EQ(presenter.frames, 4);
    // Halfway the back page is blended over the front one at opacity 127.
    CBlendParams half;
    half.source_format = PixelFormat::Opaque;
    half.alpha = 127;
    EXPECT_EQ(screen_pixel(stage, 5, 5), blend_pixel_reference(0xFF0000FFu, 0xFFFF0000u, half));
    stage.draw(false); // nothing moved: not drawn again
    EXPECT_EQ(presenter.frames, 4);

    stage.finish_effect();
    EXPECT_EQ(ended, 0); // the end handler waits for the engine
    for (auto& handler : tweens.take_handlers()) handler();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(stage.transition_state(), kTransitionNone);
    stage.draw(false);
    EXPECT_EQ(screen_pixel(stage, 5, 5), 0xFFFF0000u);
    tweens.advance(now += 10);
    EXPECT_FALSE(tweens.has_handlers());
}

TEST(StageTransition, ANewTreeDropsTheRunningTransition) {
    CDynamicVariables settings_ = test::logical_settings(16, 16);
    test::CTestStage fixture(settings_, nullptr, 16, 16);
    CStage& stage = fixture.stage;
    CTweenRegistry& tweens = fixture.tweens;
    two_pages(stage, 0xFF0000FFu, 0xFFFF0000u);
    int ended = 0;
    ASSERT_FALSE(stage.start_crossfade(100, [&] { ++ended; }));
    // What the boot procedure does: a new tree, and the stage starts over.
    fixture.display.reset();
    stage.reset();
    EXPECT_EQ(stage.transition_state(), kTransitionNone);
    tweens.advance(1000);
    tweens.advance(1200);
    for (auto& handler : tweens.take_handlers()) handler();
    EXPECT_EQ(ended, 0);
}

namespace {

std::shared_ptr<CSurface> read_png(const std::string& path) {
    auto file = std::make_shared<CFile>();
    if (file->open_disk(path)) return nullptr;
    auto picture = std::make_shared<CSurface>();
    CPng png;
    return png.load(picture, file) ? nullptr : picture;
}

} // namespace

TEST(StageScreenshot, BarsAreCutAndNegativeOffsetsClamped) {
    test::CTempCurrentFolder folder;
    for (bool side_cut : {false, true}) {
        CDynamicVariables settings_;
        auto& settings = settings_;
        settings.ini.width = 80;
        settings.ini.height = 60;
        settings.ini.side_cut = side_cut;
        // 80 x 60 in a 100 x 60 window: 10-pixel black bars beside the picture, or (side
        // cut) the picture scaled to the width with its top and bottom cut off.
        test::CTestStage fixture(settings_, nullptr, 100, 60);
        CStage& stage = fixture.stage;
        EXPECT_TRUE(stage.save_screenshot("none.png", 80, 60)); // no takess yet
        EXPECT_FALSE(std::filesystem::exists("none.png"));
        auto layer = stage.display().make_layer();
        layer->set_image(make_surface(80, 60, PixelFormat::Opaque));
        layer->get_image()->fill(0xFFFF0000u);
        stage.display().root()->set_child("0", std::make_shared<CCorvaneLayer>(stage.display().renderer(), stage.display().surfaces(), layer));
        stage.flip();
        stage.draw(false);
        stage.take_screenshot();
        ASSERT_EQ(stage.screenshot()->get_width(), 100);
        ASSERT_FALSE(stage.save_screenshot("shot.png", 40, 30));
        auto shot = read_png("shot.png");
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->get_width(), 40);
        EXPECT_EQ(shot->get_height(), 30);
        // Every corner shows the picture (scaled pictures may differ from pure red by the
        // compositor's rounding), none a bar.
        const uint32_t picture = stage.screenshot()->get_pixel(50, 30);
        EXPECT_EQ(picture & 0xFF00FFFFu, 0xFF000000u);
        for (int x : {0, 39})
            for (int y : {0, 29}) EXPECT_EQ(shot->get_pixel(x, y), picture) << side_cut << " " << x << " " << y;
    }
}

namespace {

// A rule picture file: a diagonal ramp over w x h.
void write_rule(const std::string& path, int w, int h) {
    std::vector<uint8_t> grey(size_t(w) * size_t(h)), bytes;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) grey[size_t(y) * size_t(w) + size_t(x)] = uint8_t((x + y) * 255 / (w + h - 2));
    ASSERT_FALSE(encode_png(w, h, PixelFormat::Grey, [&](int y) { return grey.data() + size_t(y) * size_t(w); }, -1,
                            CPng::TextMap(), bytes));
    ASSERT_FALSE(write_file_atomically(path, bytes));
}

std::shared_ptr<CSurface> pattern(int w, int h) {
    auto s = make_surface(w, h, PixelFormat::Opaque);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = s->get_row(y) + x * 4;
            p[0] = uint8_t(x * 9), p[1] = uint8_t(y * 11), p[2] = uint8_t(200 - x), p[3] = 255;
        }
    return s;
}

} // namespace

TEST(StageTransition, UnscaledRuleWipeShowsTheBackPageThroughTheMask) {
    test::CTempCurrentFolder folder;
    write_rule("rule.png", 32, 24);
    CDynamicVariables settings_ = test::logical_settings(32, 24);
    test::CTestStage fixture(settings_, nullptr, 32, 24);
    CStage& stage = fixture.stage;
    CTweenRegistry& tweens = fixture.tweens;
    auto node = [&](std::shared_ptr<ISurface> image) {
        auto layer = stage.display().make_layer();
        layer->set_image(std::move(image));
        return std::make_shared<CCorvaneLayer>(stage.display().renderer(), stage.display().surfaces(), layer);
    };
    auto front = make_surface(32, 24, PixelFormat::Opaque);
    front->fill(0xFF2040C0u);
    auto back = pattern(32, 24);
    stage.display().root()->set_child("0", node(front));
    stage.flip();
    stage.display().root()->set_child("0", node(back));
    ASSERT_EQ(stage.start_rule_wipe("rule", 100, 8, nullptr), RuleWipeResult::Started);

    // The same frame composed plainly: the front, then the back page as a layer with the
    // rule mask of the current threshold.
    auto plain = std::make_shared<CSoftwareRenderer>();
    ASSERT_FALSE(plain->initialize(nullptr, 32, 24));
    auto front_layer = std::make_shared<CLayer>(plain);
    front_layer->set_image(front);
    auto rule = std::make_shared<CSurface>();
    ASSERT_FALSE(stage.display().loaders()->load_file(rule, "rule"));
    auto mask = make_surface(32, 24, PixelFormat::Grey);
    auto back_layer = std::make_shared<CLayer>(plain);
    back_layer->set_image(back);
    back_layer->set_mask(mask);

    uint32_t now = 1000;
    for (int frame = 0; frame < 12; ++frame) {
        tweens.advance(now += 10);
        stage.draw(false);
        compute_rule_mask(*rule, *mask, stage.rule_level(), 8);
        plain->clear();
        front_layer->draw(CMatrix2D(), 255.0f);
        back_layer->draw(CMatrix2D(), 255.0f);
        auto* screen = dynamic_cast<CSoftwareRenderer*>(stage.display().renderer().get())->screen().get();
        for (int y = 0; y < 24; ++y)
            ASSERT_EQ(std::memcmp(screen->get_row(y), plain->screen()->get_row(y), 32 * 4), 0)
                << "frame " << frame << " row " << y << " level " << stage.rule_level();
    }
    tweens.clear();
}

TEST(StageTransition, ScaledRuleWipeMasksTheResampledCapture) {
    test::CTempCurrentFolder folder;
    write_rule("rule.png", 8, 8); // tiled
    CDynamicVariables settings_ = test::logical_settings(32, 24);
    test::CTestStage fixture(settings_, nullptr, 64, 48); // twice the logical size
    CStage& stage = fixture.stage;
    CTweenRegistry& tweens = fixture.tweens;
    auto node = [&](uint32_t colour) {
        auto layer = stage.display().make_layer();
        layer->set_image(make_surface(32, 24, PixelFormat::Opaque));
        layer->get_image()->fill(colour);
        return std::make_shared<CCorvaneLayer>(stage.display().renderer(), stage.display().surfaces(), layer);
    };
    stage.display().root()->set_child("0", node(0xFF0000FFu));
    stage.flip();
    stage.draw(false);
    auto* screen = dynamic_cast<CSoftwareRenderer*>(stage.display().renderer().get())->screen().get();
    const uint32_t old_picture = screen->get_pixel(12, 12); // scaled blue
    stage.display().root()->set_child("0", node(0xFFFF0000u));
    ASSERT_EQ(stage.start_rule_wipe("rule", 100, 0, nullptr), RuleWipeResult::Started);
    tweens.advance(1000);
    tweens.advance(1050); // level 127: the dark half of each tile has switched
    stage.draw(false);
    // Dark rule values show the new red, bright ones the old blue, away from the
    // tiles' edges where the scaled mask is interpolated.
    EXPECT_EQ(screen->get_pixel(1, 1) & 0xFF0000FFu, 0xFF000000u) << std::hex << screen->get_pixel(1, 1);
    EXPECT_GT(screen->get_pixel(1, 1) >> 16 & 0xFF, 0xF0u);
    EXPECT_EQ(screen->get_pixel(12, 12), old_picture);
    EXPECT_EQ(screen->get_pixel(17, 1), screen->get_pixel(1, 1)); // tiled
    tweens.clear();
}

namespace {

// The scene of a cross-fade: a background (covering the screen when `covering`), a
// half-transparent box, then a different background on the back page.
void fade_scene(CStage& stage, bool covering) {
    auto add = [&](const std::string& id, int w, int h, PixelFormat format, uint32_t seed, int x, int y) {
        auto layer = stage.display().make_layer();
        auto image = make_surface(w, h, format);
        std::mt19937 random(seed);
        CSurfaceLock lock(*image);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                uint32_t v = uint32_t(random());
                if (format == PixelFormat::Opaque) v |= 0xFF000000u;
                std::memcpy(image->get_row(r) + 4 * c, &v, 4);
            }
        image->update();
        layer->set_image(image);
        layer->set_left(x);
        layer->set_top(y);
        stage.display().root()->set_child(
            id, std::make_shared<CCorvaneLayer>(stage.display().renderer(), stage.display().surfaces(), layer));
    };
    const int w = stage.logical_width(), h = stage.logical_height();
    add("0", covering ? w : w - 3, h, PixelFormat::Opaque, 1, covering ? 0 : 3, 0);
    add("5", w - 6, h / 2, PixelFormat::Alpha, 2, 3, h / 3);
    stage.display().root()->commit_back();
    add("0", w, h, PixelFormat::Opaque, 3, 0, 0);
}

std::vector<uint8_t> screen_bytes(CStage& stage) {
    auto* renderer = dynamic_cast<CSoftwareRenderer*>(stage.display().renderer().get());
    ISurface& screen = *renderer->screen();
    std::vector<uint8_t> bytes;
    for (int y = 0; y < screen.get_height(); ++y)
        bytes.insert(bytes.end(), screen.get_row(y), screen.get_row(y) + screen.get_width() * 4);
    return bytes;
}

} // namespace

// A cross-fade over a kept picture of the front tree gives every frame byte for byte as
// drawing the tree each frame does: over a covering tree or not, and when the front tree
// changes halfway (the picture is kept again).
TEST(StageTransition, OnePassCrossFadeMatchesDrawingTheTree) {
    for (bool covering : {true, false}) {
        SCOPED_TRACE(covering ? "covering" : "not covering");
        CDynamicVariables settings_ = test::logical_settings(37, 21);
        test::CTestStage fast(settings_, nullptr, 37, 21), plain(settings_, nullptr, 37, 21);
        plain.stage.set_one_pass_fade(false);
        for (test::CTestStage* f : {&fast, &plain}) {
            fade_scene(f->stage, covering);
            f->stage.draw(false);
            ASSERT_FALSE(f->stage.start_crossfade(100, nullptr));
        }
        for (uint32_t now = 1000; now <= 1110; now += 5) {
            for (test::CTestStage* f : {&fast, &plain}) {
                if (now == 1050) {
                    auto box = f->display.root()->find("5");
                    box->set_left(box->get_left() + 1);
                }
                f->tweens.advance(now);
                for (auto& handler : f->tweens.take_handlers()) handler();
                f->stage.draw(false);
            }
            ASSERT_EQ(screen_bytes(fast.stage), screen_bytes(plain.stage)) << "at " << now;
        }
    }
}

namespace {

// Offers its own memory for frames, as a window surface does.
struct CMemoryPresenter : IPresenter {
    std::vector<uint8_t> memory;
    int in_place = 0, copied = 0;
    CMemoryPresenter(int w, int h) : memory(size_t(w) * size_t(h) * 4, 0xAB) {}
    uint8_t* frame_memory(int width, int height) override {
        return memory.size() == size_t(width) * size_t(height) * 4 ? memory.data() : nullptr;
    }
    void present(const uint8_t* bgra, int, int, int) override { ++(bgra == memory.data() ? in_place : copied); }
};

} // namespace

// Frames composed straight into the presenter's memory are those the renderer's own
// screen gets, through the clearing frames and a cross-fade; none is copied.
TEST(StageTransition, FramesComposedInThePresentersMemory) {
    CDynamicVariables settings_ = test::logical_settings(29, 17);
    CMemoryPresenter presenter(29, 17);
    test::CTestStage direct(settings_, &presenter, 29, 17), plain(settings_, nullptr, 29, 17);
    for (test::CTestStage* f : {&direct, &plain}) {
        fade_scene(f->stage, false);
        f->stage.draw(false);
        ASSERT_FALSE(f->stage.start_crossfade(60, nullptr));
    }
    EXPECT_EQ(presenter.memory, screen_bytes(plain.stage));
    for (uint32_t now = 1000; now <= 1070; now += 10) {
        for (test::CTestStage* f : {&direct, &plain}) {
            f->tweens.advance(now);
            for (auto& handler : f->tweens.take_handlers()) handler();
            f->stage.draw(false);
        }
        ASSERT_EQ(presenter.memory, screen_bytes(plain.stage)) << "at " << now;
    }
    EXPECT_GT(presenter.in_place, 2);
    EXPECT_EQ(presenter.copied, 0);
}
