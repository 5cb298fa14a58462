// The backlog's pages: what a page keeps of its record and fonts, the page cap, and a
// page rebuilt from its tags.
#include <gtest/gtest.h>

#include "text/backlog.h"
#include "text_fixture.h"

namespace corvane::test {
namespace {

CScriptBlock tag(const char* name, CScriptBlock::Params params = {}) { return CScriptBlock(name, std::move(params), 1); }

CTextProperty colour(uint32_t rgb) {
    CTextProperty p;
    p.face = p.rubyface = kBoxFace;
    p.color = rgb;
    return p;
}

class BacklogTest : public ::testing::Test {
protected:
    TextFixture page;  // the message layer the pages were written in
    TextFixture shown; // where a page is rebuilt
    CBackLog log{page.renderer, nullptr};
};

TEST_F(BacklogTest, PageWithoutTextIsNotWritten) {
    log.add_page(page.layer, {tag("font", {{"color", "ff0000"}}), tag("rt")}, {colour(0)}, true, "");
    EXPECT_EQ(log.page_count(), 0u);
}

TEST_F(BacklogTest, IncludeFontKeepsTheEntriesThePageCloses) {
    // The page closes one font opened before it and opens and closes one of its own:
    // two entries of the stack it started with are kept.
    const std::vector<CTextProperty> stack{colour(1), colour(2), colour(3)};
    const std::vector<CScriptBlock> record{tag("print", {{"data", "a"}}), tag("/font"), tag("font", {{"size", "8"}}),
                                           tag("/font"), tag("print", {{"data", "b"}})};
    log.add_page(page.layer, record, stack, true, "note");
    ASSERT_EQ(log.page_count(), 1u);
    ASSERT_EQ(log.fonts(0).size(), 2u);
    EXPECT_EQ(log.fonts(0)[1].color, 2u);
    ASSERT_EQ(log.record(0).size(), 5u);
    EXPECT_EQ(log.record(0)[0].get("annotation"), "note");
    EXPECT_EQ(log.page(0).annotation, "note");

    // Without include-font the font tags go and no stack is kept.
    log.add_page(page.layer, record, stack, false, "");
    EXPECT_TRUE(log.fonts(1).empty());
    ASSERT_EQ(log.record(1).size(), 2u);
    EXPECT_FALSE(log.record(1)[0].has("annotation"));
}

TEST_F(BacklogTest, KeepsTheNewest101Pages) {
    for (int i = 0; i < 103; ++i)
        log.add_page(page.layer, {tag("print", {{"data", std::to_string(i)}})}, {}, false, "");
    ASSERT_EQ(log.page_count(), CBackLog::kMaxPages);
    EXPECT_EQ(log.record(0)[0].get("data"), "2");
    EXPECT_TRUE(log.clear());
    EXPECT_EQ(log.page_count(), 0u);
}

TEST_F(BacklogTest, RebuildsTextRubyAndFontsFromTheRecord) {
    page.layer.add_text(A + I);
    const std::vector<CScriptBlock> record{
        tag("print", {{"data", A}}), tag("rt"), tag("font", {{"color", "ff0000"}}), tag("ruby", {{"text", "ab"}}),
        tag("print", {{"data", I}}), tag("/ruby"), tag("/font"),
        tag("font", {{"color", "00ff00"}, {"exclude_backlog", "1"}}), tag("print", {{"data", U}})};
    log.add_page(page.layer, record, {colour(0xFFFFFF)}, true, "");
    log.build_page(0, shown.layer);
    // Line 0: A; line 1 (32 lower): I (24 wide) under its ruby "ab" (4 + 4, spread with gaps of
    // 16 / 3), then U.
    EXPECT_EQ(shown.places(), (std::vector<TextFixture::CPlace>{{0, 0, 8}, {1, 0, 40}, {1, 24, 40}}));
    EXPECT_EQ(shown.places(true), (std::vector<TextFixture::CPlace>{{1, 5, 32}, {1, 14, 32}}));
    // The font closed by /font is gone again; the excluded one never applied.
    EXPECT_EQ(shown.layer.property().color, 0xFFFFFFu);
    EXPECT_TRUE(shown.layer.effects_complete());
}

} // namespace
} // namespace corvane::test
