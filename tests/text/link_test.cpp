// Links in a text layer: which characters a link holds, hovering (the pulse of the
// overlays), clicking (the action, every link disabled), enabling and the page's end.
#include <gtest/gtest.h>

#include "display/pointer.h"
#include "text/linkable_text_layer.h"
#include "text_fixture.h"

namespace corvane::test {
namespace {

class Links : public ::testing::Test {
protected:
    Links() {
        (void)renderer->initialize(nullptr, 160, 120);
        property.face = property.rubyface = kBoxFace;
        property.width = 96;
        layer.set_property(property);
        pointer->set_input(input);
    }
    void set(const CScriptBlock::Params& params) {
        property.apply(params);
        layer.set_property(property);
    }
    // One frame as the engine runs it: the pointer pass queues the characters' handlers,
    // they run after it, and the links act on what they noted.
    void frame() {
        layer.prepare(CMatrix2D(), 255.0f);
        pointer->run_pending();
        pointer->clear_consumed();
        layer.update();
    }
    void move(int x, int y) {
        input->x = x;
        input->y = y;
    }
    void click(int x, int y) {
        move(x, y);
        input->edge = true;
        frame();
        input->edge = false;
    }
    CLinkableTextLayer::Action count(int& n) {
        return [&n] { ++n; };
    }
    std::vector<int> overlay_alphas(const CLinkableTextLayer::COneLink& link) {
        std::vector<int> out;
        for (const auto& c : link.chars) out.push_back(c->overlay ? c->overlay->get_alpha() : -1);
        return out;
    }

    std::shared_ptr<CSoftwareRenderer> renderer = std::make_shared<CSoftwareRenderer>();
    std::shared_ptr<CTweenRegistry> tweens = std::make_shared<CTweenRegistry>();
    std::mt19937 random{7};
    std::shared_ptr<CFontRenderer> fonts = std::make_shared<CFontRenderer>(
        std::vector<std::shared_ptr<CFont>>{std::make_shared<CBoxFont>()}, renderer);
    std::shared_ptr<CTestPointer> input = std::make_shared<CTestPointer>();
    std::shared_ptr<CPointerContext> pointer = std::make_shared<CPointerContext>();
    CTextProperty property;
    CLinkableTextLayer layer{fonts, renderer, *tweens, random, pointer};
};

TEST_F(Links, ALinkHoldsTheCharactersPlacedWhileItIsOpen) {
    set({{"spacetop", "2"}, {"spacemiddle", "3"}, {"spacebottom", "5"}});
    int a = 0, b = 0;
    layer.add_text(A);
    layer.begin_link(count(a));
    EXPECT_TRUE(layer.in_link());
    layer.add_text(I);
    layer.add_unit(U, "ab");
    // A second link closes the first; the text after it is the second's.
    layer.begin_link(count(b));
    layer.add_text(E);
    layer.end_link();
    EXPECT_FALSE(layer.in_link());
    layer.add_text(O);

    const auto& links = layer.links();
    ASSERT_EQ(links.size(), 2u);
    ASSERT_EQ(links[0]->chars.size(), 4u);  // I, U and its two ruby letters
    ASSERT_EQ(links[1]->chars.size(), 1u);
    EXPECT_EQ(links[0]->layer, &layer);
    std::vector<int> sequences;
    for (const auto& c : links[0]->chars) sequences.push_back(c->sequence);
    EXPECT_EQ(sequences, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(links[1]->chars[0]->sequence, 5);

    // The overlay covers the cell: main rows from the ruby row down to the line's
    // bottom, ruby rows from the line's top; as wide as the advance; additive, dark.
    const auto& main = *links[0]->chars[0];
    ASSERT_TRUE(main.overlay);
    EXPECT_EQ(main.overlay->get_width(), 24);
    EXPECT_EQ(main.overlay->get_height(), 24 + 3 + 5);
    EXPECT_EQ(main.overlay->get_top(), -3);
    EXPECT_EQ(main.overlay->get_layermode(), LayerMode::Add);
    EXPECT_EQ(main.overlay->get_alpha(), 0);
    const auto& ruby = *links[0]->chars[2];
    ASSERT_TRUE(ruby.is_ruby);
    ASSERT_TRUE(ruby.overlay);
    EXPECT_EQ(ruby.overlay->get_width(), 4);
    EXPECT_EQ(ruby.overlay->get_height(), 8 + 2);
    EXPECT_EQ(ruby.overlay->get_top(), -2);
    // Clickable as soon as made.
    EXPECT_TRUE(main.get_event_handler(kEventClick));
    EXPECT_TRUE(main.get_event_handler(kEventRollover));
    EXPECT_TRUE(main.get_event_handler(kEventRollout));
}

TEST_F(Links, LayingOutClosesTheOpenLinkAndAUnitThatDoesNotFitJoinsNothing) {
    int n = 0;
    layer.begin_link(count(n));
    layer.add_text(A);
    (void)layer.character_info();  // lays the page out
    EXPECT_FALSE(layer.in_link());
    layer.add_text(I);
    ASSERT_EQ(layer.links().size(), 1u);
    EXPECT_EQ(layer.links()[0]->chars.size(), 1u);

    layer.begin_link(count(n));
    set({{"width", "20"}});
    EXPECT_EQ(layer.add_text(U), CTextLayer::kTooWide);
    EXPECT_TRUE(layer.links()[1]->chars.empty());
}

TEST_F(Links, HoverPulsesTheWholeLinkAcrossLinesUntilThePointerLeaves) {
    // Three characters of 24 in a rectangle of 48: the link wraps after two.
    set({{"width", "48"}});
    int n = 0;
    layer.add_text(A);
    layer.begin_link(count(n));
    layer.add_text(I + U + E);
    layer.end_link();
    const auto& link = *layer.links()[0];
    ASSERT_EQ(layer.character_info()[3].line, 1);
    frame();
    EXPECT_FALSE(link.highlighted);

    // The pointer over the last character (second line, x 24..47, y 40..63).
    move(30, 40);
    frame();
    EXPECT_TRUE(link.highlighted);
    EXPECT_EQ(n, 0);
    const uint64_t dark = layer.get_content_signature();
    tweens->advance(1000);
    tweens->advance(1250);
    EXPECT_EQ(overlay_alphas(link), (std::vector<int>{64, 64, 64}));
    EXPECT_NE(layer.get_content_signature(), dark);
    // It starts again from dark after each play, as long as the pointer stays.
    tweens->advance(1500);
    tweens->advance(1600);
    EXPECT_EQ(overlay_alphas(link), (std::vector<int>{25, 25, 25}));
    // Hovering on does not restart it.
    move(2, 40);
    frame();
    tweens->advance(1700);
    EXPECT_EQ(overlay_alphas(link), (std::vector<int>{51, 51, 51}));

    // Leaving lets the play under way run out; then the overlays are dark for good.
    move(150, 110);
    frame();
    EXPECT_FALSE(link.highlighted);
    tweens->advance(1900);
    EXPECT_EQ(overlay_alphas(link), (std::vector<int>{102, 102, 102}));
    tweens->advance(2000);
    EXPECT_EQ(overlay_alphas(link), (std::vector<int>{0, 0, 0}));
    tweens->advance(2300);
    EXPECT_EQ(overlay_alphas(link), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(tweens->size(), 0u);

    // Back over it: a new pulse from dark.
    move(30, 40);
    frame();
    tweens->advance(2400);
    tweens->advance(2525);
    EXPECT_EQ(overlay_alphas(link), (std::vector<int>{32, 32, 32}));
}

TEST_F(Links, AClickRunsTheActionOnceAndDisablesEveryLinkUntilEnabled) {
    int first = 0, second = 0;
    layer.begin_link(count(first));
    layer.add_text(A);
    layer.begin_link(count(second));
    layer.add_text(I);
    layer.end_link();
    layer.add_text(U);
    frame();

    // Plain text is no link.
    click(60, 20);
    EXPECT_EQ(first + second, 0);

    // The second link is hovered and lit when the first is clicked.
    move(30, 20);
    frame();
    tweens->advance(1000);
    tweens->advance(1100);
    ASSERT_TRUE(layer.links()[1]->highlighted);
    click(5, 20);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    for (const auto& link : layer.links()) {
        EXPECT_FALSE(link->highlighted);
        EXPECT_EQ(overlay_alphas(*link), (std::vector<int>{0}));
        EXPECT_FALSE(link->chars[0]->get_event_handler(kEventClick));
    }
    tweens->advance(1200);
    EXPECT_EQ(tweens->size(), 0u);
    EXPECT_EQ(overlay_alphas(*layer.links()[1]), (std::vector<int>{0}));
    // Disabled: neither clicks nor hovering do anything.
    click(5, 20);
    click(30, 20);
    frame();
    EXPECT_EQ(first + second, 1);
    EXPECT_FALSE(layer.links()[1]->highlighted);

    // A link made now is enabled at once, the old ones stay off.
    int third = 0;
    layer.begin_link(count(third));
    layer.add_text(E);
    layer.end_link();
    click(80, 20);
    EXPECT_EQ(third, 1);

    layer.enable_links();
    click(30, 20);
    EXPECT_EQ(second, 1);
    layer.enable_links();
    layer.disable_links();
    click(30, 20);
    EXPECT_EQ(second, 1);
}

TEST_F(Links, DisablingALitLinkDarkensIt) {
    int n = 0;
    layer.begin_link(count(n));
    layer.add_text(A);
    layer.end_link();
    move(5, 20);
    frame();
    frame();
    tweens->advance(1000);
    tweens->advance(1250);
    const auto& link = *layer.links()[0];
    EXPECT_EQ(overlay_alphas(link), (std::vector<int>{64}));
    layer.disable_links();
    EXPECT_EQ(overlay_alphas(link), (std::vector<int>{0}));
    tweens->advance(1400);
    EXPECT_EQ(overlay_alphas(link), (std::vector<int>{0}));
    EXPECT_EQ(tweens->size(), 0u);
}

TEST_F(Links, ThePageEndTakesItsLinks) {
    int n = 0;
    layer.begin_link(count(n));
    layer.add_text(A);
    move(5, 20);
    frame();
    ASSERT_TRUE(layer.links()[0]->highlighted);
    CTextTween hide;
    hide.property = CTextTween::Alpha;
    hide.diff = -255;
    hide.time = 100;
    hide.in = false;
    // With a hide effect the old characters stay on screen a while, but answer nothing.
    layer.page_clear({hide});
    EXPECT_TRUE(layer.links().empty());
    EXPECT_FALSE(layer.in_link());
    click(5, 20);
    EXPECT_EQ(n, 0);
    // Text after the page end is plain.
    layer.add_text(I);
    EXPECT_TRUE(layer.links().empty());
    layer.begin_link(count(n));
    layer.add_text(U);
    layer.page_clear_now();
    EXPECT_TRUE(layer.links().empty());
    EXPECT_FALSE(layer.in_link());
}

TEST_F(Links, TheOverlayAddsWhiteOverTheCell) {
    set({{"spacemiddle", "4"}, {"spacebottom", "4"}});
    int n = 0;
    layer.begin_link(count(n));
    layer.add_text(A);
    layer.end_link();
    layer.add_text(I);
    move(5, 20);
    frame();
    tweens->advance(1000);
    tweens->advance(1250);
    auto screen = renderer->screen();
    screen->fill(0xFF000000u);
    layer.draw(CMatrix2D(), 255.0f);
    // The glyph spans y 12..35, the cell 8..39: above and below the glyph the overlay
    // alone lights the black by 64 x 255 / 256; past the cell and over the plain
    // character beside it nothing is lit.
    auto colour = [&](int x, int y) { return screen->get_pixel(x, y) & 0xFFFFFFu; };
    EXPECT_EQ(colour(5, 9), 0x3F3F3Fu);
    EXPECT_EQ(colour(5, 38), 0x3F3F3Fu);
    EXPECT_EQ(colour(5, 41), 0u);
    EXPECT_EQ(colour(30, 9), 0u);
}

} // namespace
} // namespace corvane::test
