/*
 * Tests the image layer and the layer tree against a CTestRenderer with a 16 x 16 screen and a
 * fake pointer. They cover hit testing with clip, alpha threshold and transform, and pointer
 * events that are queued while the tree is walked and run afterwards. They also cover dragging,
 * mask acceptance, and pictures drawn through the compositor, checked pixel by pixel. frame()
 * performs one frame: prepare walks the tree with a matrix and full opacity, then the shared
 * pointer context runs the queued handlers. A last scene test draws one frame with each composite
 * implementation and compares them pixel by pixel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/corvane_layer.h"
#include "display/layer.h"
#include "display_fixture.h"
#include "gfx/composite.h"

using namespace corvane;
using namespace corvane::test;

namespace {

class Layer : public ::testing::Test {
protected:
    // Every layer the renderer makes shares renderer->pointer, so setting the input once routes
    // the fake pointer to all of them.
    void SetUp() override { renderer->pointer->set_input(pointer); }

    std::shared_ptr<CLayer> make_layer(std::shared_ptr<ISurface> image) {
        // The cast holds because CTestRenderer::create_layer always makes a CLayer.
        auto l = std::static_pointer_cast<CLayer>(renderer->create_layer());
        l->set_image(std::move(image));
        return l;
    }
    // One frame: the prepare pass, then the queued handlers.
    void frame(IDisplayObject& o, const CMatrix2D& m = CMatrix2D()) {
        o.prepare(m, 255);
        renderer->pointer->run_pending();
    }
    EventHandler logger(const std::string& what) {
        // The handler captures this, and the fixture owns both the layers and events for the whole
        // test.
        return [this, what] { events.push_back(what); };
    }
    uint32_t screen(int x, int y) { return renderer->screen()->get_pixel(x, y); }

    std::shared_ptr<CTestRenderer> renderer = std::make_shared<CTestRenderer>(16, 16);
    std::shared_ptr<CFakePointer> pointer = std::make_shared<CFakePointer>();
    std::vector<std::string> events;
};

// The 8 x 4 image at (4, 2) covers client x 4..11 and y 2..5, so (11, 5) hits and (12, 5) and (3,
// 2) miss. Image pixel (5, 1) is client (9, 3).
TEST_F(Layer, HitTestUsesClipThresholdAndTransform) {
    auto image = filled(8, 4, PixelFormat::Alpha, 0xFF102030u);
    set_pixel(*image, 5, 1, 0x7F000000u);  // alpha 127
    auto l = make_layer(image);
    l->set_left(4);
    l->set_top(2);
    l->prepare(CMatrix2D(), 255);
    EXPECT_TRUE(l->hit_test_at(4, 2));
    EXPECT_TRUE(l->hit_test_at(11, 5));
    EXPECT_FALSE(l->hit_test_at(12, 5));
    EXPECT_FALSE(l->hit_test_at(3, 2));
    l->set_clickablethreshold(128);
    EXPECT_FALSE(l->hit_test_at(9, 3));  // alpha 127 < 128
    EXPECT_TRUE(l->hit_test_at(8, 3));
    // a clip reaching beyond the image is cut to it: nothing outside is read
    l->set_clickablethreshold(0);
    // The clip is cut to image columns 6..7 and rows 0..3, giving width 2 and height 4. It is
    // drawn from the layer's left and top, covering client x 4..5, so (5, 5) hits and (6, 2) does
    // not.
    l->set_clip(CRect::from_size(6, -2, 10, 10));
    EXPECT_EQ(l->get_width(), 2);
    EXPECT_EQ(l->get_height(), 4);
    l->prepare(CMatrix2D(), 255);
    EXPECT_TRUE(l->hit_test_at(5, 5));
    EXPECT_FALSE(l->hit_test_at(6, 2));
    // doubled in size: the client pixel (7, 3) is image pixel (1, 0) of the clip
    l->set_clip(CRect());
    // Doubled, the 8-pixel width spans client x 4..19 and y 2..9, so (19, 9) hits and (20, 9)
    // misses.
    l->set_xscale(0x20000);
    l->set_yscale(0x20000);
    l->prepare(CMatrix2D(), 255);
    EXPECT_TRUE(l->hit_test_at(19, 9));
    EXPECT_FALSE(l->hit_test_at(20, 9));
    // an 8-bit image has no alpha: any threshold above 0 makes it unclickable
    auto grey = make_layer(filled(4, 4, PixelFormat::Grey, 200));
    grey->prepare(CMatrix2D(), 255);
    EXPECT_TRUE(grey->hit_test_at(1, 1));
    grey->set_clickablethreshold(1);
    EXPECT_FALSE(grey->hit_test_at(1, 1));
}

TEST_F(Layer, PointerEventsAreQueuedAndTopmostFirst) {
    // The lower image is 8 x 8 and the upper 4 x 4, both at the origin, so (2, 2) lies over both.
    auto lower = std::make_shared<CCorvaneLayer>(renderer, nullptr, make_layer(filled(8, 8, PixelFormat::Alpha, ~0u)));
    auto upper = std::make_shared<CCorvaneLayer>(renderer, nullptr, make_layer(filled(4, 4, PixelFormat::Alpha, ~0u)));
    auto root = std::make_shared<CCorvaneLayer>(renderer, nullptr);
    root->set_child("1", lower);
    root->set_child("2", upper);
    root->commit_back();
    lower->set_event_handler(kEventClick, logger("lower click"));
    upper->set_event_handler(kEventClick, logger("upper click"));
    upper->set_event_handler(kEventRollover, logger("upper over"));
    upper->set_event_handler(kEventRollout, logger("upper out"));
    pointer->x = 2;
    pointer->y = 2;
    // nothing runs during the walk
    root->prepare(CMatrix2D(), 255);
    EXPECT_TRUE(events.empty());
    // The queued rollover runs only now, on the first frame with the pointer over the upper layer.
    renderer->pointer->run_pending();
    EXPECT_EQ(events, std::vector<std::string>{"upper over"});
    events.clear();
    pointer->press();
    frame(*root);
    // Both layers under the pointer get the click, the topmost first; the upper one does not stop
    // the lower.
    EXPECT_EQ(events, (std::vector<std::string>{"upper click", "lower click"}));
    events.clear();
    pointer->release();
    // x = 6 leaves the upper layer's columns 0..3 but stays over the lower one, which has no
    // rollout handler.
    pointer->x = 6;
    frame(*root);
    EXPECT_EQ(events, std::vector<std::string>{"upper out"});
    // a disabled handler is skipped; alpha 0 still hits, invisible does not
    events.clear();
    lower->set_event_enabled(kEventClick, false);
    pointer->press();
    frame(*root);
    EXPECT_TRUE(events.empty());
    lower->set_event_enabled(kEventClick, true);
    lower->set_alpha(0);
    frame(*root);
    EXPECT_EQ(events, std::vector<std::string>{"lower click"});
    events.clear();
    lower->set_visible(false);
    frame(*root);
    EXPECT_TRUE(events.empty());
}

// Becoming visible under the pointer sends no rollover, yet the layer then counts as under the
// pointer, so moving away sends out.
TEST_F(Layer, AppearingUnderThePointerIsNoRollover) {
    auto l = make_layer(filled(4, 4, PixelFormat::Alpha, ~0u));
    l->prepare(CMatrix2D(), 255);  // world matrix known
    l->set_visible(false);
    l->set_event_handler(kEventRollover, logger("over"));
    l->set_event_handler(kEventRollout, logger("out"));
    pointer->x = pointer->y = 1;
    l->set_visible(true);
    frame(*l);
    EXPECT_TRUE(events.empty());
    pointer->x = 9;
    frame(*l);
    EXPECT_EQ(events, std::vector<std::string>{"out"});
}

TEST_F(Layer, DragFollowsThePointerUnderAScaledParent) {
    auto l = make_layer(filled(4, 4, PixelFormat::Alpha, ~0u));
    // Draggable: a press starts a drag and sends dragin instead of click.
    l->set_draggable(true);
    l->set_event_handler(kEventClick, logger("click"));
    l->set_event_handler(kEventDragIn, logger("in"));
    l->set_event_handler(kEventDrag, logger("drag"));
    l->set_event_handler(kEventDragOut, logger("out"));
    l->set_left(2);
    l->set_top(3);
    CMatrix2D parent;
    parent.scale(2, 2);  // the layer covers client pixels 4..11, 6..13
    pointer->x = 5;
    pointer->y = 7;
    pointer->press();
    frame(*l, parent);
    EXPECT_EQ(events, std::vector<std::string>{"in"});  // a draggable layer gets no click
    EXPECT_TRUE(l->is_dragging());
    events.clear();
    // hold clears the edge, so the next frame continues the press and sends drag rather than
    // starting again.
    pointer->hold();
    pointer->x = 8;
    pointer->y = 5;
    frame(*l, parent);
    // moved by the pointer's movement, in the layer's own left/top
    EXPECT_EQ(l->get_left(), 5);
    EXPECT_EQ(l->get_top(), 1);
    // and the world matrix already shows it this frame
    EXPECT_FLOAT_EQ(l->get_world_matrix().tx, 10.0f);
    EXPECT_EQ(events, std::vector<std::string>{"drag"});
    events.clear();
    pointer->release();
    frame(*l, parent);
    EXPECT_EQ(events, std::vector<std::string>{"out"});
    EXPECT_FALSE(l->is_dragging());
}

TEST_F(Layer, MaskAcceptance) {
    auto l = make_layer(filled(4, 4, PixelFormat::Alpha, ~0u));
    // A mask is kept only when it is Grey and the image's size: 4 x 3 is refused, and so is an
    // Alpha-format mask.
    l->set_mask(filled(4, 3, PixelFormat::Grey, 9));
    EXPECT_FALSE(l->get_mask());
    l->set_mask(filled(4, 4, PixelFormat::Alpha, 9));
    EXPECT_FALSE(l->get_mask());
    l->set_mask(filled(4, 4, PixelFormat::Grey, 9));
    EXPECT_TRUE(l->get_mask());
    l->set_image(filled(4, 4, PixelFormat::Alpha, ~0u));  // a new image drops the mask
    EXPECT_FALSE(l->get_mask());
}

// ---- drawing through the compositor ----

TEST_F(Layer, MovedLayerIsBlendedStraightFromItsImage) {
    // Opaque format: the stored alpha byte 00 still reaches the screen as ff.
    auto image = filled(3, 2, PixelFormat::Opaque, 0x00112233u);
    auto l = make_layer(image);
    l->set_left(-1);
    l->set_top(15);
    l->draw(CMatrix2D(), 255);
    // A plain move uses the image itself, with no transformed copy.
    EXPECT_EQ(l->get_transformed_image(), image);
    EXPECT_EQ(screen(0, 15), 0xFF112233u);
    EXPECT_EQ(screen(1, 15), 0xFF112233u);
    // At left -1 only image columns 1..2 fall on the screen, at x 0..1, and only row 15 fits in
    // the 16-pixel height.
    EXPECT_EQ(screen(2, 15), 0u);
    EXPECT_EQ(screen(0, 14), 0u);
}

TEST_F(Layer, MirroredAndTurnedLayersKeepEveryColumn) {
    // columns 10, 20, 30, 40 of a 4 x 1 image
    auto image = make_surface(4, 1, PixelFormat::Alpha);
    // The blue byte holds 10, 20, 30, 40 and the alpha is ff.
    for (int x = 0; x < 4; ++x) set_pixel(*image, x, 0, 0xFF000000u | uint32_t(10 * (x + 1)));
    auto l = make_layer(image);
    l->set_anchorx(2);
    l->set_left(4);
    l->set_top(4);
    l->set_reversex(true);
    l->draw(CMatrix2D(), 255);
    // mirrored around x = 6: 40, 30, 20, 10 at 4..7; alpha 255 over transparent keeps
    // the colour minus the formula's 255/256
    const int expect[4] = {39, 29, 19, 9};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(screen(4 + x, 4) & 0xFF, uint32_t(expect[x])) << x;
    EXPECT_EQ(screen(3, 4), 0u);
    EXPECT_EQ(screen(8, 4), 0u);

    renderer->clear();
    l->set_reversex(false);
    l->set_anchory(0);
    l->set_rotate(90);  // turned clockwise around (6, 4): a column at x = 5, y = 2..5
    l->draw(CMatrix2D(), 255);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(screen(5, 2 + y) & 0xFF, uint32_t(10 * (y + 1) - 1)) << y;
    EXPECT_EQ(screen(6, 2), 0u);
    EXPECT_EQ(screen(5, 6), 0u);
}

TEST_F(Layer, TurnedOpaqueImageHasTransparentCorners) {
    // White Opaque image with alpha byte 0, turned 45 degrees around its centre at (8, 8) on
    // screen.
    auto l = make_layer(filled(8, 8, PixelFormat::Opaque, 0x00FFFFFFu));
    l->set_anchorx(4);
    l->set_anchory(4);
    l->set_left(4);
    l->set_top(4);
    l->set_rotate(45);
    l->draw(CMatrix2D(), 255);
    // the corners of the box around the turned square are not drawn (not black)
    const CRect box = l->get_box();
    EXPECT_EQ(screen(box.get_left(), box.get_top()), 0u);
    // The centre is drawn with full alpha even though the stored alpha byte is 0.
    EXPECT_EQ(screen(8, 8) >> 24, 255u);
}

TEST_F(Layer, PictureFollowsImageContent) {
    auto image = filled(4, 4, PixelFormat::Alpha, 0xFF0000FFu);
    auto mask = filled(4, 4, PixelFormat::Grey, 255);
    auto l = make_layer(image);
    l->set_mask(mask);
    l->draw(CMatrix2D(), 255);
    // Blue 255 through a full mask comes out as 254 from the blend.
    EXPECT_EQ(screen(1, 1) & 0xFF, 254u);
    // the mask changes with no property change (a rule wipe): the picture follows
    mask->fill(0);
    renderer->clear();
    l->draw(CMatrix2D(), 255);
    EXPECT_EQ(screen(1, 1), 0u);
    mask->fill(255);
    image->fill(0xFF00FF00u);
    l->draw(CMatrix2D(), 255);
    // Green is the second byte; 254 again from the blend.
    EXPECT_EQ(screen(1, 1) >> 8 & 0xFF, 254u);
}

TEST_F(Layer, IntermediateGroupAppliesOpacityOnce) {
    auto root = std::make_shared<CCorvaneLayer>(renderer, nullptr);
    // a is yellow at group x 0 and b is blue at group x 2, so with the group at left 3 they cover
    // client x 3..6 and 5..8.
    auto a = std::make_shared<CCorvaneLayer>(renderer, nullptr, make_layer(filled(4, 4, PixelFormat::Opaque, 0xFFFF00u)));
    auto b = std::make_shared<CCorvaneLayer>(renderer, nullptr, make_layer(filled(4, 4, PixelFormat::Opaque, 0x0000FFu)));
    b->set_left(2);
    root->set_child("g.1", a);
    root->set_child("g.2", b);
    root->commit_back();
    auto g = root->find("g");
    g->set_left(3);
    g->set_alpha(128);
    g->set_intermediate_render(true);
    root->draw(CMatrix2D(), 255);
    // where the two overlap only the upper one shows, at half opacity: sa' = 127,
    // 255 x 127 / 256 = 126, 126 / (127 / 255) = 252.99
    EXPECT_EQ(screen(6, 1), 0x7F0000FCu);
    EXPECT_EQ(screen(3, 1), 0x7FFCFC00u);
    EXPECT_EQ(screen(2, 1), 0u);
    // The intermediate render sets the composition mode back to normal when it is done.
    EXPECT_EQ(renderer->get_composition_mode(), kCompositionNormal);
    // a child's change shows at the next frame
    b->set_visible(false);
    renderer->clear();
    root->draw(CMatrix2D(), 255);
    // With b hidden, (6, 1) shows a, and (7, 1), past a's last column 6, stays empty.
    EXPECT_EQ(screen(6, 1), 0x7FFCFC00u);
    EXPECT_EQ(screen(7, 1), 0u);
}

// A whole frame of turned, scaled, mirrored, masked and half-transparent layers in
// every mode is the same picture through the reference and the vector paths.
TEST(LayerScene, VectorPathsDrawTheSamePicture) {
    auto draw_scene = [](CompositeImpl impl, PixelFormat target_format) {
        // The implementation is chosen process-wide, which is why it is restored to Best at the
        // end.
        set_best_composite_impl(impl);
        auto renderer = std::make_shared<CTestRenderer>(96, 64, target_format);
        auto root = std::make_shared<CCorvaneLayer>(renderer, nullptr);
        // The seed restarts at 7 for each call, so every implementation draws the same
        // pseudo-random pixels.
        uint32_t seed = 7;
        auto image = [&](int w, int h, PixelFormat format) {
            auto s = make_surface(w, h, format);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    // Opaque images get their alpha byte forced to ff.
                    set_pixel(*s, x, y, format == PixelFormat::Opaque ? seed | 0xFF000000u : seed);
                }
            return s;
        };
        for (int i = 0; i < 10; ++i) {
            auto layer = renderer->create_layer();
            layer->set_image(image(20 + i, 15 + i, i % 3 == 0 ? PixelFormat::Opaque : PixelFormat::Alpha));
            if (i % 4 == 1) layer->set_mask(image(20 + i, 15 + i, PixelFormat::Grey));
            layer->set_left(i * 8 - 6);
            layer->set_top(i * 5 - 4);
            layer->set_anchorx(10);
            layer->set_anchory(7);
            layer->set_rotate(i * 37);
            layer->set_xscale(0x8000 + i * 0x3000);
            layer->set_yscale(0x10000 + i * 0x1000);
            layer->set_reversex(i % 2 == 1);
            layer->set_alpha(i % 3 == 1 ? 150 : 255);
            layer->set_layermode(static_cast<LayerMode>(i % 5));
            layer->set_colorkey(0x000000);
            layer->set_clip(i == 4 ? CRect::from_size(-3, 2, 40, 9) : CRect());
            root->set_child(std::to_string(i), std::make_shared<CCorvaneLayer>(renderer, nullptr, layer));
        }
        root->commit_back();
        root->draw(CMatrix2D(), 255);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x) pixels.push_back(renderer->screen()->get_pixel(x, y));
        return pixels;
    };
    for (PixelFormat format : {PixelFormat::Opaque, PixelFormat::Alpha}) {
        const auto ref = draw_scene(CompositeImpl::Reference, format);
        // A scene with more than 3000 non-zero pixels out of 96 × 64 = 6144 is not blank, so the
        // comparison means something.
        EXPECT_GT(std::count_if(ref.begin(), ref.end(), [](uint32_t p) { return p != 0; }), 3000);
        for (CompositeImpl impl : {CompositeImpl::Sse2, CompositeImpl::Avx2}) {
            // Implementations the processor cannot run are skipped.
            if (!composite_impl_available(impl)) continue;
            EXPECT_EQ(draw_scene(impl, format), ref) << composite_impl_name(impl) << " format " << static_cast<int>(format);
        }
    }
    set_best_composite_impl(CompositeImpl::Best);
}

} // namespace

TEST_F(Layer, StartingADragOnBothPagesRunsDraginOnce) {
    auto node = std::make_shared<CCorvaneLayer>(renderer, nullptr, renderer->create_layer());
    node->set_draggable(true);
    node->set_image(filled(4, 4, PixelFormat::Alpha, ~0u));
    node->set_event_handler(kEventDragIn, logger("in"));
    // Around a transition the two pages are separate layers.
    ASSERT_NE(node->get_back_display(), node->get_display());
    ASSERT_NE(node->get_layer(true), node->get_layer(false));
    // Starting the drag on both pages queues dragin once, yet both layers are set dragging.
    node->start_drag(true);
    renderer->pointer->run_pending();
    EXPECT_EQ(events, std::vector<std::string>{"in"});
    EXPECT_TRUE(std::static_pointer_cast<CLayer>(node->get_layer(true))->is_dragging());
    EXPECT_TRUE(std::static_pointer_cast<CLayer>(node->get_layer(false))->is_dragging());
}
