// Composing a glyph with line metrics taken from a hostile font file.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "fonts/glyph_compose.h"

namespace corvane {
namespace {

TEST(GlyphCompose, LineMetricsFarOutsideTheCellDrawNothing) {
    const int w = 6, h = 8;
    std::vector<uint8_t> pixels(size_t(w) * h * 4, 0xAB);
    std::vector<uint8_t*> rows;
    for (int y = 0; y < h; ++y) rows.push_back(pixels.data() + size_t(y) * w * 4);
    CGlyphBitmap glyph;  // an empty glyph: only the bands could draw
    glyph.advance = 4;
    glyph.cell_height = 5;
    for (int value : {INT_MAX, INT_MIN, INT_MAX - 1}) {
        SCOPED_TRACE(value);
        CGlyphStyle style;
        style.shadow = style.outline = style.underline = style.strikeout = true;
        style.underline_position = value;
        style.strikeout_position = value;
        style.underline_size = INT_MAX;
        style.strikeout_size = 1;
        std::vector<uint8_t> scratch;
        compose_glyph(glyph, style, true, rows.data(), w, h, scratch);
        // No overflow (the sanitizers watch); a band that starts past the cell's last row
        // paints nothing, one that starts far above it is cut to the rows it covers.
        if (value > 0) {
            for (uint8_t p : pixels) EXPECT_EQ(p, 0);
        }
    }
}

} // namespace
} // namespace corvane
