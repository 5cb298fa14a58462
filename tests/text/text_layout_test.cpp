// Text layout with the box font: 24-pixel characters (ASCII 12), lines 32 high (8 of
// ruby above 24 of text), the text rectangle 96 wide unless a test says otherwise.
#include <gtest/gtest.h>

#include "display/display_object.h"
#include "text_fixture.h"

namespace corvane::test {
namespace {

using Places = std::vector<TextFixture::CPlace>;

class TextLayout : public ::testing::Test, public TextFixture {};

TEST_F(TextLayout, CharactersSitUnderTheRubyRow) {
    set({{"left", "10"}, {"top", "20"}});
    EXPECT_EQ(layer.add_text(A + I), 2);
    EXPECT_EQ(places(), (Places{{0, 10, 28}, {0, 34, 28}}));
    EXPECT_EQ(layer.text_height(), 32);
    EXPECT_EQ(layer.widest_line(), 48);
}

TEST_F(TextLayout, WordsStayWholeDigitsDoNot) {
    struct Case {
        std::string text;
        Places expected;
    };
    const Case cases[] = {
        // "abcdefgh" exactly fills the line.
        {"abcdefgh", {{0, 0, 8}, {0, 12, 8}, {0, 24, 8}, {0, 36, 8}, {0, 48, 8}, {0, 60, 8}, {0, 72, 8}, {0, 84, 8}}},
        // "abc defgh": the second word goes down whole.
        {"abc defgh",
         {{0, 0, 8}, {0, 12, 8}, {0, 24, 8}, {0, 36, 8}, {1, 0, 40}, {1, 12, 40}, {1, 24, 40}, {1, 36, 40},
          {1, 48, 40}}},
        {"123456789",
         {{0, 0, 8}, {0, 12, 8}, {0, 24, 8}, {0, 36, 8}, {0, 48, 8}, {0, 60, 8}, {0, 72, 8}, {0, 84, 8},
          {1, 0, 40}}},
    };
    for (const Case& c : cases) {
        layer.page_clear_now();
        EXPECT_EQ(layer.add_text(c.text), int(c.expected.size())) << c.text;
        EXPECT_EQ(places(), c.expected) << c.text;
    }
}

TEST_F(TextLayout, UnitWiderThanTheLineIsRefused) {
    size_t rest = 99;
    EXPECT_EQ(layer.add_text(A + "abcdefghi" + I, &rest), CTextLayer::kTooWide);
    EXPECT_EQ(rest, 2u);
    EXPECT_EQ(layer.character_count(), 1);
    EXPECT_EQ(places(), (Places{{0, 0, 8}}));
}

TEST_F(TextLayout, HangingAndItsOffForm) {
    EXPECT_EQ(layer.add_text(A + I + U + E + kMaru), 5);
    EXPECT_EQ(places().back(), (TextFixture::CPlace{0, 96, 8}));
    EXPECT_EQ(layer.widest_line(), 120);

    layer.page_clear_now();
    set({{"hung", "0"}});
    EXPECT_EQ(layer.add_text(A + I + U + E + kMaru), 5);
    EXPECT_EQ(places(), (Places{{0, 0, 8}, {0, 24, 8}, {0, 48, 8}, {1, 0, 40}, {1, 24, 40}}));
}

TEST_F(TextLayout, OpeningBracketIsCarriedWithTheNextCharacter) {
    EXPECT_EQ(layer.add_text(A + I + U + kOpenBracket + E), 5);
    EXPECT_EQ(places(), (Places{{0, 0, 8}, {0, 24, 8}, {0, 48, 8}, {1, 0, 40}, {1, 24, 40}}));
}

TEST_F(TextLayout, ClosingBracketAfterHungFullStopPullsDown) {
    // The full stop hangs; the closing bracket cannot hang after it (the line is already
    // too wide), so both go down with the character before them.
    EXPECT_EQ(layer.add_text(A + I + U + E + kMaru + kCloseBracket), 6);
    EXPECT_EQ(places(), (Places{{0, 0, 8}, {0, 24, 8}, {0, 48, 8}, {1, 0, 40}, {1, 24, 40}, {1, 48, 40}}));
    // Without hanging, the same.
    layer.page_clear_now();
    set({{"hung", "0"}});
    EXPECT_EQ(layer.add_text(A + I + U + E + kMaru + kCloseBracket), 6);
    EXPECT_EQ(places(), (Places{{0, 0, 8}, {0, 24, 8}, {0, 48, 8}, {1, 0, 40}, {1, 24, 40}, {1, 48, 40}}));
}

TEST_F(TextLayout, HeadProhibitedRunsEndWhereTheyCan) {
    // A line of full stops after one character: every step pulls one block down until
    // the line above keeps one; nothing loops.
    set({{"hung", "0"}});
    std::string text = A;
    for (int i = 0; i < 9; ++i) text += kMaru;
    EXPECT_EQ(layer.add_text(text), 10);
    const auto p = places();
    ASSERT_EQ(p.size(), 10u);
    EXPECT_EQ(p.front().line, 0);
}

TEST_F(TextLayout, IndentAfterOpeningBracket) {
    layer.set_indent({{kOpenBracket, kCloseBracket}}, 0, false);
    EXPECT_EQ(layer.add_text(kOpenBracket + A + I + U + E + O + kCloseBracket + A + I + U), 10);
    EXPECT_EQ(places(), (Places{{0, 0, 8},
                                {0, 24, 8},
                                {0, 48, 8},
                                {0, 72, 8},
                                {1, 24, 40},
                                {1, 48, 40},
                                {1, 72, 40},
                                {2, 0, 72}, // after the closing bracket the margin is gone
                                {2, 24, 72},
                                {2, 48, 72}}));
}

TEST_F(TextLayout, IndentRangeAndNewLine) {
    // The opening bracket beyond the range opens nothing.
    layer.set_indent({{kOpenBracket, kCloseBracket}}, 1, false);
    EXPECT_EQ(layer.add_text(A + kOpenBracket + I + U + E), 5);
    EXPECT_EQ(places().back(), (TextFixture::CPlace{1, 0, 40}));
    // Within it, a forced line break keeps the margin, and so does a page break.
    layer.page_clear_now();
    EXPECT_EQ(layer.add_text(kOpenBracket + A + "\n" + I), 3);
    EXPECT_EQ(places().back(), (TextFixture::CPlace{1, 24, 40}));
    layer.page_clear_now();
    EXPECT_EQ(layer.add_text(U), 1);
    EXPECT_EQ(places().back(), (TextFixture::CPlace{0, 24, 8}));
}

TEST_F(TextLayout, IndentSpacerAloneIsNeverHeldBack) {
    // The margin of 24 and an opening parenthesis leave no room for the word: the
    // parenthesis stays, the word starts the next line at the margin.
    layer.set_indent({{kOpenBracket, kCloseBracket}}, 0, false);
    EXPECT_EQ(layer.add_text(kOpenBracket + A + I + U + kOpenParen + "abcdef"), 11);
    const auto p = places();
    EXPECT_EQ(p[4], (TextFixture::CPlace{1, 24, 40}));
    EXPECT_EQ(p[5], (TextFixture::CPlace{2, 24, 72}));
}

TEST_F(TextLayout, Alignment) {
    struct Case {
        const char* align;
        std::string text;
        std::vector<int> xs;
    };
    const Case cases[] = {
        {"left", A + I, {0, 24}},
        {"center", A, {36}},
        {"right", A + I, {48, 72}},
        {"equalize", A + I + U, {0, 36, 72}},
        {"equalize", A, {0}},
    };
    for (const Case& c : cases) {
        layer.page_clear_now();
        set({{"align", c.align}});
        layer.add_text(c.text);
        std::vector<int> xs;
        for (const auto& p : places()) xs.push_back(p.x);
        EXPECT_EQ(xs, c.xs) << c.align;
    }
}

TEST_F(TextLayout, RubySpreadsTheNarrowerRow) {
    // Four ruby characters (8 each) over one base character (24): the base is spread.
    EXPECT_EQ(layer.add_unit(A, A + I + U + E), 5);
    EXPECT_EQ(places(), (Places{{0, 4, 8}}));
    EXPECT_EQ(places(true), (Places{{0, 0, 0}, {0, 8, 0}, {0, 16, 0}, {0, 24, 0}}));
    EXPECT_EQ(layer.widest_line(), 32);
    // One ruby character over two base characters (48): the ruby is spread.
    layer.page_clear_now();
    EXPECT_EQ(layer.add_unit(A + I, U), 3);
    EXPECT_EQ(places(), (Places{{0, 0, 8}, {0, 24, 8}}));
    EXPECT_EQ(places(true), (Places{{0, 20, 0}}));
}

TEST_F(TextLayout, StyleMakesLinesTaller) {
    struct Case {
        const char* style;
        int height;
        int y;
    };
    const Case cases[] = {
        {"", 32, 8}, {"shadow", 34, 9}, {"outline", 36, 10}, {"outline_shadow", 38, 11}, {"shadow,outline", 38, 11},
    };
    for (const Case& c : cases) {
        layer.page_clear_now();
        set({{"style", c.style}});
        layer.add_text(A);
        EXPECT_EQ(layer.text_height(), c.height) << c.style;
        EXPECT_EQ(places()[0].y, c.y) << c.style;
    }
}

TEST_F(TextLayout, OverflowRestoresTheCounter) {
    set({{"width", "48"}, {"height", "64"}});
    size_t rest = 0;
    EXPECT_EQ(layer.add_text(A + I + U + E + O, &rest), CTextLayer::kOverflow);
    EXPECT_EQ(rest, 8u);
    EXPECT_EQ(layer.character_count(), 4);
    EXPECT_EQ(places().size(), 4u);
}

TEST_F(TextLayout, HeldBackBlockIsKeptWhenThePageIsFull) {
    set({{"width", "48"}, {"height", "64"}});
    size_t rest = 0;
    EXPECT_EQ(layer.add_text(A + I + U + kOpenBracket + E, &rest), CTextLayer::kOverflow);
    EXPECT_EQ(rest, 8u);
    EXPECT_EQ(layer.character_count(), 4);
    EXPECT_EQ(places(), (Places{{0, 0, 8}, {0, 24, 8}, {1, 0, 40}, {1, 24, 40}}));
}

TEST_F(TextLayout, UnitTallerThanThePageIsTooWideOnAnEmptyPage) {
    set({{"height", "40"}});
    EXPECT_EQ(layer.add_text(A + "\n" + I), CTextLayer::kOverflow);
    layer.page_clear_now();
    set({{"size", "40"}});
    EXPECT_EQ(layer.add_text(A), CTextLayer::kTooWide);
    EXPECT_EQ(layer.character_count(), 0);
    // An indentation alone on the page counts as an empty page.
    layer.page_clear_now();
    set({{"size", "24"}, {"height", "32"}});
    layer.set_indent({{kOpenBracket, kCloseBracket}}, 0, false);
    EXPECT_EQ(layer.add_text(kOpenBracket + A + I + U), 4);
    layer.page_clear_now();
    EXPECT_EQ(layer.add_text("abcdefg"), CTextLayer::kTooWide);
}

TEST_F(TextLayout, TextCutShortNeverReadsPastItsEnd) {
    // Lead bytes and truncated sequences at the very end of a heap buffer of their own
    // size, so that AddressSanitizer sees a read past it.
    auto exact = [](const std::string& s) { return std::vector<char>(s.begin(), s.end()); };
    const std::string sjis[] = {A + "\x82", "\x82", "\x81"};
    for (const std::string& s : sjis) {
        layer.page_clear_now();
        const std::vector<char> buf = exact(s);
        EXPECT_GT(layer.add_text(std::string_view(buf.data(), buf.size())), 0);
    }
    layer.set_code_mode(CodeMode::Utf8);
    const std::string utf8[] = {"\xE3\x81", "\xE3", "a\xF0\x9F"};
    for (const std::string& s : utf8) {
        layer.page_clear_now();
        const std::vector<char> buf = exact(s);
        const std::string_view text(buf.data(), buf.size());
        EXPECT_GE(layer.add_text(text), 0);
        EXPECT_GE(layer.add_unit(text, text), 0);
    }
}

TEST_F(TextLayout, ProhibitSetsFollowTheCodeMode) {
    layer.set_code_mode(CodeMode::Utf8);
    const std::string a8 = "\xE3\x81\x82", maru8 = "\xE3\x80\x82";
    EXPECT_EQ(layer.add_text(a8 + a8 + a8 + a8 + maru8), 5);
    EXPECT_EQ(places().back(), (TextFixture::CPlace{0, 96, 8}));
    // Given sets replace the defaults; an empty set means the default again.
    layer.page_clear_now();
    layer.set_prohibit({"x"}, {});
    EXPECT_EQ(layer.add_text(a8 + a8 + a8 + a8 + maru8 + "x"), 6);
    const auto p = places();
    EXPECT_EQ(p[4], (TextFixture::CPlace{1, 0, 40}));
    EXPECT_EQ(p[5], (TextFixture::CPlace{1, 24, 40}));
}

TEST_F(TextLayout, GlyphFollowsTheText) {
    CDisplayObject glyph;
    layer.place_glyph(glyph, 24, 24);
    EXPECT_EQ(std::pair(glyph.get_left(), glyph.get_top()), std::pair(0, 8));
    layer.add_text(A + I);
    layer.place_glyph(glyph, 24, 24);
    EXPECT_EQ(std::pair(glyph.get_left(), glyph.get_top()), std::pair(48, 8));
    layer.add_text(U + E);
    layer.place_glyph(glyph, 24, 24);
    EXPECT_EQ(std::pair(glyph.get_left(), glyph.get_top()), std::pair(96, 8));
    set({{"hung", "0"}});
    layer.place_glyph(glyph, 24, 24);
    EXPECT_EQ(std::pair(glyph.get_left(), glyph.get_top()), std::pair(0, 40));
    // Vertical (64 across): after the second character of the rightmost column.
    layer.page_clear_now();
    set({{"height", "64"}, {"vertical", "1"}});
    layer.add_text(A + I);
    layer.place_glyph(glyph, 24, 24);
    EXPECT_EQ(std::pair(glyph.get_left(), glyph.get_top()), std::pair(32, 48));
}

TEST_F(TextLayout, DrawsCharactersAndTurnsVerticalLines) {
    auto screen = renderer->screen();
    auto lit = [&](int x, int y) { return (screen->get_pixel(x, y) >> 24) != 0; };
    set({{"left", "10"}, {"top", "20"}});
    layer.add_text(A);
    renderer->clear();
    layer.draw(CMatrix2D(), 255.0f);
    EXPECT_TRUE(lit(11, 29));
    EXPECT_TRUE(lit(33, 51));
    EXPECT_FALSE(lit(35, 29));
    EXPECT_FALSE(lit(11, 26));

    // Vertical: 64 across (two columns of 32), the first column on the right.
    layer.page_clear_now();
    set({{"left", "0"}, {"top", "0"}, {"height", "64"}, {"vertical", "1"}});
    layer.add_text(A + I + "\n" + U);
    renderer->clear();
    layer.draw(CMatrix2D(), 255.0f);
    EXPECT_TRUE(lit(44, 2));   // first column, first character (x 32..56, y 0..24)
    EXPECT_TRUE(lit(44, 40));  // its second character
    EXPECT_FALSE(lit(60, 10)); // the ruby row stays empty
    EXPECT_TRUE(lit(12, 10));  // second column (x 0..24)
    EXPECT_FALSE(lit(12, 40));
}

} // namespace
} // namespace corvane::test
