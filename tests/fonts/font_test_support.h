#pragma once
// A font and a renderer small enough for the glyph tests: the font serves bitmaps that
// the test gives it, the renderer only makes memory surfaces and counts them.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fonts/font.h"
#include "gfx/renderer.h"
#include "gfx/surface.h"

namespace corvane::test {

class CFakeFont : public CFont {
public:
    struct CGlyph {
        CGlyphBitmap bitmap;
        std::vector<uint8_t> pixels;
    };

    // Opens any face except `refused`; bold or italic only when `styles` is set.
    std::string refused = "no such face";
    bool styles = true;
    int opens = 0;
    int lookups = 0;
    std::string face;
    std::map<uint16_t, CGlyph> glyphs;

    bool open(const std::string& f, int, int size, bool bold, bool italic) override {
        ++opens;
        if (f == refused || ((bold || italic) && !styles)) return true;
        face = f;
        m_size = uint8_t(size);
        return false;
    }
    bool get_glyph(uint16_t code, CGlyphBitmap& out) override {
        ++lookups;
        auto it = glyphs.find(code);
        if (it == glyphs.end()) return true;
        out = it->second.bitmap;
        out.pixels = it->second.pixels.empty() ? nullptr : it->second.pixels.data();
        return false;
    }
    void set_lines(int underline_pos, int underline_size, int strike_pos, int strike_size) {
        m_underline_position = underline_pos;
        m_underline_size = underline_size;
        m_strikeout_position = strike_pos;
        m_strikeout_size = strike_size;
    }
    // A glyph of w x h pixels at (x, y) in an advance x cell box; `pixel(i, j)` gives the
    // bytes of each pixel (1 or 4 of them, B, G, R, A).
    template <class F>
    void add(uint16_t code, int advance, int cell, int x, int y, int w, int h, int bpp, F pixel) {
        CGlyph g;
        g.bitmap.advance = advance;
        g.bitmap.cell_height = cell;
        g.bitmap.x_offset = x;
        g.bitmap.y_offset = y;
        g.bitmap.width = w;
        g.bitmap.height = h;
        g.bitmap.bytes_per_pixel = bpp;
        g.bitmap.pitch = w * bpp + 3;  // rows with padding, as FreeType's may have
        g.pixels.assign(size_t(g.bitmap.pitch) * size_t(h), 0xEE);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const uint32_t v = pixel(i, j);
                for (int b = 0; b < bpp; ++b) g.pixels[size_t(j) * size_t(g.bitmap.pitch) + size_t(i * bpp + b)] = uint8_t(v >> (8 * b));
            }
        glyphs[code] = std::move(g);
    }
    // An empty glyph (no pixels), as a space.
    void add_empty(uint16_t code, int advance, int cell) {
        CGlyph g;
        g.bitmap.advance = advance;
        g.bitmap.cell_height = cell;
        glyphs[code] = std::move(g);
    }
};

class CSurfaceCountingRenderer : public IGraphicsRenderer {
public:
    int surfaces = 0;
    bool initialize(IPresenter*, int, int) override { return false; }
    void begin_scene() override {}
    void end_scene() override {}
    void clear() override {}
    int get_width() const override { return 0; }
    int get_height() const override { return 0; }
    std::shared_ptr<ISurface> get_target() override { return nullptr; }
    void set_target(std::shared_ptr<ISurface>) override {}
    bool capture(ISurface&) override { return true; }
    int get_composition_mode() const override { return 0; }
    void set_composition_mode(int) override {}
    void draw_surface(const CSurfaceDraw&, CDrawCache&) override {}
    std::shared_ptr<ISurface> create_surface() override {
        ++surfaces;
        return std::make_shared<CSurface>();
    }
};

} // namespace corvane::test
