// The font renderer: font choice, character decoding, glyph composition, the glyph cache
// and the atlas packing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fonts/font_renderer.h"
#include "fonts/glyph_cache.h"
#include "fonts/font_test_support.h"

namespace corvane {
namespace {

using test::CFakeFont;
using test::CSurfaceCountingRenderer;

// One pixel unpacked into separate channels in BGRA order; the defaulted equality lets EXPECT_EQ
// compare whole pixels.
struct CPx {
    int b = 0, g = 0, r = 0, a = 0;
    bool operator==(const CPx&) const = default;
};

std::ostream& operator<<(std::ostream& os, const CPx& p) {
    return os << "BGRA(" << p.b << "," << p.g << "," << p.r << "," << p.a << ")";
}

// Reads relative to the glyph's cell inside the shared surface. For example, 0xFF336699 unpacks to
// b 0x99, g 0x66, r 0x33, a 255.
CPx pixel_of(const CClippedSurface& s, int x, int y) {
    const uint32_t v = s.surface->get_pixel(s.x + x, s.y + y);
    return {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)};
}

// The composition written out plainly, one step of the rule after another, over a box of
// pixels; nothing shared with the renderer's code.
struct CReference {
    int w, h;
    // Row-major, w pixels to a row.
    std::vector<CPx> box;
    CPx& at(int x, int y) { return box[size_t(y * w + x)]; }
    // Every write goes through this check, so lines and shadows that reach past the box are cut to
    // it.
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
};

// up and us give the first row and the height of the band drawn when U is set; sp and ss do the
// same for St.
struct CLines {
    int up = 0, us = 0, sp = 0, ss = 0;
};

// Composes bottom-up: shadow, then outline, then body, then the lines. The box grows by 1 for a
// shadow and by 2 for an outline, so a 12 x 15 cell with both becomes 15 x 18.
CReference reference(const CGlyphBitmap& g, bool S, bool O, bool U, bool St, uint32_t color, uint32_t shadow,
                     uint32_t outline, const CLines& lines) {
    const int s = S ? 1 : 0, o = O ? 1 : 0;
    CReference ref{g.advance + s + 2 * o, g.cell_height + s + 2 * o, {}};
    ref.box.assign(size_t(ref.w * ref.h), CPx{});
    auto chan = [](uint32_t rgb, int i) { return int((rgb >> (8 * i)) & 0xFF); };  // i: 0 b, 1 g, 2 r
    // Coverage comes from the alpha byte of a 4-byte pixel, or from the only byte of a 1-byte
    // pixel.
    auto cov = [&](int i, int j) {
        const uint8_t* p = g.pixels + j * g.pitch + i * g.bytes_per_pixel;
        return g.bytes_per_pixel == 4 ? int(p[3]) : int(p[0]);
    };
    // Paints opaque rows from start to start + size - 1.
    auto band = [&](int start, int size, uint32_t rgb) {
        for (int y = start; y < start + size; ++y)
            for (int x = 0; x < ref.w; ++x)
                if (ref.inside(x, y)) ref.at(x, y) = {chan(rgb, 0), chan(rgb, 1), chan(rgb, 2), 255};
    };
    if (S) {
        // The shadow sits 1 down-right of a plain body; with an outline the body moves to 1, so
        // the shadow moves to 3 and keeps its distance of 2 from the body.
        const int k = O ? 3 : 1;
        for (int j = 0; j < g.height; ++j)
            for (int i = 0; i < g.width; ++i) {
                // Shadow colour is scaled by coverage over 256, with the coverage kept as alpha.
                const int x = g.x_offset + k + i, y = g.y_offset + k + j, a = cov(i, j);
                if (ref.inside(x, y))
                    ref.at(x, y) = {chan(shadow, 0) * a / 256, chan(shadow, 1) * a / 256, chan(shadow, 2) * a / 256, a};
            }
        if (U) band(lines.up + k, lines.us, shadow);
        if (St) band(lines.sp + k, lines.ss, shadow);
    }
    if (O) {
        // The mask takes, at each point, the strongest coverage of any glyph pixel up to 2 to its
        // upper left, which spreads the glyph by one pixel around the body at offset 1.
        std::vector<int> m(size_t(ref.w * ref.h), 0);
        for (int j = 0; j < g.height; ++j)
            for (int i = 0; i < g.width; ++i)
                for (int dj = 0; dj < 3; ++dj)
                    for (int di = 0; di < 3; ++di) {
                        const int x = g.x_offset + i + di, y = g.y_offset + j + dj;
                        if (ref.inside(x, y)) m[size_t(y * ref.w + x)] = std::max(m[size_t(y * ref.w + x)], cov(i, j));
                    }
        auto mask_band = [&](int start, int size) {
            for (int y = start; y < start + size; ++y)
                for (int x = 0; x < ref.w; ++x)
                    if (ref.inside(x, y)) m[size_t(y * ref.w + x)] = 255;
        };
        // Masking rows start and start + 2 gives each line a one-row rim above and below the line
        // body drawn at start + 1.
        if (U) mask_band(lines.up, lines.us), mask_band(lines.up + 2, lines.us);
        if (St) mask_band(lines.sp, lines.ss), mask_band(lines.sp + 2, lines.ss);
        for (int y = 0; y < ref.h; ++y)
            for (int x = 0; x < ref.w; ++x) {
                const int a = m[size_t(y * ref.w + x)];
                CPx& p = ref.at(x, y);
                // With a shadow beneath, the outline is laid over it, and each channel uses the
                // 1/256 scale.
                if (S) {
                    p.b = chan(outline, 0) * a / 256 + p.b * (255 - a) / 256;
                    p.g = chan(outline, 1) * a / 256 + p.g * (255 - a) / 256;
                    p.r = chan(outline, 2) * a / 256 + p.r * (255 - a) / 256;
                    p.a = a + (255 - a) * p.a / 256;
                } else {
                    p = {chan(outline, 0) * a / 256, chan(outline, 1) * a / 256, chan(outline, 2) * a / 256, a};
                }
            }
    }
    for (int j = 0; j < g.height; ++j)
        for (int i = 0; i < g.width; ++i) {
            const int x = g.x_offset + o + i, y = g.y_offset + o + j;
            if (!ref.inside(x, y)) continue;
            const uint8_t* src = g.pixels + j * g.pitch + i * g.bytes_per_pixel;
            const int a = cov(i, j);
            int tc[3];
            // A 4-byte glyph carries its own colours in bytes 0 to 2; a 1-byte glyph takes the
            // requested colour.
            for (int c = 0; c < 3; ++c) tc[c] = g.bytes_per_pixel == 4 ? src[c] : chan(color, c);
            CPx& p = ref.at(x, y);
            // Over a shadow or an outline, the colour is laid on and then divided back by the new
            // alpha. For example, full white over an opaque pixel gives na 255 and 255*255/256 =
            // 254, so 254 after the division, which is the 254 the placement test expects.
            if (S || O) {
                const int na = a + p.a * (255 - a) / 256;
                int* ch[3] = {&p.b, &p.g, &p.r};
                if (na != 0)
                    for (int c = 0; c < 3; ++c)
                        *ch[c] = std::min(255, (tc[c] * a / 256 + *ch[c] * (255 - a) / 256) * 255 / na);
                p.a = na;
            } else {
                // Alone, the body keeps its full colour and carries coverage only in alpha.
                p = {tc[0], tc[1], tc[2], a};
            }
        }
    // The lines go last, in the text colour, over everything beneath.
    if (U) band(lines.up + o, lines.us, color);
    if (St) band(lines.sp + o, lines.ss, color);
    return ref;
}

// A renderer over one fake font, in a face no other test uses (the cache is process-wide).
struct CRig {
    std::shared_ptr<CFakeFont> font = std::make_shared<CFakeFont>();
    std::shared_ptr<CSurfaceCountingRenderer> gfx = std::make_shared<CSurfaceCountingRenderer>();
    // A renderer that sees only the fake font; the counting renderer records each surface it
    // makes.
    CFontRenderer renderer{{font}, gfx};

    explicit CRig(const std::string& face, int size = 20, bool underline = false, bool strikeout = false) {
        // set_font returns false on success.
        EXPECT_FALSE(renderer.set_font(face, kShiftJisCharset, size, false, false, underline, strikeout));
    }
};

// Coverage that differs from pixel to pixel, so any misplaced pixel shows up. pattern32 packs
// three more such patterns as b, g and r, with pattern8 as alpha.
uint32_t pattern8(int i, int j) { return uint32_t((i * 37 + j * 91 + 13) % 256); }
uint32_t pattern32(int i, int j) {
    return uint32_t((i * 53 + j * 11) % 256) | uint32_t((i * 7 + j * 29 + 5) % 256) << 8 |
           uint32_t((i * 3 + j * 61 + 9) % 256) << 16 | pattern8(i, j) << 24;
}

// 2 pixel sizes × 2 line sets × 16 style combinations = 64 renders, each checked pixel by pixel
// against the reference.
TEST(GlyphComposition, EveryStyleMatchesTheReference) {
    struct Lines {
        const char* name;
        CLines lines;
    };
    // Ordinary lines, and lines reaching past the box at both ends (cut to the box).
    const Lines line_sets[] = {{"inside", {12, 2, 6, 1}}, {"outside", {-1, 3, 13, 6}}};
    // The counter gives every render its own face, so no earlier combination can be served from
    // the cache.
    int run = 0;
    for (int bpp : {1, 4})
        for (const auto& ls : line_sets)
            for (int bits = 0; bits < 16; ++bits) {
                // Bit 0 is shadow, bit 1 outline, bit 2 underline, bit 3 strikeout.
                const bool S = bits & 1, O = bits & 2, U = bits & 4, St = bits & 8;
                SCOPED_TRACE(testing::Message() << "bpp " << bpp << " lines " << ls.name << " shadow " << S
                                                << " outline " << O << " underline " << U << " strike " << St);
                CRig rig("composition " + std::to_string(run++), 16, U, St);
                rig.font->set_lines(ls.lines.up, ls.lines.us, ls.lines.sp, ls.lines.ss);
                rig.renderer.set_shadow(S);
                rig.renderer.set_outline(O);
                // 9 x 11 pixels at (2, 3) in a 12 x 15 cell.
                rig.font->add(0x8250, 12, 15, 2, 3, 9, 11, bpp, bpp == 1 ? pattern8 : pattern32);
                // Each colour has distinct channels, so swapped channels show up.
                const uint32_t color = 0xF08010, shadow = 0x204060, outline = 0xC0FF33;
                const CClippedSurface got = rig.renderer.render_glyph(0x8250, color, shadow, outline);
                ASSERT_FALSE(got.empty());
                CGlyphBitmap g;
                // get_glyph returns false on success and gives back the same bitmap the renderer
                // drew from.
                ASSERT_FALSE(rig.font->get_glyph(0x8250, g));
                CReference want = reference(g, S, O, U, St, color, shadow, outline, ls.lines);
                // Sizes are checked first so that at() stays inside the box during the comparison.
                ASSERT_EQ(got.width, want.w);
                ASSERT_EQ(got.height, want.h);
                // Every mismatch is counted, but only the first three are reported.
                int wrong = 0;
                for (int y = 0; y < want.h; ++y)
                    for (int x = 0; x < want.w; ++x)
                        if (pixel_of(got, x, y) != want.at(x, y) && ++wrong <= 3)
                            ADD_FAILURE() << "(" << x << ", " << y << "): " << pixel_of(got, x, y) << " want "
                                          << want.at(x, y);
                EXPECT_EQ(wrong, 0);
            }
}

// A single full pixel at (4, 5) in a 10 x 14 cell shows how each style moves the body and the
// shadow and grows the box.
TEST(GlyphComposition, BoxSizeAndPlacementOfBodyShadowAndOutline) {
    struct Case {
        bool shadow, outline;
        int w, h;
        int body;    // offset of the body from the bitmap's place
        int shadow_at;
    };
    const Case cases[] = {{false, false, 10, 14, 0, -1}, {true, false, 11, 15, 0, 1},
                          {false, true, 12, 16, 1, -1},  {true, true, 13, 17, 1, 3}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shadow " << c.shadow << " outline " << c.outline);
        CRig rig("placement " + std::to_string(n++));
        rig.renderer.set_shadow(c.shadow);
        rig.renderer.set_outline(c.outline);
        // Width 10 and height 14 are the box, (4, 5) the bitmap's place, 1 x 1 its size, 1 byte
        // per pixel.
        rig.font->add('A', 10, 14, 4, 5, 1, 1, 1, [](int, int) { return 255u; });
        const CClippedSurface s = rig.renderer.render_glyph('A', 0xFFFFFF, 0x0000FF, 0x00FF00);
        ASSERT_FALSE(s.empty());
        EXPECT_EQ(s.width, c.w);
        EXPECT_EQ(s.height, c.h);
        // Composed over a shadow or outline, full white loses a step to the 1/256 scale.
        const int white = c.shadow || c.outline ? 254 : 255;
        EXPECT_EQ(pixel_of(s, 4 + c.body, 5 + c.body), (CPx{white, white, white, 255}));
        if (c.shadow_at >= 0) {
            const CPx sh = pixel_of(s, 4 + c.shadow_at, 5 + c.shadow_at);
            // The shadow colour 0x0000FF has its low byte in b, so b and alpha are high and r is
            // 0.
            EXPECT_GT(sh.b, 200);
            EXPECT_EQ(sh.r, 0);
            EXPECT_GT(sh.a, 200);
        }
    }
}

// Space codes draw nothing, even with ink. 0x8140 counts as a space only in Shift-JIS mode; in
// UTF-8 mode it is an ordinary character and is drawn. A line overrides the blanking.
TEST(GlyphComposition, SpacesAreClearedUnlessALineRunsThrough) {
    struct Case {
        CodeMode mode;
        uint16_t code;
        bool underline;
        bool drawn;
    };
    const Case cases[] = {
        {CodeMode::ShiftJis, 0x20, false, false},   {CodeMode::ShiftJis, 0x8140, false, false},
        {CodeMode::ShiftJis, 0x3000, false, false}, {CodeMode::Utf8, 0x3000, false, false},
        {CodeMode::Utf8, 0x8140, false, true},      {CodeMode::ShiftJis, 0x20, true, true},
        {CodeMode::ShiftJis, 0x8140, true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << std::hex << c.code << " underline " << c.underline);
        CRig rig("space " + std::to_string(n++), 20, c.underline);
        rig.renderer.set_code_mode(c.mode);
        // The renderer passes its code mode on to the font.
        EXPECT_EQ(rig.font->code_mode(), c.mode);
        // The underline covers rows 17 and 18.
        rig.font->set_lines(17, 2, 9, 1);
        // Even a space glyph with ink stays blank when no line is drawn.
        rig.font->add(c.code, 9, 20, 0, 0, 9, 20, 1, [](int, int) { return 200u; });
        const CClippedSurface s = rig.renderer.render_glyph(c.code, 0x336699, 0, 0);
        ASSERT_FALSE(s.empty());
        EXPECT_EQ(s.width, 9);
        EXPECT_EQ(s.height, 20);
        bool any = false;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) any |= pixel_of(s, x, y).a != 0;
        EXPECT_EQ(any, c.drawn);
        if (c.underline) {
            // Colour 0x336699 shows as BGRA(0x99, 0x66, 0x33, 255) across the whole row.
            for (int x = 0; x < s.width; ++x) EXPECT_EQ(pixel_of(s, x, 18), (CPx{0x99, 0x66, 0x33, 255}));
        }
    }
    // An empty glyph (no pixels at all) with an underline shows the line alone.
    CRig rig("empty underlined space", 20, true);
    rig.font->set_lines(17, 2, 9, 1);
    rig.font->add_empty(0x20, 10, 20);
    const CClippedSurface s = rig.renderer.render_glyph(0x20, 0x336699, 0, 0);
    ASSERT_FALSE(s.empty());
    // Column 9, the edge of the 10-wide advance, carries the line; row 16 above the band stays
    // clear.
    EXPECT_EQ(pixel_of(s, 9, 17), (CPx{0x99, 0x66, 0x33, 255}));
    EXPECT_EQ(pixel_of(s, 9, 16).a, 0);
}

TEST(GlyphCache, HitsReturnTheSameCellAndColoursGetTheirOwn) {
    CRig rig("cache");
    rig.font->add('B', 8, 20, 0, 0, 8, 20, 1, pattern8);
    const CClippedSurface a = rig.renderer.render_glyph('B', 0xFF0000, 0, 0);
    const int lookups = rig.font->lookups;
    const CClippedSurface again = rig.renderer.render_glyph('B', 0xFF0000, 0, 0);
    // The fake font counts lookups; an unchanged count means the second render never reached the
    // font.
    EXPECT_EQ(rig.font->lookups, lookups);  // served from the cache
    EXPECT_EQ(again.surface, a.surface);
    EXPECT_EQ(std::tie(again.x, again.y, again.width, again.height), std::tie(a.x, a.y, a.width, a.height));

    const CClippedSurface blue = rig.renderer.render_glyph('B', 0x0000FF, 0, 0);
    EXPECT_TRUE(blue.surface != a.surface || blue.x != a.x || blue.y != a.y);
    // Without shadow or outline the channels are stored unscaled, so even the faint pixel (0, 0),
    // with coverage 13, keeps full blue.
    EXPECT_EQ(pixel_of(blue, 0, 0).b, 255);
    EXPECT_EQ(pixel_of(a, 0, 0).r, 255);

    // Another renderer over the same face shares the cache; a style bit makes a new key.
    CFontRenderer other({rig.font}, rig.gfx);
    ASSERT_FALSE(other.set_font("cache", kShiftJisCharset, 20, false, false, false, false));
    EXPECT_EQ(other.render_glyph('B', 0xFF0000, 0, 0).surface, a.surface);
    // One more lookup is counted, yet the cell handed back is the cached one.
    EXPECT_EQ(rig.font->lookups, lookups + 1);
    other.set_shadow(true);
    // A shadow widens the box from 8 to 9, so it is a new cache entry and not the plain one.
    EXPECT_EQ(other.render_glyph('B', 0xFF0000, 0, 0).width, 9);
}

TEST(GlyphCache, NothingIsCachedWithoutAGlyph) {
    CRig rig("misses");
    // Code 0 and a code the font lacks give an empty cell.
    EXPECT_TRUE(rig.renderer.render_glyph(0, 0, 0, 0).empty());
    EXPECT_TRUE(rig.renderer.render_glyph('Z', 0, 0, 0).empty());
    const int lookups = rig.font->lookups;
    EXPECT_TRUE(rig.renderer.render_glyph('Z', 0, 0, 0).empty());
    EXPECT_EQ(rig.font->lookups, lookups + 1);  // asked again: a failure is not cached
    rig.font->add('Z', 5, 6, 0, 0, 1, 1, 1, pattern8);
    EXPECT_FALSE(rig.renderer.render_glyph('Z', 0, 0, 0).empty());

    // Numbers a bitmap cannot be drawn from are no glyph.
    rig.font->add('Y', 5, 6, 0, 0, 2, 2, 3, pattern8);
    EXPECT_TRUE(rig.renderer.render_glyph('Y', 0, 0, 0).empty());
    // A glyph with zero size has nothing to draw and gives an empty cell.
    rig.font->add_empty('X', 0, 0);
    EXPECT_TRUE(rig.renderer.render_glyph('X', 0, 0, 0).empty());

    // Without any font there is nothing to draw.
    CFontRenderer none({}, rig.gfx);
    EXPECT_TRUE(none.render_glyph('A', 0, 0, 0).empty());
    // true means failure; with no fonts, none can be opened.
    EXPECT_TRUE(none.set_font("any", kShiftJisCharset, 20, false, false, false, false));
    EXPECT_FALSE(none.has_font());
}

TEST(FontChoice, FirstFontThatOpensWinsAndAFailureKeepsTheCurrentOne) {
    auto first = std::make_shared<CFakeFont>();
    auto second = std::make_shared<CFakeFont>();
    // The first font refuses styled requests and the face "only second"; the second refuses only
    // "nobody".
    first->styles = false;
    first->refused = "only second";
    second->refused = "nobody";
    auto gfx = std::make_shared<CSurfaceCountingRenderer>();
    CFontRenderer r({first, second}, gfx);
    r.set_code_mode(CodeMode::Utf8);
    EXPECT_EQ(first->code_mode(), CodeMode::Utf8);
    EXPECT_EQ(second->code_mode(), CodeMode::Utf8);

    // The advances differ, 5 against 6, so a render's width shows which font served it.
    first->add('Q', 5, 5, 0, 0, 1, 1, 1, pattern8);
    second->add('Q', 6, 5, 0, 0, 1, 1, 1, pattern8);
    ASSERT_FALSE(r.set_font("choice face", kShiftJisCharset, 18, false, false, false, false));
    EXPECT_EQ(r.render_glyph('Q', 1, 0, 0).width, 5);
    EXPECT_EQ(second->opens, 0);  // the search stops at the first success
    // Asking for bold sends the choice past the first font to the second.
    ASSERT_FALSE(r.set_font("choice face", kShiftJisCharset, 18, true, false, false, true));
    EXPECT_EQ(r.render_glyph('Q', 1, 0, 0).width, 6);  // bold: the first font declines
    EXPECT_TRUE(r.is_bold());
    EXPECT_TRUE(r.is_strikeout());
    EXPECT_FALSE(r.is_italic());
    ASSERT_FALSE(r.set_font("only second", kShiftJisCharset, 18, false, false, false, false));
    EXPECT_EQ(r.render_glyph('Q', 1, 0, 0).width, 6);

    // Nobody opens it: the settings change, the font in use stays.
    EXPECT_TRUE(r.set_font("nobody", kShiftJisCharset, 30, false, true, true, false));
    EXPECT_EQ(r.get_face(), "nobody");
    EXPECT_EQ(r.get_size(), 30);
    EXPECT_TRUE(r.is_italic());
    EXPECT_TRUE(r.is_underline());
    EXPECT_TRUE(r.has_font());
    EXPECT_EQ(r.render_glyph('Q', 1, 0, 0).width, 6);

    // Shadow and outline are bits of their own, kept across set_font.
    r.set_shadow(true);
    r.set_outline(true);
    ASSERT_FALSE(r.set_font("choice face", kShiftJisCharset, 18, false, false, false, false));
    // Shadow and outline survive the set_font call.
    EXPECT_EQ(r.style(), kFontShadow | kFontOutline);
    r.set_shadow(false);
    EXPECT_EQ(r.style(), kFontOutline);

    // A size the glyph key cannot hold is held to 255.
    ASSERT_FALSE(r.set_font("choice face", kShiftJisCharset, 300, false, false, false, false));
    EXPECT_EQ(r.get_size(), 255);
    EXPECT_EQ(first->get_size(), 255);
}

// decode_char returns the code and reports how many bytes it consumed. Shift-JIS pairs pack as
// lead << 8 | trail; UTF-8 yields a UTF-16 unit, 0xFFFD for a bad sequence, and 0 with length 0 on
// empty input.
TEST(DecodeChar, ShiftJisAndUtf8) {
    struct Case {
        CodeMode mode;
        const char* bytes;
        int size;
        uint16_t code;
        int length;
    };
    const Case cases[] = {
        {CodeMode::ShiftJis, "A", 1, 0x41, 1},
        {CodeMode::ShiftJis, "\x82\xA0", 2, 0x82A0, 2},
        {CodeMode::ShiftJis, "\xE0\x40x", 3, 0xE040, 2},
        {CodeMode::ShiftJis, "\xB1", 1, 0xB1, 1},   // half-width katakana: one byte
        {CodeMode::ShiftJis, "\x81", 1, 0x81, 1},   // a lead byte at the end stands alone
        {CodeMode::ShiftJis, "\x80\x40", 2, 0x80, 1},
        {CodeMode::ShiftJis, "", 0, 0, 0},
        {CodeMode::Utf8, "a", 1, 0x61, 1},
        {CodeMode::Utf8, "\xC3\xA9", 2, 0xE9, 2},
        {CodeMode::Utf8, "\xE3\x81\x82", 3, 0x3042, 3},
        {CodeMode::Utf8, "\xF0\x9F\x98\x80", 4, 0xD83D, 4},  // the first unit of a pair
        {CodeMode::Utf8, "\xE3\x81", 2, 0xFFFD, 2},          // cut short by the end
        {CodeMode::Utf8, "\xE3", 1, 0xFFFD, 1},
        {CodeMode::Utf8, "\xE3\x41\x42", 3, 0xFFFD, 1},      // the A is the next character
        {CodeMode::Utf8, "\x80", 1, 0xFFFD, 1},
        {CodeMode::Utf8, "\xC0\xAF", 2, 0xFFFD, 1},          // overlong
        {CodeMode::Utf8, "\xED\xA0\x80", 3, 0xFFFD, 1},      // a surrogate
        {CodeMode::Utf8, "\xF4\x90\x80\x80", 4, 0xFFFD, 1},  // past U+10FFFF
        {CodeMode::Utf8, "", 0, 0, 0},
    };
    auto gfx = std::make_shared<CSurfaceCountingRenderer>();
    // Decoding needs no font.
    CFontRenderer r({}, gfx);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " bytes " << testing::PrintToString(std::string(c.bytes, size_t(c.size))));
        r.set_code_mode(c.mode);
        // The text is copied to a buffer of its exact size, so the sanitizer sees any
        // read past the end.
        std::unique_ptr<char[]> buf(new char[size_t(std::max(c.size, 1))]);
        std::memcpy(buf.get(), c.bytes, size_t(c.size));
        // The -1 start value exposes a call that leaves the length unset.
        int length = -1;
        EXPECT_EQ(r.decode_char(buf.get(), buf.get() + c.size, &length), c.code);
        EXPECT_EQ(length, c.length);
    }
}

// allocate returns false on success. Cells are packed left to right with a 1-pixel gap, and rows
// stack below the tallest cell of the row above, plus a gap.
TEST(GlyphAtlas, PacksRowsWithGapsAndStartsNewSurfacesWhenFull) {
    CSurfaceCountingRenderer gfx;
    CGlyphAtlas atlas;
    const int64_t bytes = glyph_atlas_bytes();
    CClippedSurface r;
    std::vector<CClippedSurface> row;
    for (int i = 0; i < 5; ++i) {
        ASSERT_FALSE(atlas.allocate(gfx, 100, 20 + i, r));
        // Width 100 plus the 1-pixel gap puts cell i at x = 101 * i.
        EXPECT_EQ(r.x, i * 101);
        EXPECT_EQ(r.y, 0);
        row.push_back(r);
    }
    EXPECT_EQ(gfx.surfaces, 1);
    // Each 512 x 512 atlas surface is counted at 4 bytes per pixel.
    EXPECT_EQ(glyph_atlas_bytes() - bytes, 512 * 512 * 4);
    EXPECT_EQ(row[0].surface->get_width(), 512);
    EXPECT_EQ(row[0].surface->get_format(), PixelFormat::Alpha);
    // 505 + 8 > 512: a new row below the tallest of the first (24) and a gap.
    ASSERT_FALSE(atlas.allocate(gfx, 8, 10, r));
    EXPECT_EQ(std::tie(r.x, r.y), std::make_tuple(0, 25));
    // Exactly to the edge still fits.
    ASSERT_FALSE(atlas.allocate(gfx, 503, 10, r));
    EXPECT_EQ(std::tie(r.x, r.y), std::make_tuple(9, 25));

    // Rows down to the bottom: the last that fits ends exactly at 512.
    ASSERT_FALSE(atlas.allocate(gfx, 512, 476, r));
    // The row above is 10 tall, so this one starts at 25 + 10 + 1 = 36, and 36 + 476 = 512.
    EXPECT_EQ(std::tie(r.x, r.y), std::make_tuple(0, 36));
    std::weak_ptr<ISurface> first = r.surface;
    // No room below: a new surface, the old one kept by the glyphs on it.
    ASSERT_FALSE(atlas.allocate(gfx, 1, 1, r));
    EXPECT_EQ(std::tie(r.x, r.y), std::make_tuple(0, 0));
    EXPECT_NE(r.surface, row[0].surface);
    EXPECT_EQ(gfx.surfaces, 2);
    EXPECT_EQ(glyph_atlas_bytes() - bytes, 2 * 512 * 512 * 4);
    row.clear();
    // Once the glyphs let go, the full surface is freed, so the atlas itself holds no reference to
    // it.
    EXPECT_TRUE(first.expired());

    // A box larger than the atlas gets a surface of its own; the packing goes on.
    ASSERT_FALSE(atlas.allocate(gfx, 600, 30, r));
    EXPECT_EQ(std::tie(r.x, r.y, r.width, r.height), std::make_tuple(0, 0, 600, 30));
    EXPECT_EQ(r.surface->get_width(), 600);
    EXPECT_EQ(r.surface->get_height(), 30);
    EXPECT_EQ(glyph_atlas_bytes() - bytes, 2 * 512 * 512 * 4 + 600 * 30 * 4);
    ASSERT_FALSE(atlas.allocate(gfx, 1, 1, r));
    // Packing resumes on the current surface, at 0 + 1 + 1 = 2.
    EXPECT_EQ(std::tie(r.x, r.y), std::make_tuple(2, 0));
    // A zero width and a height beyond any surface both fail, with true.
    EXPECT_TRUE(atlas.allocate(gfx, 0, 5, r));
    EXPECT_TRUE(atlas.allocate(gfx, 5, 20000, r));
}

TEST(GlyphAtlas, RenderedGlyphsShareTheAtlasOfTheirSizeBucket) {
    // Glyph sizes are grouped by size / 8: 40 and 47 both give 5 and share a surface, while 48
    // gives 6.
    CRig a("bucket a", 40), b("bucket b", 47), c("bucket c", 48);
    for (CRig* rig : {&a, &b, &c}) rig->font->add('M', 30, 40, 0, 0, 30, 40, 1, pattern8);
    const auto ga = a.renderer.render_glyph('M', 1, 0, 0);
    const auto gb = b.renderer.render_glyph('M', 1, 0, 0);
    const auto gc = c.renderer.render_glyph('M', 1, 0, 0);
    EXPECT_EQ(ga.surface, gb.surface);  // 40 / 8 == 47 / 8
    EXPECT_NE(ga.surface, gc.surface);
    EXPECT_TRUE(gb.x != ga.x || gb.y != ga.y);
    // A glyph too large for the atlas still renders, onto its own surface.
    CRig big("big glyph", 200);
    big.renderer.set_outline(true);
    big.font->add('W', 700, 200, 0, 0, 700, 200, 1, pattern8);
    const auto gw = big.renderer.render_glyph('W', 1, 0, 0);
    ASSERT_FALSE(gw.empty());
    // The outline adds 2 to the 700-pixel width, so 702, which is wider than the 512 atlas.
    EXPECT_EQ(gw.width, 702);
    EXPECT_EQ(gw.surface->get_width(), 702);
}

} // namespace
} // namespace corvane
