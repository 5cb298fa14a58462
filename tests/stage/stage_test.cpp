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
#include "common/stage_fixture.h"
#include "common/gfx_fixtures.h"
#include "platform/presenter.h"

using namespace corvane;

namespace {

struct CountingPresenter : IPresenter {
    int frames = 0;
    void present(const uint8_t*, int, int, int) override { ++frames; }
};

} // namespace

TEST(Stage, UnchangedFramesAreNotPresentedAgain) {
    CDynamicVariables settings_;
    CountingPresenter presenter;
    test::CTestStage fixture(settings_, &presenter, 320, 200);
    CStage& stage = fixture.stage;
    for (int i = 0; i < 5; ++i) stage.draw(false);
    EXPECT_EQ(presenter.frames, 2); // the two clearing frames, then nothing changed
    stage.display().root()->apply_properties({{"alpha", "128"}});
    stage.draw(false);
    stage.draw(false);
    EXPECT_EQ(presenter.frames, 3);
    stage.invalidate(); // the window lost its picture
    stage.draw(false);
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
        CDynamicVariables settings_;
        auto& settings = settings_;
        settings.ini.width = 800;
        settings.ini.height = 600;
        settings.ini.side_cut = c.side_cut;
        test::CCapturePresenter screen;
        test::CTestStage fixture(settings_, &screen, c.window_w, c.window_h);
        CStage& stage = fixture.stage;
        float input_scale = 0, ox = 0, oy = 0;
        input_scale = stage.layout().input_scale;
        ox = stage.layout().offset_x;
        oy = stage.layout().offset_y;
        EXPECT_FLOAT_EQ(stage.scale(), c.scale);
        EXPECT_FLOAT_EQ(ox, c.offset_x);
        EXPECT_FLOAT_EQ(oy, c.offset_y);
        EXPECT_FLOAT_EQ(input_scale, c.input_scale);
        EXPECT_EQ(stage.bars_visible(), c.bars);
        auto layer = stage.display().make_layer();
        layer->set_image(make_surface(800, 600, PixelFormat::Opaque));
        layer->get_image()->fill(0xFFFF0000u);
        stage.display().root()->set_child("0", std::make_shared<CCorvaneLayer>(stage.display().renderer(), stage.display().surfaces(), layer));
        stage.flip();
        stage.draw(false);
        for (auto [x, y] : c.red) EXPECT_EQ(screen.at(x, y), c.picture) << x << "," << y;
        for (auto [x, y] : c.black) EXPECT_EQ(screen.at(x, y), 0u) << x << "," << y;
    }
}

// A logical size of 0 takes the window's; only zeros are replaced.
TEST(Stage, ZeroLogicalSizesTakeTheRenderersSize) {
    test::CTestStage fixture(test::logical_settings(0, 480), nullptr, 320, 240);
    EXPECT_EQ(fixture.stage.logical_width(), 320);
    EXPECT_EQ(fixture.stage.logical_height(), 480);
    EXPECT_TRUE(fixture.stage.software_mode());
    EXPECT_FALSE(fixture.stage.failed());
}
