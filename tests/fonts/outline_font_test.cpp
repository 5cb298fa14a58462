// Outline fonts of the game (FreeType over the file namespace) and the system's fonts
// (fontconfig + FreeType). Both need a real font: VL Gothic, which the setup installs;
// without it the tests skip.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/charset.h"
#include "common/gfx_fixtures.h"
#include "common/process.h"
#include "fonts/freetype_font.h"
#include "fonts/system_font.h"
#include "fs/file_factory.h"
#include "fs/memory_file.h"
#include "platform/font_match.h"

namespace corvane {
namespace {

const char* const kVlGothic = "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf";

class OutlineFont : public test::CTempFolderTest {
protected:
    void SetUp() override {
        CTempFolderTest::SetUp();
        if (!std::filesystem::exists(kVlGothic)) GTEST_SKIP() << "VL Gothic is not installed";
        std::filesystem::copy_file(kVlGothic, "gothic.ttf");
    }
    std::unique_ptr<CFreeTypeFont> make_font() {
        return std::make_unique<CFreeTypeFont>(std::make_shared<CCorvanePackFileFactory>());
    }
    static int ink(const CGlyphBitmap& g) {
        int n = 0;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) n += g.pixels[y * g.pitch + x] > 128;
        return n;
    }
    static std::vector<uint8_t> bytes_of(const CGlyphBitmap& g) {
        std::vector<uint8_t> v;
        for (int y = 0; y < g.height; ++y) v.insert(v.end(), g.pixels + y * g.pitch, g.pixels + y * g.pitch + g.width);
        return v;
    }
};

TEST_F(OutlineFont, DrawsShiftJisAndUtf8Characters) {
    auto font = make_font();
    EXPECT_TRUE(font->open("gothic.ttf", kShiftJisCharset, 24, true, false));
    EXPECT_TRUE(font->open("gothic.ttf", kShiftJisCharset, 24, false, true));
    ASSERT_FALSE(font->open("gothic.ttf", kShiftJisCharset, 24, false, false));
    EXPECT_EQ(font->get_size(), 24);
    EXPECT_GT(font->ascent(), 12);
    EXPECT_LT(font->ascent(), 24);

    CGlyphBitmap g;
    ASSERT_FALSE(font->get_glyph(0x82A0, g));  // あ
    ASSERT_NE(g.pixels, nullptr);
    EXPECT_EQ(g.bytes_per_pixel, 1);
    EXPECT_EQ(g.cell_height, 24);
    EXPECT_GE(g.advance, 22);
    EXPECT_LE(g.x_offset + g.width, g.advance);
    EXPECT_LE(g.y_offset + g.height, g.cell_height);
    EXPECT_GT(ink(g), 20);
    const std::vector<uint8_t> sjis = bytes_of(g);

    // Single bytes: ASCII as it is, half-width katakana through their Unicode forms.
    ASSERT_FALSE(font->get_glyph('A', g));
    EXPECT_LE(g.advance, 13);
    EXPECT_GT(ink(g), 5);
    ASSERT_FALSE(font->get_glyph(0xB1, g));  // ｱ
    EXPECT_GT(ink(g), 5);
    EXPECT_LE(g.advance, 13);
    // A space has no ink but its advance.
    ASSERT_FALSE(font->get_glyph(0x20, g));
    EXPECT_EQ(g.pixels, nullptr);
    EXPECT_GT(g.advance, 0);
    EXPECT_TRUE(font->get_glyph(0x8540, g));  // an unassigned Shift_JIS code

    font->set_code_mode(CodeMode::Utf8);
    ASSERT_FALSE(font->get_glyph(0x3042, g));
    EXPECT_EQ(bytes_of(g), sjis);
    EXPECT_TRUE(font->get_glyph(0xE000, g));  // a private-use character the font lacks
}

TEST_F(OutlineFont, FacesAreSharedPerNameAndKeepTheirUsersSizes) {
    {
        auto big = make_font(), small = make_font();
        ASSERT_FALSE(big->open("gothic.ttf", kShiftJisCharset, 40, false, false));
        EXPECT_EQ(CFreeTypeFont::use_count("gothic.ttf"), 1);
        ASSERT_FALSE(small->open("gothic.ttf", kShiftJisCharset, 12, false, false));
        EXPECT_EQ(CFreeTypeFont::use_count("gothic.ttf"), 2);
        ASSERT_FALSE(small->open("gothic.ttf", kShiftJisCharset, 14, false, false));  // same face, new size
        EXPECT_EQ(CFreeTypeFont::use_count("gothic.ttf"), 2);
        // Alternating users each get their own size from the one face.
        CGlyphBitmap g;
        for (int round = 0; round < 2; ++round) {
            ASSERT_FALSE(big->get_glyph(0x82A0, g));
            EXPECT_EQ(g.cell_height, 40);
            EXPECT_GT(g.height, 30);
            ASSERT_FALSE(small->get_glyph(0x82A0, g));
            EXPECT_EQ(g.cell_height, 14);
            EXPECT_LT(g.height, 15);
        }
        // A glyph stays readable after another user of the face drew one.
        CGlyphBitmap first, second;
        ASSERT_FALSE(big->get_glyph(0x82A0, first));
        const std::vector<uint8_t> before = bytes_of(first);
        ASSERT_FALSE(small->get_glyph(0x82A2, second));
        EXPECT_EQ(bytes_of(first), before);
        // Another face releases the first.
        std::filesystem::copy_file("gothic.ttf", "other.ttf");
        ASSERT_FALSE(small->open("other.ttf", kShiftJisCharset, 14, false, false));
        EXPECT_EQ(CFreeTypeFont::use_count("gothic.ttf"), 1);
        EXPECT_EQ(CFreeTypeFont::use_count("other.ttf"), 1);
    }
    EXPECT_EQ(CFreeTypeFont::use_count("gothic.ttf"), 0);
    EXPECT_EQ(CFreeTypeFont::use_count("other.ttf"), 0);
}

// A glyph whose outline spans far more than its em is refused before it is rasterised,
// which would take seconds and gigabytes (a fuzzer's input: 4 bytes of its own, then the
// font; at its size of 206 one glyph spans more than the largest surface).
TEST_F(OutlineFont, AnOutlineFarLargerThanItsEmIsNoGlyph) {
    // Read whole, as a font inside a pack is.
    struct CBytes : CFileFactory {
        std::string bytes;
        std::shared_ptr<CFile> create() const override { return std::make_shared<CMemoryFile>(bytes); }
    };
    auto files = std::make_shared<CBytes>();
    files->bytes = test::read_file(std::string(CORVANE_SOURCE_DIR) + "/fuzz/regressions/fuzz_outline_font/huge-outline").substr(4);
    CFreeTypeFont font(files);
    ASSERT_FALSE(font.open("huge.ttf", kShiftJisCharset, 206, false, false));
    for (uint16_t code : {0x20, 0x41, 0x67, 0xB1, 0x3042, 0x82A0}) {
        CGlyphBitmap g;
        if (font.get_glyph(code, g)) continue;
        EXPECT_LE(g.width, 8 * 206) << code;
        EXPECT_LE(g.height, 8 * 206) << code;
    }
}

TEST_F(OutlineFont, FilesThatAreNoUsableFontFailToOpen) {
    std::string bytes = test::read_file("gothic.ttf");
    // The head table's units per em (offset 18 in the table) set to 0.
    const uint16_t tables = uint16_t(uint8_t(bytes[4]) << 8 | uint8_t(bytes[5]));
    size_t head = 0;
    for (size_t i = 0; i < tables; ++i) {
        const size_t rec = 12 + 16 * i;
        if (bytes.compare(rec, 4, "head") == 0)
            head = size_t(uint8_t(bytes[rec + 8])) << 24 | size_t(uint8_t(bytes[rec + 9])) << 16 |
                   size_t(uint8_t(bytes[rec + 10])) << 8 | size_t(uint8_t(bytes[rec + 11]));
    }
    ASSERT_NE(head, 0u);
    bytes[head + 18] = bytes[head + 19] = 0;
    write_file("zero_em.ttf", bytes);
    write_file("text.ttf", "this is not a font\n");
    write_file("cut.ttf", test::read_file("gothic.ttf").substr(0, 300));
    write_file("empty.ttf", "");
    for (const char* name : {"zero_em.ttf", "text.ttf", "cut.ttf", "empty.ttf", "absent.ttf"}) {
        auto font = make_font();
        EXPECT_TRUE(font->open(name, kShiftJisCharset, 20, false, false)) << name;
        CGlyphBitmap g;
        EXPECT_TRUE(font->get_glyph('A', g)) << name;
        EXPECT_EQ(CFreeTypeFont::use_count(name), 0) << name;
    }
    // A failed open keeps the face that was open.
    auto font = make_font();
    ASSERT_FALSE(font->open("gothic.ttf", kShiftJisCharset, 20, false, false));
    EXPECT_TRUE(font->open("text.ttf", kShiftJisCharset, 20, false, false));
    EXPECT_TRUE(font->open("gothic.ttf", kShiftJisCharset, 0, false, false));
    CGlyphBitmap g;
    EXPECT_FALSE(font->get_glyph('A', g));
    EXPECT_EQ(g.cell_height, 20);
}

// The system's fonts: skipped when no font with Japanese characters is installed.
class SystemFont : public ::testing::Test {
protected:
    void SetUp() override {
        if (system_fonts_with_char("", 0x3042, 1).empty()) GTEST_SKIP() << "no Japanese font is installed";
    }
};

TEST_F(SystemFont, DrawsJapaneseWhateverTheFaceName) {
    // "ＭＳ ゴシック" in Shift_JIS: not installed here, so fontconfig's substitute serves.
    const std::string ms_gothic = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";
    CSystemFont font;
    ASSERT_FALSE(font.open(ms_gothic, kShiftJisCharset, 24, false, false));
    EXPECT_FALSE(font.file_path().empty());
    EXPECT_GT(font.ascent(), 0);
    EXPECT_LE(font.ascent(), 24);
    CGlyphBitmap g;
    ASSERT_FALSE(font.get_glyph(0x82A0, g));
    ASSERT_NE(g.pixels, nullptr);
    EXPECT_EQ(g.cell_height, 24);
    EXPECT_LE(g.y_offset + g.height, g.cell_height);
    int regular = 0;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) regular += g.pixels[y * g.pitch + x];

    // Spaces: 0x20 the average width, the full-width space the font's own advance.
    ASSERT_FALSE(font.get_glyph(0x20, g));
    EXPECT_EQ(g.pixels, nullptr);
    EXPECT_EQ(g.advance, font.average_width());
    EXPECT_GT(font.average_width(), 4);
    EXPECT_LE(font.average_width(), 16);
    ASSERT_FALSE(font.get_glyph(0x8140, g));
    EXPECT_EQ(g.pixels, nullptr);
    EXPECT_GE(g.advance, 20);
    EXPECT_TRUE(font.get_glyph(0x8540, g));  // no character

    // Lines sit inside the cell.
    EXPECT_GE(font.get_underline_size(), 1);
    EXPECT_GT(font.get_underline_position(), font.ascent() - 2);
    EXPECT_LT(font.get_underline_position(), 26);
    EXPECT_GE(font.get_strikeout_size(), 1);
    EXPECT_GT(font.get_strikeout_position(), 2);
    EXPECT_LT(font.get_strikeout_position(), font.ascent());

    // Bold draws more ink; italic leans (the same ink elsewhere).
    CSystemFont bold, italic;
    ASSERT_FALSE(bold.open(ms_gothic, kShiftJisCharset, 24, true, false));
    ASSERT_FALSE(bold.get_glyph(0x82A0, g));
    int heavy = 0;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) heavy += g.pixels[y * g.pitch + x];
    EXPECT_GT(heavy, regular * 11 / 10);
    ASSERT_FALSE(italic.open(ms_gothic, kShiftJisCharset, 24, false, true));
    // A vertical bar leans right: its top row's ink lies right of its bottom row's.
    auto ink_x = [](const CGlyphBitmap& b, int y) {
        int sum = 0, weight = 0;
        for (int x = 0; x < b.width; ++x) sum += (b.x_offset + x) * b.pixels[y * b.pitch + x], weight += b.pixels[y * b.pitch + x];
        return weight ? double(sum) / weight : -1.0;
    };
    CGlyphBitmap upright, slanted;
    ASSERT_FALSE(font.get_glyph('|', upright));
    ASSERT_FALSE(italic.get_glyph('|', slanted));
    EXPECT_NEAR(ink_x(upright, 1), ink_x(upright, upright.height - 2), 0.5);
    EXPECT_GT(ink_x(slanted, 1), ink_x(slanted, slanted.height - 2) + 2);
}

TEST_F(SystemFont, FacesWithoutACharacterBorrowItFromAnother) {
    if (match_system_fonts("DejaVu Sans").empty()) GTEST_SKIP() << "no Latin font to start from";
    CSystemFont font;
    font.set_code_mode(CodeMode::Utf8);
    ASSERT_FALSE(font.open("DejaVu Sans", kShiftJisCharset, 20, false, false));
    CGlyphBitmap g;
    ASSERT_FALSE(font.get_glyph(0x3042, g));
    ASSERT_NE(g.pixels, nullptr);
    EXPECT_EQ(g.cell_height, 20);
    EXPECT_TRUE(font.get_glyph(0xD800, g));  // half a surrogate pair
}

} // namespace
} // namespace corvane
