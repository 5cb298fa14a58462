// Pre-rendered .rft fonts: the entry ranges of each magic, the property text, the space
// rules, damaged files, and the tool that writes test fonts.
#include <gtest/gtest.h>

#include <cstring>

#include "common/gfx_fixtures.h"
#include "common/process.h"
#include "fonts/font_renderer.h"
#include "fonts/freetype_font.h"
#include "fonts/rendered_font.h"
#include "fonts/rendered_font_file.h"
#include "fonts/system_font.h"
#include "fonts/font_test_support.h"
#include "gfx/png.h"

namespace corvane {
namespace {

// Writes a font with tools/fonts/make_rft.py into the current folder.
void make_rft(const std::string& name, const std::vector<std::string>& args) {
    // The script is started through /usr/bin/env so python3 is found on PATH; the output file name
    // goes first, ahead of the caller's options.
    std::vector<std::string> argv = {"/usr/bin/env", "python3", std::string(CORVANE_SOURCE_DIR) + "/tools/fonts/make_rft.py",
                                     name};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = test::run_process(argv);
    // A failing ASSERT inside this void helper returns only from make_rft, not from the test. The
    // script's standard error is printed with the failure.
    ASSERT_EQ(r.exit_code, 0) << r.err;
}

std::string read_bytes(const std::string& name) { return test::read_file(name); }

// Writes v little-endian over four bytes that already exist at `at`; the string never grows, so it
// must hold at least at + 4 bytes. For example, 0x01020304 becomes the bytes 04 03 02 01.
void put_le32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
}
uint32_t get_le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    // Each byte goes through uint8_t before widening, so bytes of 0x80 and above add only their
    // own eight bits instead of sign-extending into the higher ones.
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(s[at + size_t(i)])) << (8 * i);
    return v;
}

class RenderedFont : public test::CTempFolderTest {
protected:
    // Every call builds a new CRenderedFont, so no opened file or code mode carries over from an
    // earlier case. The files the tests write are looked up by name through the pack file factory.
    std::shared_ptr<CRenderedFont> make_font() {
        return std::make_shared<CRenderedFont>(std::make_shared<CCorvanePackFileFactory>(), make_standard_loaders());
    }
};

TEST_F(RenderedFont, EachMagicFindsItsEntries) {
    struct Probe {
        uint16_t code;
        int width;  // 0: no glyph
    };
    struct Case {
        const char* magic;
        const char* charset;
        CodeMode mode;
        // Each probe gets a different width, so a code that reached another code's entry shows up
        // as a wrong width rather than passing.
        std::vector<Probe> probes;  // each code with a width of its own, to tell entries apart
        std::vector<uint16_t> absent;
    };
    const Case cases[] = {
        {"rft0", nullptr, CodeMode::ShiftJis,
         {{'!', 3}, {'A', 13}, {'~', 4}, {0xA1, 5}, {0xDF, 6}, {0x8141, 7}, {0x9FFC, 8}, {0xE040, 9}, {0xEAA4, 10}, {0xF040, 11}, {0xF9FC, 12}},
         {0x7F, 0xA0, 0xE0, 0x8100, 0xA040, 0xEAA5, 0xF9FD}},
        {"rft1", nullptr, CodeMode::ShiftJis,
         {{'!', 3}, {'A', 13}, {0xA1, 5}, {0x8140, 6}, {0x8141, 7}, {0x9FFC, 8}, {0xE040, 9}, {0xF9FC, 12}},
         {0x7F, 0x813F}},
        {"rft2", nullptr, CodeMode::ShiftJis, {{'A', 3}, {0x8140, 6}, {0x889F, 7}}, {}},
        {"rft3", "SJIS", CodeMode::ShiftJis, {{'A', 3}, {0xDF, 4}, {0x8140, 6}, {0xF9FC, 7}}, {0x80}},
        {"rft3", "UTF-8", CodeMode::Utf8,
         {{'!', 3}, {'~', 4}, {0x80, 5}, {0x3042, 6}, {0xD7FF, 7}, {0xE000, 8}, {0xFFFF, 9}},
         {0x7F, 0xD800, 0xDFFF, 0x8140}},
    };
    // n gives every case its own face name, so no case opens a file written for an earlier one.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.magic << " " << (c.charset ? c.charset : ""));
        const std::string face = "probe" + std::to_string(n++);
        // args[5] is the empty value after "--codes"; the loop appends "code," for each probe. For
        // rft2 it ends as "65,33088,34975," with a trailing comma, followed by one --width pair
        // per code.
        std::vector<std::string> args = {"--magic", c.magic, "--size", "16", "--codes", ""};
        for (const auto& p : c.probes) {
            args[5] += std::to_string(p.code) + ",";
            args.push_back("--width");
            args.push_back(std::to_string(p.code) + "=" + std::to_string(p.width));
        }
        if (c.charset) args.insert(args.end(), {"--charset", c.charset});
        // The "_16" in the file name matches the size passed to open, which looks the file up by
        // face and size.
        make_rft(face + "_16.rft", args);
        auto font = make_font();
        font->set_code_mode(c.mode);
        // open and get_glyph return false on success and true on failure. The charset argument is
        // Shift_JIS even for the UTF-8 case; the mode set just above decides how codes are read.
        ASSERT_FALSE(font->open(face, kShiftJisCharset, 16, false, false));
        EXPECT_EQ(font->get_size(), 16);
        // In this table only the rft2 magic makes colour glyphs. An rft3 file turns colour through
        // its property text instead (see the COLOR_32 case below).
        const bool colour = std::string(c.magic) == "rft2";
        EXPECT_EQ(font->has_color_glyphs(), colour);
        for (const auto& p : c.probes) {
            SCOPED_TRACE(testing::Message() << "code " << std::hex << p.code);
            CGlyphBitmap g;
            ASSERT_FALSE(font->get_glyph(p.code, g));
            EXPECT_EQ(g.width, p.width);
            EXPECT_EQ(g.advance, p.width);
            EXPECT_EQ(g.height, 16);
            EXPECT_EQ(g.cell_height, 16);
            EXPECT_EQ(g.bytes_per_pixel, colour ? 4 : 1);
            // Rows are packed with no padding: a width 5 glyph in rft2 has a pitch of 5 * 4 = 20
            // bytes.
            EXPECT_EQ(g.pitch, p.width * g.bytes_per_pixel);
            ASSERT_NE(g.pixels, nullptr);
            // This is the last byte of the first pixel in the bottom row (row 15 of 16): the grey
            // value in a grey font and the alpha byte in a colour one. The tool's glyphs are
            // expected to be full there.
            EXPECT_EQ(g.pixels[g.pitch * 15 + g.bytes_per_pixel - 1], 255);
        }
        for (uint16_t code : c.absent) {
            CGlyphBitmap g;
            // A code outside the magic's ranges is a failed lookup, not an empty glyph.
            EXPECT_TRUE(font->get_glyph(code, g)) << std::hex << code;
        }
    }
}

TEST_F(RenderedFont, SpacesWithoutEntriesAreEmptyGlyphs) {
    struct Case {
        const char* magic;
        CodeMode mode;
        uint16_t code;
        int advance;  // -1: no glyph
    };
    // The half-width space 0x20 advances half the size rounded up: (17 + 1) / 2 = 9. The
    // full-width spaces 0x8140 and 0x3000 advance the whole size, 17. An entry in the file wins
    // over this rule, and in UTF-8 mode 0x8140 is not treated as a space.
    const Case cases[] = {
        {"rft0", CodeMode::ShiftJis, 0x20, 9},     // (17 + 1) / 2
        {"rft0", CodeMode::ShiftJis, 0x8140, 17},  // rft0 has no entry for it
        {"rft0", CodeMode::ShiftJis, 0x3000, 17},
        {"rft1", CodeMode::Utf8, 0x3000, 17},
        {"rft1", CodeMode::Utf8, 0x8140, 20},      // an ordinary code with an entry
        {"rft0", CodeMode::Utf8, 0x8140, -1},      // neither a space nor in the file
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.magic << " code " << std::hex << c.code);
        const std::string face = "spaces" + std::to_string(n++);
        make_rft(face + "_17.rft", {"--magic", c.magic, "--size", "17", "--codes",
                                    std::string(c.magic) == "rft0" ? "0x41" : "0x41,0x8140", "--width", "0x8140=20"});
        auto font = make_font();
        font->set_code_mode(c.mode);
        ASSERT_FALSE(font->open(face, kShiftJisCharset, 17, false, false));
        CGlyphBitmap g;
        if (c.advance < 0) {
            EXPECT_TRUE(font->get_glyph(c.code, g));
            continue;
        }
        ASSERT_FALSE(font->get_glyph(c.code, g));
        EXPECT_EQ(g.advance, c.advance);
        EXPECT_EQ(g.cell_height, 17);
        // Empty space glyphs carry no image; only the real entry, whose advance is 20, has pixels.
        if (c.advance == 20) EXPECT_NE(g.pixels, nullptr);
        else EXPECT_EQ(g.pixels, nullptr);
    }
}

TEST_F(RenderedFont, OpenReadsThePropertyTextOrFallsBackToA) {
    make_rft("props_24.rft", {"--magic", "rft3", "--size", "24", "--codes", "0x41", "--metric", "STRIKEOUT_SIZE=2",
                              "--metric", "STRIKEOUT_POSITION=12", "--metric", "UNDERSCORE_SIZE=3", "--metric",
                              "UNDERSCORE_POSITION=21"});
    auto font = make_font();
    EXPECT_TRUE(font->open("props", kShiftJisCharset, 24, true, false));  // no bold
    EXPECT_TRUE(font->open("props", kShiftJisCharset, 24, false, true));  // no italic
    EXPECT_TRUE(font->open("props", kShiftJisCharset, 25, false, false)); // no such file
    // Only plain style at the written size succeeds, and the metrics are then read from the file's
    // property text.
    ASSERT_FALSE(font->open("props", kShiftJisCharset, 24, false, false));
    EXPECT_EQ(font->file_name(), "props_24.rft");
    EXPECT_EQ(font->get_strikeout_size(), 2);
    EXPECT_EQ(font->get_strikeout_position(), 12);
    EXPECT_EQ(font->get_underline_size(), 3);
    EXPECT_EQ(font->get_underline_position(), 21);
    EXPECT_FALSE(font->has_color_glyphs());

    // COLOR_32 in the property text makes the glyphs 32-bit.
    make_rft("colour3_24.rft", {"--magic", "rft3", "--size", "24", "--codes", "0x41", "--color", "4080C0"});
    ASSERT_FALSE(font->open("colour3", kShiftJisCharset, 24, false, false));
    EXPECT_TRUE(font->has_color_glyphs());
    // The second open takes every metric from the new file: no underline metric was given, so its
    // size is 0, not the 3 of the earlier file.
    EXPECT_EQ(font->get_underline_size(), 0);
    CGlyphBitmap g;
    ASSERT_FALSE(font->get_glyph('A', g));
    ASSERT_EQ(g.bytes_per_pixel, 4);
    // Colour 4080C0 shows up as bytes C0, 80, 40, FF: blue, green and red, then an alpha of 255.
    EXPECT_EQ(std::vector<int>(g.pixels, g.pixels + 4), (std::vector<int>{0xC0, 0x80, 0x40, 0xFF}));

    // Without entry 0 the file opens by its "A", metrics 0, colour from the magic.
    make_rft("plain_24.rft", {"--magic", "rft2", "--size", "24", "--codes", "0x41"});
    ASSERT_FALSE(font->open("plain", kShiftJisCharset, 24, false, false));
    EXPECT_TRUE(font->has_color_glyphs());
    EXPECT_EQ(font->get_underline_position(), 0);
    make_rft("noa_24.rft", {"--magic", "rft1", "--size", "24", "--codes", "0x42"});
    // This rft1 file has neither a property entry nor an "A", so open fails.
    EXPECT_TRUE(font->open("noa", kShiftJisCharset, 24, false, false));
    EXPECT_EQ(font->file_name(), "plain_24.rft");  // a failed open keeps the font as it was
    EXPECT_TRUE(font->has_color_glyphs());
}

TEST_F(RenderedFont, DamagedFilesGiveMissingGlyphs) {
    make_rft("good_16.rft", {"--magic", "rft1", "--size", "16", "--codes", "0x41-0x48,0x8140"});
    const std::string good = read_bytes("good_16.rft");
    // The entry table follows the 4-byte magic, with 8 bytes per entry: offset, then length. In
    // format 1, 'B' has index 33, so its slot is at 4 + 8 * 33 = 268 and its length at 272.
    auto slot = [](uint16_t code) {
        uint32_t index = 0;
        EXPECT_TRUE(rft_entry_index(1, false, code, index));
        return size_t(4 + 8 * index);
    };
    const int64_t size = int64_t(good.size());

    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        uint16_t code;
    };
    const Case cases[] = {
        {"offset past the end", [&](std::string& s) { put_le32(s, slot('B'), uint32_t(size + 10)); }, 'B'},
        {"length reaching one byte past the end",
         [&](std::string& s) { put_le32(s, slot('C') + 4, uint32_t(size - get_le32(s, slot('C')) + 1)); }, 'C'},
        {"offset and length wrapping around",
         [&](std::string& s) { put_le32(s, slot('D'), 0xFFFFFFF0u), put_le32(s, slot('D') + 4, 0x20); }, 'D'},
        {"length 0", [&](std::string& s) { put_le32(s, slot('E') + 4, 0); }, 'E'},
        {"a full-width space of length 0", [&](std::string& s) { put_le32(s, slot(0x8140) + 4, 0); }, 0x8140},
        {"an image cut short", [&](std::string& s) { put_le32(s, slot('F') + 4, 30); }, 'F'},
        {"not an image", [&](std::string& s) { s.replace(get_le32(s, slot('G')), 8, "garbage!"); }, 'G'},
        {"the file cut inside its last entry", [&](std::string& s) { s.resize(s.size() - 5); }, 0x8140},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy of the good file, so only one fault is present at a time.
        std::string bytes = good;
        c.damage(bytes);
        const std::string face = "damaged" + std::to_string(n++);
        write_file(face + "_16.rft", bytes);
        auto font = make_font();
        ASSERT_FALSE(font->open(face, kShiftJisCharset, 16, false, false));
        CGlyphBitmap g;
        if (c.code == 0x8140) {
            // No usable entry: the empty-glyph rule of the full-width space.
            ASSERT_FALSE(font->get_glyph(c.code, g));
            EXPECT_EQ(g.pixels, nullptr);
            EXPECT_EQ(g.advance, 16);
        } else {
            EXPECT_TRUE(font->get_glyph(c.code, g));
        }
        EXPECT_FALSE(font->get_glyph('A', g));  // the rest of the file still serves
    }

    // The kind of image must be the file's: an RGBA image in a grey font, and a grey
    // image in a colour font, are missing glyphs.
    make_rft("grey_16.rft", {"--magic", "rft1", "--size", "16", "--codes", "0x41,0x42"});
    make_rft("rgba_16.rft", {"--magic", "rft2", "--size", "16", "--codes", "0x41,0x42"});
    std::string grey = read_bytes("grey_16.rft"), rgba = read_bytes("rgba_16.rft");
    // This returns the image bytes of a code's entry. The rft2 file is read through the same
    // format 1 slots.
    auto entry = [&](const std::string& s, uint16_t code) {
        return s.substr(get_le32(s, slot(code)), get_le32(s, slot(code) + 4));
    };
    std::string grey_with_rgba = grey.substr(0, get_le32(grey, slot('A'))) + entry(grey, 'A');
    put_le32(grey_with_rgba, slot('B'), uint32_t(grey_with_rgba.size()));
    put_le32(grey_with_rgba, slot('B') + 4, uint32_t(entry(rgba, 'B').size()));
    grey_with_rgba += entry(rgba, 'B');
    write_file("mixed1_16.rft", grey_with_rgba);
    std::string rgba_with_grey = rgba.substr(0, get_le32(rgba, slot('A'))) + entry(rgba, 'A');
    put_le32(rgba_with_grey, slot('B'), uint32_t(rgba_with_grey.size()));
    put_le32(rgba_with_grey, slot('B') + 4, uint32_t(entry(grey, 'B').size()));
    rgba_with_grey += entry(grey, 'B');
    write_file("mixed2_16.rft", rgba_with_grey);
    for (const char* face : {"mixed1", "mixed2"}) {
        SCOPED_TRACE(face);
        auto font = make_font();
        ASSERT_FALSE(font->open(face, kShiftJisCharset, 16, false, false));
        CGlyphBitmap g;
        EXPECT_FALSE(font->get_glyph('A', g));
        EXPECT_TRUE(font->get_glyph('B', g));
    }

    // Unknown magic, a file too short for one, and no file at all.
    std::string bad = good;
    // This turns the magic "rft1" into "rft9".
    bad[3] = '9';
    write_file("badmagic_16.rft", bad);
    // "rft" is three bytes, shorter than any four-byte magic.
    write_file("short_16.rft", "rft");
    for (const char* face : {"badmagic", "short", "absent"}) {
        auto font = make_font();
        EXPECT_TRUE(font->open(face, kShiftJisCharset, 16, false, false)) << face;
    }
}

TEST_F(RenderedFont, TheEntryViewStaysInsideItsEntry) {
    make_rft("view_16.rft", {"--magic", "rft1", "--size", "16", "--codes", "0x41,0x42"});
    const std::string whole = read_bytes("view_16.rft");
    // For format 1, index = code - 33, so B's offset is at 4 + 8 * 33 = 268 and its length at 272.
    const uint32_t start = get_le32(whole, 4 + 8 * ('B' - 33)), length = get_le32(whole, 8 + 8 * ('B' - 33));
    CRenderedFontFile file(std::make_shared<CCorvanePackFileFactory>());
    // open_glyph opens only the entry for one code, and the rest of the file stays out of reach
    // through this object.
    ASSERT_FALSE(file.open_glyph("view_16", 'B'));  // found with ".rft" added
    EXPECT_EQ(file.format(), 1);
    EXPECT_FALSE(file.is_color());
    EXPECT_EQ(file.size(), int64_t(length));
    std::string bytes(length + 10, '\0');
    // The request for length + 10 bytes is cut at the entry's end, so exactly length bytes come
    // back.
    EXPECT_EQ(file.read(bytes.data(), bytes.size()), length);  // cut at the entry's end
    EXPECT_EQ(bytes.substr(0, length), whole.substr(start, length));
    EXPECT_EQ(file.tell(), int64_t(length));
    EXPECT_EQ(file.read(bytes.data(), 1), 0u);
    // Origins are 0 for the start, 1 for the current position and 2 for the end. A seek that would
    // leave the entry fails with a nonzero result here.
    EXPECT_NE(file.seek(1, 1), 0);                  // past the end
    EXPECT_NE(file.seek(-1, 0), 0);                 // before the start
    // INT64_MAX from the current position must fail without overflowing the sum.
    EXPECT_NE(file.seek(INT64_MAX, 1), 0);
    EXPECT_EQ(file.seek(-4, 2), 0);
    EXPECT_EQ(file.tell(), int64_t(length) - 4);
    EXPECT_EQ(file.read(bytes.data(), 100), 4u);
    EXPECT_EQ(bytes.substr(0, 4), whole.substr(start + length - 4, 4));
    EXPECT_EQ(file.seek(0, 0), 0);
    EXPECT_EQ(file.read(bytes.data(), 8), 8u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // 'C' has no entry. The failed open leaves the object unopened: a read gives 0 bytes and size
    // is -1.
    EXPECT_TRUE(file.open_glyph("view_16.rft", 'C'));
    EXPECT_EQ(file.read(bytes.data(), 1), 0u);
    EXPECT_EQ(file.size(), -1);
}

TEST_F(RenderedFont, TheCharsetOfAnRft3FileIsReadOncePerName) {
    make_rft("charset_16.rft", {"--magic", "rft3", "--charset", "UTF-8", "--size", "16", "--codes", "0x3042"});
    CRenderedFontFile file(std::make_shared<CCorvanePackFileFactory>());
    // Here the name is given with its ".rft", unlike in the view test.
    EXPECT_FALSE(file.open_glyph("charset_16.rft", 0x3042));
    EXPECT_EQ(file.format(), 3);
    // The same name now holding a Shift_JIS file keeps the UTF-8 ranges: the charset is
    // remembered, not read again.
    make_rft("charset_16.rft", {"--magic", "rft3", "--size", "16", "--codes", "0x82A0"});
    CRenderedFontFile other(std::make_shared<CCorvanePackFileFactory>());
    // `other` is a new object, so the remembered charset outlives the object that read it. The
    // Shift_JIS code is looked up with the UTF-8 ranges and is not found.
    EXPECT_TRUE(other.open_glyph("charset_16.rft", 0x82A0));
    make_rft("charset2_16.rft", {"--magic", "rft3", "--size", "16", "--codes", "0x82A0"});
    // A name not seen before reads its own charset, so the Shift_JIS code is found.
    EXPECT_FALSE(other.open_glyph("charset2_16.rft", 0x82A0));
}

TEST_F(RenderedFont, TheStandardChainDrawsFromAnRftFont) {
    make_rft("chain_20.rft", {"--magic", "rft1", "--size", "20", "--codes", "0x41,0x8250", "--width", "0x41=7"});
    auto chain = make_standard_font_chain(std::make_shared<CCorvanePackFileFactory>(), make_standard_loaders());
    // The standard chain holds a FreeType font, then the rendered font, then the system font, in
    // that order.
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_NE(dynamic_cast<CFreeTypeFont*>(chain[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<CRenderedFont*>(chain[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<CSystemFont*>(chain[2].get()), nullptr);
    auto gfx = std::make_shared<test::CSurfaceCountingRenderer>();
    CFontRenderer r(chain, gfx);
    ASSERT_FALSE(r.set_font("chain", kShiftJisCharset, 20, false, false, false, false));
    // The glyph is drawn in 0x102030 at position 0, 0, and the surface size comes from the rft
    // entry: width 7 from the --width option and height 20.
    const CClippedSurface s = r.render_glyph('A', 0x102030, 0, 0);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.width, 7);
    EXPECT_EQ(s.height, 20);
    // The bottom-right pixel of the 7 by 20 glyph gets the requested colour with a full alpha
    // byte, FF.
    EXPECT_EQ(s.surface->get_pixel(s.x + 6, s.y + 19), 0xFF102030u);
}

} // namespace
} // namespace corvane
