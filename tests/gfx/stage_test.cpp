// A still picture costs nothing: a frame that cannot differ from the one on screen is
// neither composed nor presented again.
#include <gtest/gtest.h>

#include <vector>

#include "base/dynamic_variables.h"
#include "base/settings.h"
#include "display/corvane_layer.h"
#include "display/layer.h"
#include "gfx/renderer.h"
#include "stage/stage.h"
#include "gfx/surface.h"
#include "gfx_fixtures.h"
#include "platform/presenter.h"

using namespace corvane;

namespace {

struct CountingPresenter : IPresenter {
    int frames = 0;
    void present(const uint8_t*, int, int, int) override { ++frames; }
};

} // namespace

TEST(Stage, UnchangedFramesAreNotPresentedAgain) {
    store_default_settings();
    CountingPresenter presenter;
    CStage stage(&presenter, 320, 200);
    for (int i = 0; i < 5; ++i) stage.draw();
    EXPECT_EQ(presenter.frames, 2); // the two clearing frames, then nothing changed
    stage.root()->apply_properties({{"alpha", "128"}});
    stage.draw();
    stage.draw();
    EXPECT_EQ(presenter.frames, 3);
    stage.invalidate(); // the window lost its picture
    stage.draw();
    EXPECT_EQ(presenter.frames, 4);
    stage.draw(true); // minimised: nothing
    EXPECT_EQ(presenter.frames, 4);
}

// The logical screen in the window: fitted along one axis and centred, with black bars
// (side cut off) or the overflow cut (side cut on); the input mapping gets the inverse
// scale and the offsets. A red full-screen layer shows where the picture lands.
TEST(Stage, LayoutFitsTheLogicalScreenIntoTheWindow) {
    struct Case {
        int window_w, window_h;
        bool side_cut;
        float scale, offset_x, offset_y, input_scale;
        bool bars;
        uint32_t picture;                            // the red as it lands
        std::vector<std::pair<int, int>> red, black; // window pixels
    };
    const Case cases[] = {
        {800, 600, false, 1.0f, 0, 0, 1.0f, false, 0xFF0000, {{0, 0}, {799, 599}}, {}},
        {1000, 600, false, 1.0f, 100, 0, 1.0f, true, 0xFF0000, {{100, 0}, {899, 599}}, {{0, 0}, {99, 599}, {900, 0}, {999, 599}}},
        {800, 700, false, 1.0f, 0, 50, 1.0f, true, 0xFF0000, {{0, 50}, {799, 649}}, {{0, 0}, {799, 49}, {0, 650}, {799, 699}}},
        // Halved, every pixel samples halfway between four source pixels, where the
        // bilinear weights (64, 65, 64, 65) give 255 as 63 + 64 + 63 + 64 = 254.
        {400, 400, false, 0.5f, 0, 50, 2.0f, true, 0xFE0000, {{0, 50}, {399, 349}}, {{0, 0}, {399, 49}, {0, 350}, {399, 399}}},
        // Side cut: fitted the other way, the picture overflows and nothing is black.
        {1000, 600, true, 1.25f, 0, -75, 0.8f, false, 0xFF0000, {{0, 0}, {999, 599}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.window_w) + "x" + std::to_string(c.window_h) + (c.side_cut ? " cut" : ""));
        store_default_settings();
        auto& settings = CDynamicVariables::instance();
        settings.set_int("ini.Width", 800);
        settings.set_int("ini.Height", 600);
        settings.set_bool("ini.SideCut", c.side_cut);
        test::CCapturePresenter screen;
        CStage stage(&screen, c.window_w, c.window_h);
        float input_scale = 0, ox = 0, oy = 0;
        stage.layout(input_scale, ox, oy);
        EXPECT_FLOAT_EQ(stage.scale(), c.scale);
        EXPECT_FLOAT_EQ(ox, c.offset_x);
        EXPECT_FLOAT_EQ(oy, c.offset_y);
        EXPECT_FLOAT_EQ(input_scale, c.input_scale);
        EXPECT_EQ(stage.bars_visible(), c.bars);
        auto layer = stage.renderer()->create_layer();
        layer->set_image(make_surface(800, 600, kFormatOpaque));
        layer->get_image()->fill(0xFFFF0000u);
        stage.root()->set_child("0", std::make_shared<CCorvaneLayer>(stage.renderer(), stage.surfaces(), layer));
        stage.flip();
        stage.draw();
        for (auto [x, y] : c.red) EXPECT_EQ(screen.at(x, y), c.picture) << x << "," << y;
        for (auto [x, y] : c.black) EXPECT_EQ(screen.at(x, y), 0u) << x << "," << y;
    }
    store_default_settings();
}
