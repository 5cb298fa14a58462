#pragma once
// What the font targets share: a file factory whose every file is the input, and the
// glyph checks with a composition of each glyph in every style.
#include <memory>
#include <string>
#include <vector>

#include "fonts/font.h"
#include "fonts/glyph_compose.h"
#include "fs/file_factory.h"
#include "fuzz_common.h"

namespace corvane::fuzz {

// Opens any name as the input bytes.
class CInputFiles : public CFileFactory {
public:
    explicit CInputFiles(std::string bytes) : m_bytes(std::move(bytes)) {}
    std::shared_ptr<CFile> create() const override { return std::make_shared<CMemoryFile>(m_bytes); }

private:
    std::string m_bytes;
};

// Asks the font for `code`; a glyph it gives must keep its promises, and is composed
// with the font's line metrics in the style `style` (bits: shadow, outline, underline,
// strike-out).
inline void check_glyph(CFont& font, uint16_t code, unsigned style) {
    CGlyphBitmap g;
    if (font.get_glyph(code, g)) return;
    check(g.bytes_per_pixel == 1 || g.bytes_per_pixel == 4, "a glyph of another pixel size");
    check(g.advance >= 0 && g.cell_height >= 0 && g.x_offset >= 0 && g.y_offset >= 0, "a negative glyph measure");
    if (g.pixels) {
        check(g.width >= 0 && g.height >= 0, "a negative bitmap size");
        check(g.pitch >= g.width * g.bytes_per_pixel, "rows shorter than the bitmap");
        check(g.advance >= g.x_offset + g.width, "a bitmap past the advance");
        check(g.cell_height >= g.y_offset + g.height, "a bitmap below the cell");
        // Every pixel is readable.
        unsigned sum = 0;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width * g.bytes_per_pixel; ++x) sum += g.pixels[size_t(y) * size_t(g.pitch) + size_t(x)];
        (void)sum;
    }
    CGlyphStyle s;
    s.shadow = style & 1;
    s.outline = style & 2;
    s.underline = style & 4;
    s.strikeout = style & 8;
    s.color = 0x123456;
    s.shadow_color = 0xFEDCBA;
    s.outline_color = 0x808080;
    s.underline_position = font.get_underline_position();
    s.underline_size = font.get_underline_size();
    s.strikeout_position = font.get_strikeout_position();
    s.strikeout_size = font.get_strikeout_size();
    const int64_t w = int64_t(g.advance) + 3, h = int64_t(g.cell_height) + 3;
    if (w * h > (int64_t(1) << 22)) return;  // a huge glyph is refused by the renderer's surface limit
    const int bw = glyph_box_width(g, s), bh = glyph_box_height(g, s);
    if (bw < 1 || bh < 1) return;
    std::vector<uint8_t> box(size_t(bw) * size_t(bh) * 4);
    std::vector<uint8_t*> rows(static_cast<size_t>(bh));
    for (int y = 0; y < bh; ++y) rows[size_t(y)] = box.data() + size_t(y) * size_t(bw) * 4;
    std::vector<uint8_t> scratch;
    compose_glyph(g, s, true, rows.data(), bw, bh, scratch);
}

} // namespace corvane::fuzz
