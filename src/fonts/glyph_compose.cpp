/*
 * Draws one glyph bitmap into a box of 4-byte B, G, R, A pixels reached through row pointers,
 * after clearing it. The layers go in order: a shadow shifted down and right, then an outline made
 * by growing the coverage into a mask and filling that mask with the outline colour, then the body
 * blended over those or written straight when neither was drawn, and last the underline and
 * strike-out bands. With an outline the body and its lines move one pixel right and down, so that
 * the grown mask rings them.
 */
#include "fonts/glyph_compose.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace corvane {

namespace {

struct CBgr {
    // Kept as 32-bit values so products with a coverage of up to 255 fit before the shift.
    uint32_t b, g, r;
};

// Example: 0x336699 gives b 0x99, g 0x66, r 0x33.
CBgr split(uint32_t rgb) { return {rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF}; }

// The part of a gw x gh glyph placed at (ox, oy) that falls inside a w x h box: glyph
// columns [i0, i1) and rows [j0, j1), empty when i0 >= i1 or j0 >= j1.
struct CSpan {
    int i0, i1, j0, j1;
    bool empty() const { return i0 >= i1 || j0 >= j1; }
};

CSpan clip(int ox, int oy, int gw, int gh, int w, int h) {
    // The 64-bit arithmetic keeps side - o from overflowing for offsets from font files. Example:
    // ox -2, gw 5, w 10 gives columns 2..5; ox 8 gives columns 0..2.
    auto lo = [](int o) { return int(std::max<int64_t>(0, -int64_t(o))); };
    auto hi = [](int o, int g, int side) {
        return int(std::clamp<int64_t>(int64_t(side) - o, 0, g));
    };
    return {lo(ox), hi(ox, gw, w), lo(oy), hi(oy, gh, h)};
}

// Rows [start, start + size) of the box, cut to 0..h-1: the band of a line.
void band_rows(int start, int size, int h, int& y0, int& y1) {
    const int64_t a = std::max<int64_t>(start, 0);
    // A negative size counts as 0. Example: start -1, size 3, h 10 gives rows 0..2; start 12 gives
    // y0 = y1 = 12, an empty band.
    const int64_t b = std::min<int64_t>(int64_t(start) + std::max(size, 0), h);
    y0 = int(a);
    y1 = int(std::max(a, b));
}

// Opaque full-width rows that overwrite whatever lies there, with no blending.
void fill_band(uint8_t* const* rows, int w, int h, int start, int size, uint32_t rgb) {
    int y0, y1;
    band_rows(start, size, h, y0, y1);
    const CBgr c = split(rgb);
    for (int y = y0; y < y1; ++y) {
        uint8_t* d = rows[y];
        for (int x = 0; x < w; ++x, d += 4) {
            d[0] = uint8_t(c.b);
            d[1] = uint8_t(c.g);
            d[2] = uint8_t(c.r);
            d[3] = 255;
        }
    }
}

void mask_band(uint8_t* mask, int w, int h, int start, int size) {
    int y0, y1;
    band_rows(start, size, h, y0, y1);
    if (y1 > y0) std::memset(mask + size_t(y0) * size_t(w), 255, size_t(y1 - y0) * size_t(w));
}

// Exact truncated division of n < 2^16 by d in 1..255: n * kReciprocal[d] >> 32.
// ceil(2^32 / d) errs by less than d / 2^32 per unit of n, far below the 1 / d gap
// between quotients.
constexpr std::array<uint64_t, 256> make_reciprocals() {
    std::array<uint64_t, 256> t{};
    // Example: d 3 gives (2^32 + 2) / 3 = 1431655766. t[0] is left 0.
    for (uint64_t d = 1; d < 256; ++d) t[d] = ((uint64_t(1) << 32) + d - 1) / d;
    return t;
}
constexpr std::array<uint64_t, 256> kReciprocal = make_reciprocals();

inline uint8_t unpremultiply(uint32_t n, uint32_t alpha) {
    // n x 255 / alpha, truncated. Example: n 100, alpha 200 gives 25500 / 200 = 127. A colour
    // above its alpha is held to 255. Callers never pass an alpha of 0.
    const uint32_t v = uint32_t((uint64_t(n) * 255 * kReciprocal[alpha]) >> 32);
    return uint8_t(v > 255 ? 255 : v);
}

template <int BPP>
inline uint32_t coverage(const uint8_t* row, int i) {
    // A 1-byte pixel is itself the coverage; a 4-byte pixel gives its byte 3.
    if constexpr (BPP == 1) return row[i];
    else return row[size_t(i) * 4 + 3];
}

template <int BPP>
void draw_shadow(const CGlyphBitmap& g, int ox, int oy, CBgr c, uint8_t* const* rows, int w, int h) {
    const CSpan s = clip(ox, oy, g.width, g.height, w, h);
    if (s.empty()) return;
    for (int j = s.j0; j < s.j1; ++j) {
        const uint8_t* src = g.pixels + size_t(j) * size_t(g.pitch);
        // clip keeps oy + j and ox + i inside the box, so each row and column index is valid.
        uint8_t* d = rows[oy + j] + size_t(ox + s.i0) * 4;
        for (int i = s.i0; i < s.i1; ++i, d += 4) {
            const uint32_t a = coverage<BPP>(src, i);
            // The colour is scaled by coverage and the alpha is the coverage. Example: b 255 at a
            // 128 gives 127.
            d[0] = uint8_t((c.b * a) >> 8);
            d[1] = uint8_t((c.g * a) >> 8);
            d[2] = uint8_t((c.r * a) >> 8);
            d[3] = uint8_t(a);
        }
    }
}

// The glyph's coverage grown by two pixels right and down (the maximum of the 3 x 3
// neighbourhood), placed at (ox, oy): a row maximum of three, then a column maximum.
template <int BPP>
void dilate(const CGlyphBitmap& g, int ox, int oy, uint8_t* mask, int w, int h, uint8_t* rowmax) {
    // Output column x takes the maximum of source columns x - 2..x, so the grown image is two
    // columns wider.
    const int gw = g.width + 2;
    for (int j = 0; j < g.height; ++j) {
        const uint8_t* src = g.pixels + size_t(j) * size_t(g.pitch);
        uint8_t* r = rowmax + size_t(j) * size_t(gw);
        for (int x = 0; x < gw; ++x) {
            uint32_t m = 0;
            // Example: with width 4, column 0 reads only column 0, and column 5 reads only column
            // 3.
            for (int u = std::max(0, x - 2); u <= std::min(x, g.width - 1); ++u) m = std::max(m, coverage<BPP>(src, u));
            r[x] = uint8_t(m);
        }
    }
    const CSpan s = clip(ox, oy, gw, g.height + 2, w, h);
    if (s.empty()) return;
    for (int y = s.j0; y < s.j1; ++y) {
        uint8_t* d = mask + size_t(oy + y) * size_t(w);
        // Mask row y takes the maximum of row-maximum rows y - 2..y, clipped to the glyph. It is
        // combined with max, so whatever the mask already held, including line bands, is kept.
        const int v0 = std::max(0, y - 2), v1 = std::min(y, g.height - 1);
        for (int v = v0; v <= v1; ++v) {
            const uint8_t* r = rowmax + size_t(v) * size_t(gw);
            for (int x = s.i0; x < s.i1; ++x) d[ox + x] = std::max(d[ox + x], r[x]);
        }
    }
}

void apply_outline(const uint8_t* mask, CBgr c, bool over_shadow, uint8_t* const* rows, int w, int h) {
    for (int y = 0; y < h; ++y) {
        const uint8_t* m = mask + size_t(y) * size_t(w);
        uint8_t* d = rows[y];
        // Without a shadow the box is still all zeros, so the outline is written straight; over a
        // shadow it is blended. Example: a 128 over alpha 255 gives 128 + (127 x 255 >> 8) = 254.
        if (over_shadow) {
            for (int x = 0; x < w; ++x, d += 4) {
                const uint32_t a = m[x], rest = 255 - a;
                d[0] = uint8_t(((c.b * a) >> 8) + ((d[0] * rest) >> 8));
                d[1] = uint8_t(((c.g * a) >> 8) + ((d[1] * rest) >> 8));
                d[2] = uint8_t(((c.r * a) >> 8) + ((d[2] * rest) >> 8));
                d[3] = uint8_t(a + ((rest * d[3]) >> 8));
            }
        } else {
            for (int x = 0; x < w; ++x, d += 4) {
                const uint32_t a = m[x];
                d[0] = uint8_t((c.b * a) >> 8);
                d[1] = uint8_t((c.g * a) >> 8);
                d[2] = uint8_t((c.r * a) >> 8);
                d[3] = uint8_t(a);
            }
        }
    }
}

// The body over what the shadow and outline left: a straight-alpha "over" whose colour is
// scaled back by 255 / new alpha.
template <int BPP>
void draw_body_over(const CGlyphBitmap& g, int ox, int oy, CBgr text, uint8_t* const* rows, int w, int h) {
    const CSpan s = clip(ox, oy, g.width, g.height, w, h);
    if (s.empty()) return;
    for (int j = s.j0; j < s.j1; ++j) {
        const uint8_t* src = g.pixels + size_t(j) * size_t(g.pitch);
        uint8_t* d = rows[oy + j] + size_t(ox + s.i0) * 4;
        for (int i = s.i0; i < s.i1; ++i, d += 4) {
            CBgr c = text;
            uint32_t a;
            if constexpr (BPP == 1) {
                a = src[i];
            } else {
                const uint8_t* p = src + size_t(i) * 4;
                c = {p[0], p[1], p[2]};
                a = p[3];
            }
            const uint32_t rest = 255 - a;
            const uint32_t na = a + ((d[3] * rest) >> 8);
            // Where both layers are empty the colour is left as it is, so unpremultiply never gets
            // alpha 0. Example: b 255 at a 128 over an empty b at alpha 255 gives na 254 and 127 x
            // 255 / 254 = 127.
            if (na != 0) {
                d[0] = unpremultiply(((c.b * a) >> 8) + ((d[0] * rest) >> 8), na);
                d[1] = unpremultiply(((c.g * a) >> 8) + ((d[1] * rest) >> 8), na);
                d[2] = unpremultiply(((c.r * a) >> 8) + ((d[2] * rest) >> 8), na);
            }
            d[3] = uint8_t(na);
        }
    }
}

template <int BPP>
void draw_body_plain(const CGlyphBitmap& g, int ox, int oy, CBgr text, uint8_t* const* rows, int w, int h) {
    const CSpan s = clip(ox, oy, g.width, g.height, w, h);
    if (s.empty()) return;
    for (int j = s.j0; j < s.j1; ++j) {
        const uint8_t* src = g.pixels + size_t(j) * size_t(g.pitch);
        uint8_t* d = rows[oy + j] + size_t(ox + s.i0) * 4;
        if constexpr (BPP == 4) {
            // With no shadow or outline the box is cleared, so 4-byte pixels are copied as they
            // are, and 1-byte ones take the text colour with coverage as alpha.
            std::memcpy(d, src + size_t(s.i0) * 4, size_t(s.i1 - s.i0) * 4);
        } else {
            for (int i = s.i0; i < s.i1; ++i, d += 4) {
                d[0] = uint8_t(text.b);
                d[1] = uint8_t(text.g);
                d[2] = uint8_t(text.r);
                d[3] = src[i];
            }
        }
    }
}

template <int BPP>
void compose(const CGlyphBitmap& g, const CGlyphStyle& st, uint8_t* const* rows, int w, int h,
             std::vector<uint8_t>& scratch) {
    // Without pixels only the line bands can draw.
    const bool pixels = g.pixels != nullptr && g.width > 0 && g.height > 0;
    const int o = st.outline ? 1 : 0;
    if (st.shadow) {
        // Example: x_offset 2 with an outline puts the shadow at 5, the body at 3 and the grown
        // mask over columns 2 through 3 + width.
        const int k = st.outline ? 3 : 1;
        if (pixels) draw_shadow<BPP>(g, g.x_offset + k, g.y_offset + k, split(st.shadow_color), rows, w, h);
        if (st.underline) fill_band(rows, w, h, st.underline_position + k, st.underline_size, st.shadow_color);
        if (st.strikeout) fill_band(rows, w, h, st.strikeout_position + k, st.strikeout_size, st.shadow_color);
    }
    if (st.outline) {
        // The mask and the row maxima share the scratch buffer: mask first.
        const size_t mask_bytes = size_t(w) * size_t(h);
        // Example: a glyph 10 x 12 needs 12 x 12 = 144 bytes after the w x h mask.
        const size_t rowmax_bytes = pixels ? size_t(g.width + 2) * size_t(g.height) : 0;
        scratch.resize(mask_bytes + rowmax_bytes);
        // Only the mask is zeroed: dilate writes every row-maximum byte before it reads it.
        std::memset(scratch.data(), 0, mask_bytes);
        if (pixels) dilate<BPP>(g, g.x_offset, g.y_offset, scratch.data(), w, h, scratch.data() + mask_bytes);
        for (int line = 0; line < 2; ++line) {
            if (line == 0 ? !st.underline : !st.strikeout) continue;
            const int pos = line == 0 ? st.underline_position : st.strikeout_position;
            const int size = line == 0 ? st.underline_size : st.strikeout_size;
            // Bands at pos and pos + 2 cover the rows just above and below the line that is later
            // drawn at pos + 1. Example: pos 10, size 1 masks rows 10 and 12, and the line fills
            // row 11.
            mask_band(scratch.data(), w, h, pos, size);
            mask_band(scratch.data(), w, h, pos + 2, size);
        }
        apply_outline(scratch.data(), split(st.outline_color), st.shadow, rows, w, h);
    }
    if (pixels) {
        if (st.shadow || st.outline) draw_body_over<BPP>(g, g.x_offset + o, g.y_offset + o, split(st.color), rows, w, h);
        else draw_body_plain<BPP>(g, g.x_offset + o, g.y_offset + o, split(st.color), rows, w, h);
    }
    // The lines come last and opaque, over the body, in the text colour and shifted with it.
    if (st.underline) fill_band(rows, w, h, st.underline_position + o, st.underline_size, st.color);
    if (st.strikeout) fill_band(rows, w, h, st.strikeout_position + o, st.strikeout_size, st.color);
}

} // namespace

void compose_glyph(const CGlyphBitmap& glyph, const CGlyphStyle& style, bool draw, uint8_t* const* rows, int w,
                   int h, std::vector<uint8_t>& scratch) {
    // An empty box is left untouched.
    if (w <= 0 || h <= 0) return;
    // Each box is cleared first, so a space that is not drawn comes out as an empty box.
    for (int y = 0; y < h; ++y) std::memset(rows[y], 0, size_t(w) * 4);
    if (!draw) return;
    // Line metrics come from font files: far outside the cell a band draws nothing, and
    // kept within +-2^16 no shift of them can overflow.
    CGlyphStyle st = style;
    for (int* v : {&st.underline_position, &st.underline_size, &st.strikeout_position, &st.strikeout_size})
        *v = std::clamp(*v, -65536, 65536);
    // Any size other than 4 bytes is read as 1; render_glyph passes only bitmaps of 1 or 4 bytes
    // per pixel.
    if (glyph.bytes_per_pixel == 4) compose<4>(glyph, st, rows, w, h, scratch);
    else compose<1>(glyph, st, rows, w, h, scratch);
}

} // namespace corvane
