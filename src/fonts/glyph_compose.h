#pragma once
// Composing one glyph image: shadow, outline, body, underline and strike-out drawn into a
// box of format-2 pixels (B, G, R, A, straight alpha). All arithmetic is integer; a
// channel times a coverage is divided by 256 with a shift.
#include <cstdint>
#include <vector>

#include "fonts/font.h"

namespace corvane {

struct CGlyphStyle {
    bool shadow = false;
    bool outline = false;
    bool underline = false;
    bool strikeout = false;
    uint32_t color = 0;         // 0xRRGGBB
    uint32_t shadow_color = 0;  // 0xRRGGBB
    uint32_t outline_color = 0; // 0xRRGGBB
    int underline_position = 0; // rows down from the top of the cell
    int underline_size = 0;
    int strikeout_position = 0;
    int strikeout_size = 0;
};

// The box's width and height for a glyph: its advance and cell height plus one for the
// shadow and two for the outline.
inline int glyph_box_width(const CGlyphBitmap& g, const CGlyphStyle& s) {
    return g.advance + (s.shadow ? 1 : 0) + (s.outline ? 2 : 0);
}
inline int glyph_box_height(const CGlyphBitmap& g, const CGlyphStyle& s) {
    return g.cell_height + (s.shadow ? 1 : 0) + (s.outline ? 2 : 0);
}

// Clears the w x h box whose rows start at rows[0..h-1] (each w x 4 bytes) and, when
// `draw` is set, draws the glyph into it. Glyph pixels falling outside the box are cut
// off; `scratch` holds the outline mask between calls.
void compose_glyph(const CGlyphBitmap& glyph, const CGlyphStyle& style, bool draw, uint8_t* const* rows, int w,
                   int h, std::vector<uint8_t>& scratch);

} // namespace corvane
