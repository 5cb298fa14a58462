// Effects of the text layer: per-character and per-block tweens, their order, and the
// page break that plays a hide effect.
#include <gtest/gtest.h>

#include <algorithm>

#include "text_fixture.h"

namespace corvane::test {
namespace {

// Each test gets its own TextFixture, so the layer, the hand-driven tween registry and the seeded
// random generator start fresh every time.
class TextEffects : public ::testing::Test, public TextFixture {
protected:
    // Alphas in character_info order, of main characters only, or of ruby characters only when
    // ruby is true.
    std::vector<int> alphas(bool ruby = false) {
        std::vector<int> out;
        for (const auto& c : layer.character_info())
            if (c.ruby == ruby) out.push_back(c.alpha);
        return out;
    }
    // As an in effect this starts each character at 255 + diff = 0 and eases it to 255 over time
    // ms, with delay staggering characters by order.
    static CTextTween fade_in(int time, int delay) {
        CTextTween t;
        t.property = CTextTween::Alpha;
        t.diff = -255;
        t.time = time;
        t.delay = delay;
        return t;
    }
};

TEST_F(TextEffects, InEffectEasesFromTheDifferenceBackInOrder) {
    layer.add_text(A + I);
    layer.start_effect({fade_in(100, 50)}, true);
    // Shown at the start value at once, before the registry runs.
    EXPECT_EQ(alphas(), (std::vector<int>{0, 0}));
    EXPECT_FALSE(layer.effects_complete());
    tweens->advance(1000);
    EXPECT_EQ(alphas(), (std::vector<int>{0, 0}));
    // The tweens started at the first advance, 1000. At 1050 the first character is 50 of 100 ms
    // in, so 255 × 50 / 100 = 127.5 reads back as 127. The second, delayed 50 ms, has not begun.
    tweens->advance(1050);
    EXPECT_EQ(alphas(), (std::vector<int>{127, 0}));
    tweens->advance(1100);
    EXPECT_EQ(alphas(), (std::vector<int>{255, 127}));
    EXPECT_FALSE(layer.effects_complete());
    tweens->advance(1150);
    EXPECT_EQ(alphas(), (std::vector<int>{255, 255}));
    EXPECT_TRUE(layer.effects_complete());
}

TEST_F(TextEffects, OutEffectAndEachProperty) {
    struct Case {
        int property;
        int diff;
        int start, end;  // the value read back before and after
    };
    // Out effects run from the current value to value + diff. Scales read back with 0x10000 as
    // one, and diff adds percent: 0x10000 + 50% is 0x18000.
    const Case cases[] = {
        {CTextTween::Left, 10, 0, 10},         {CTextTween::Top, -8, 8, 0},
        {CTextTween::Alpha, -255, 255, 0},     {CTextTween::XScale, 50, 0x10000, 0x18000},
        {CTextTween::YScale, -50, 0x10000, 0x8000}, {CTextTween::Rotate, 90, 0, 90},
    };
    for (const Case& c : cases) {
        // Clearing the page leaves one fresh character at the top-left, where x is 0 and y is 8.
        layer.page_clear_now();
        layer.add_text(A);
        CTextTween t;
        t.property = c.property;
        t.diff = c.diff;
        t.time = 100;
        t.in = false;
        layer.start_effect({t}, false);
        auto value = [&] {
            const auto info = layer.character_info()[0];
            switch (c.property) {
            case CTextTween::Left: return info.x;
            case CTextTween::Top: return info.y;
            case CTextTween::XScale: return int(info.xscale);
            case CTextTween::YScale: return int(info.yscale);
            case CTextTween::Rotate: return info.rotate;
            default: return info.alpha;
            }
        };
        EXPECT_EQ(value(), c.start) << c.property;
        // The first advance starts the tween, and the second, 100 ms later, is at its end.
        tweens->advance(2000);
        tweens->advance(2100);
        EXPECT_EQ(value(), c.end) << c.property;
    }
}

TEST_F(TextEffects, RubySharesTheOrderOfItsBase) {
    // Two base characters, four ruby: ruby 0 and 1 start with base 0, 2 and 3 with base 1.
    layer.add_unit(A + I, "abcd");
    layer.add_text(U);
    // Zero time makes each tween jump to its end once its delay is over, so each 10 ms step
    // reveals exactly one order position.
    layer.start_effect({fade_in(0, 10)}, false);
    tweens->advance(1000);
    tweens->advance(1001);
    EXPECT_EQ(alphas(), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(alphas(true), (std::vector<int>{255, 255, 0, 0}));
    tweens->advance(1011);
    EXPECT_EQ(alphas(), (std::vector<int>{255, 255, 0}));
    EXPECT_EQ(alphas(true), (std::vector<int>{255, 255, 255, 255}));
    tweens->advance(1021);
    EXPECT_EQ(alphas(), (std::vector<int>{255, 255, 255}));
}

TEST_F(TextEffects, EntireActsOnBlocks) {
    layer.add_unit(A + I, "ab");
    layer.add_text(U);
    CTextTween t = fade_in(0, 10);
    t.entire = true;
    // With entire set, the tween drives one block_alpha per block instead of each character's
    // alpha.
    layer.start_effect({t}, false);
    auto block_alphas = [&] {
        std::vector<int> out;
        for (const auto& c : layer.character_info()) out.push_back(c.block_alpha);
        return out;
    };
    // Characters keep their own alpha; the blocks fade, the second one (first main
    // character 2) two steps later.
    EXPECT_EQ(alphas(), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(block_alphas(), (std::vector<int>{0, 0, 0, 0, 0}));
    tweens->advance(1000);
    tweens->advance(1001);
    // The first four entries are the unit's two base and two ruby characters, which form one
    // block. The last is U's block, whose order 2 puts it 20 ms behind.
    EXPECT_EQ(block_alphas(), (std::vector<int>{255, 255, 255, 255, 0}));
    tweens->advance(1011);
    EXPECT_EQ(block_alphas().back(), 0);
    tweens->advance(1021);
    EXPECT_EQ(block_alphas().back(), 255);
}

TEST_F(TextEffects, RandomDelayStartsEveryCharacterOnce) {
    layer.add_text(A + I + U + E + O + A + I + U);
    CTextTween t = fade_in(0, 10);
    t.randomdelay = true;
    // The order is shuffled from the seeded generator. Each 10 ms step must light exactly one more
    // character, and the sorted first-seen steps show that no position is shared or skipped.
    layer.start_effect({t}, false);
    tweens->advance(1000);
    std::vector<int> first_seen(8, -1);
    for (int step = 0; step < 8; ++step) {
        tweens->advance(uint32_t(1001 + step * 10));
        const auto a = alphas();
        EXPECT_EQ(std::count(a.begin(), a.end(), 255), step + 1);
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] == 255 && first_seen[i] < 0) first_seen[i] = step;
    }
    std::vector<int> sorted = first_seen;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(TextEffects, ContinuedRevealTakesOnlyNewCharacters) {
    layer.add_text(A);
    layer.start_effect({fade_in(100, 0)}, true);
    // Finishing jumps every running tween to its end without the registry advancing.
    layer.finish_effects();
    // Every running tween is at its end at once, before the registry runs.
    EXPECT_EQ(alphas(), (std::vector<int>{255}));
    EXPECT_TRUE(layer.effects_complete());
    layer.add_text(I);
    // With true, only the character added since the last reveal takes the effect, so A stays lit.
    layer.start_effect({fade_in(100, 0)}, true);
    EXPECT_EQ(alphas(), (std::vector<int>{255, 0}));
    // A replay starts all of them again.
    layer.start_effect({fade_in(100, 0)}, false);
    EXPECT_EQ(alphas(), (std::vector<int>{0, 0}));
    layer.stop_effects();
    EXPECT_TRUE(layer.effects_complete());
}

TEST_F(TextEffects, PageClearPlaysTheHideEffectOnOutgoingLines) {
    layer.add_text(A + I);
    CTextTween hide;
    hide.property = CTextTween::Alpha;
    hide.diff = -255;
    hide.time = 100;
    hide.in = false;
    // Hidden lines leave character_info at once but keep drawing as outgoing lines until the hide
    // tween ends.
    layer.page_clear({hide});
    EXPECT_EQ(layer.character_count(), 0);
    EXPECT_TRUE(layer.character_info().empty());
    EXPECT_FALSE(layer.outgoing_complete());
    auto screen = renderer->screen();
    renderer->clear();
    layer.draw(CMatrix2D(), 255.0f);
    // (2, 10) lies inside the first glyph's box, so a nonzero alpha byte there means the outgoing
    // character is still drawn.
    EXPECT_NE(screen->get_pixel(2, 10) >> 24, 0u);  // still drawn
    tweens->advance(1000);
    tweens->advance(1100);
    EXPECT_TRUE(layer.outgoing_complete());
    renderer->clear();
    layer.draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(screen->get_pixel(2, 10) >> 24, 0u);
    // The new page starts at the top.
    layer.add_text(U);
    EXPECT_EQ(layer.character_info()[0].y, 8);
    EXPECT_EQ(layer.character_count(), 1);
}

TEST_F(TextEffects, DrawingAnUnchangedPageKeepsItsSignature) {
    layer.add_text(A + I + U);
    layer.draw(CMatrix2D(), 255.0f);
    const uint64_t before = layer.get_content_signature();
    layer.draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(layer.get_content_signature(), before);
    // Starting an effect drops the alphas to 0 at once, and the signature changes even before a
    // draw.
    layer.start_effect({fade_in(100, 0)}, false);
    EXPECT_NE(layer.get_content_signature(), before);
}

} // namespace
} // namespace corvane::test
