#pragma once
// The process-wide glyph cache: composed glyph images by (face, colours, style, size,
// code), packed into 512 x 512 atlas surfaces shared by every text layer, one atlas per
// size bucket (size / 8). Nothing is ever evicted: a glyph once drawn stays.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fonts/font_renderer.h"

namespace corvane {

struct CGlyphKey {
    std::string face;
    uint32_t color = 0;
    uint32_t shadow_color = 0;
    uint32_t outline_color = 0;
    uint32_t code = 0;  // style << 24 | size << 16 | character code

    bool operator==(const CGlyphKey&) const = default;
};

struct CGlyphKeyHash {
    size_t operator()(const CGlyphKey& k) const;
};

// Packs glyph boxes row by row into 512 x 512 format-2 surfaces, one empty pixel between
// neighbours. A full surface is left to the glyphs that use it and a new one begun.
class CGlyphAtlas {
public:
    static constexpr int kSide = 512;

    // A cleared w x h rectangle for a glyph, the surface made by `renderer`. A box wider or
    // taller than the atlas gets a surface of its own. True on failure (no surface could
    // be made, or a side is outside 1..16384).
    [[nodiscard]] bool allocate(IGraphicsRenderer& renderer, int w, int h, CClippedSurface& out);

    const std::shared_ptr<ISurface>& surface() const { return m_surface; }
    int cursor_x() const { return m_x; }
    int cursor_y() const { return m_y; }
    int row_height() const { return m_tallest; }

private:
    std::shared_ptr<ISurface> m_surface;
    int m_x = 0;
    int m_y = 0;
    int m_tallest = 0;
};

// The cached image of a key, or null.
const CClippedSurface* find_cached_glyph(const CGlyphKey& key);
void cache_glyph(CGlyphKey key, const CClippedSurface& glyph);
size_t cached_glyph_count();
// The atlas of a size bucket (size / 8), made empty on first use.
CGlyphAtlas& glyph_atlas(int bucket);

// Bytes of pixel memory of every atlas surface made so far (w x h x 4 each; glyphs with a
// surface of their own count too).
int64_t glyph_atlas_bytes();

} // namespace corvane
