/*
 * Stores composed glyph images in a process-wide hash table and packs new glyph boxes into atlas
 * surfaces, one atlas per size bucket. On a miss the renderer asks the bucket's atlas for a box,
 * draws into it and stores the box under its key. The table and atlases are function-local statics
 * made on first use, and nothing here removes from them.
 */
#include "fonts/glyph_cache.h"

#include <algorithm>
#include <functional>
#include <map>
#include <unordered_map>

#include "gfx/renderer.h"
#include "gfx/surface.h"

namespace corvane {

namespace {

// Grows by w x h x 4 for each surface made and is never lowered here.
int64_t g_atlas_bytes = 0;

template <class T>
void hash_combine(size_t& seed, const T& v) {
    seed ^= std::hash<T>{}(v) + 0x9e3779b9u + (seed << 6) + (seed >> 2);
}

using CGlyphTable = std::unordered_map<CGlyphKey, CClippedSurface, CGlyphKeyHash>;

CGlyphTable& glyph_table() {
    static CGlyphTable table;
    return table;
}

std::shared_ptr<ISurface> make_atlas_surface(IGraphicsRenderer& renderer, int w, int h) {
    auto s = renderer.create_surface();
    // A true return from create is failure; the new surface is cleared, so every box handed out
    // starts empty.
    if (!s || s->create(w, h, PixelFormat::Alpha, 0)) return nullptr;
    s->clear();
    g_atlas_bytes += int64_t(w) * int64_t(h) * 4;
    return s;
}

} // namespace

size_t CGlyphKeyHash::operator()(const CGlyphKey& k) const {
    size_t seed = 0;
    hash_combine(seed, k.face);
    hash_combine(seed, k.color);
    hash_combine(seed, k.shadow_color);
    hash_combine(seed, k.outline_color);
    hash_combine(seed, k.code);
    return seed;
}

bool CGlyphAtlas::allocate(IGraphicsRenderer& renderer, int w, int h, CClippedSurface& out) {
    out = CClippedSurface();
    if (w < 1 || h < 1 || w > kMaxSurfaceSide || h > kMaxSurfaceSide) return true;
    // Each such glyph costs a surface of its own, counted in g_atlas_bytes.
    if (w > kSide || h > kSide) {
        // Would not fit any atlas: a surface of its own, the atlas untouched.
        auto s = make_atlas_surface(renderer, w, h);
        if (!s) return true;
        out = {std::move(s), 0, 0, w, h};
        return false;
    }
    // A box that would pass the right edge starts a new row under the tallest box of this row, one
    // pixel lower. Example: at m_x 500 a box 20 wide wraps to x 0, and m_y grows by m_tallest + 1.
    if (m_surface && m_x + w > kSide) {
        m_x = 0;
        m_y += m_tallest + 1;
        m_tallest = 0;
    }
    // When even the new row is too low for the box, a fresh 512 x 512 surface is begun; the old
    // one stays alive through the glyphs that point to it.
    if (!m_surface || m_y + h > kSide) {
        auto s = make_atlas_surface(renderer, kSide, kSide);
        if (!s) return true;
        m_surface = std::move(s);
        m_x = m_y = m_tallest = 0;
    }
    out = {m_surface, m_x, m_y, w, h};
    m_tallest = std::max(m_tallest, h);
    // The extra 1 is the empty pixel between neighbours.
    m_x += w + 1;
    return false;
}

const CClippedSurface* find_cached_glyph(const CGlyphKey& key) {
    const auto& table = glyph_table();
    auto it = table.find(key);
    // Pointers to unordered_map elements stay valid as others are added; a later cache_glyph of
    // the same key overwrites the value in place.
    return it == table.end() ? nullptr : &it->second;
}

void cache_glyph(CGlyphKey key, const CClippedSurface& glyph) { glyph_table()[std::move(key)] = glyph; }

size_t cached_glyph_count() { return glyph_table().size(); }

CGlyphAtlas& glyph_atlas(int bucket) {
    static std::map<int, CGlyphAtlas> atlases;
    // Map elements keep their address, so the returned reference stays valid. Example buckets:
    // sizes 0..7 give 0, size 24 gives 3.
    return atlases[bucket];
}

int64_t glyph_atlas_bytes() { return g_atlas_bytes; }

} // namespace corvane
