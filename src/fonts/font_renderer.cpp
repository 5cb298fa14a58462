#include "fonts/font_renderer.h"

#include <algorithm>

#include "fonts/glyph_cache.h"
#include "fonts/glyph_compose.h"
#include "gfx/renderer.h"
#include "gfx/surface.h"

namespace corvane {

namespace {

constexpr uint16_t kReplacement = 0xFFFD;

bool is_sjis_lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// One UTF-8 sequence as its first UTF-16 unit. A byte that cannot start a sequence, or a
// sequence that is cut short, overlong, a surrogate or beyond U+10FFFF gives U+FFFD and
// takes the lead byte with the continuation bytes that were still acceptable, so the
// next character starts at the first byte that broke the sequence.
uint16_t decode_utf8(const unsigned char* p, const unsigned char* end, int& length) {
    const unsigned c = p[0];
    length = 1;
    if (c < 0x80) return uint16_t(c);
    int trail;
    unsigned cp, lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        trail = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        trail = 2;
        cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;       // overlong
        else if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        trail = 3;
        cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;       // overlong
        else if (c == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
        return kReplacement;
    }
    for (int i = 1; i <= trail; ++i) {
        if (p + i >= end) return kReplacement;
        const unsigned t = p[i];
        if (t < lo || t > hi) return kReplacement;
        lo = 0x80;
        hi = 0xBF;
        cp = cp << 6 | (t & 0x3F);
        length = i + 1;
    }
    if (cp >= 0x10000) return uint16_t(0xD800 + ((cp - 0x10000) >> 10));
    return uint16_t(cp);
}

// A bitmap whose numbers cannot be drawn from is no glyph.
bool valid_bitmap(const CGlyphBitmap& g) {
    if (g.bytes_per_pixel != 1 && g.bytes_per_pixel != 4) return false;
    if (g.advance < 0 || g.cell_height < 0 || g.x_offset < 0 || g.y_offset < 0) return false;
    if (!g.pixels) return true;
    return g.width >= 0 && g.height >= 0 && int64_t(g.pitch) >= int64_t(g.width) * g.bytes_per_pixel;
}

} // namespace

CFontRenderer::CFontRenderer(std::vector<std::shared_ptr<CFont>> chain, std::shared_ptr<IGraphicsRenderer> renderer)
    : m_chain(std::move(chain)), m_renderer(std::move(renderer)) {}

void CFontRenderer::set_code_mode(CodeMode mode) {
    m_code_mode = mode;
    for (auto& font : m_chain)
        if (font) font->set_code_mode(mode);
}

bool CFontRenderer::set_font(const std::string& face, int charset, int size, bool bold, bool italic, bool underline,
                             bool strikeout) {
    // The size is a byte of the glyph key: a larger one would share keys with a smaller
    // size's glyphs, so it is held to what the key can tell apart.
    size = std::clamp(size, 0, 255);
    m_face = face;
    m_size = uint8_t(size);
    const uint8_t lines = uint8_t(kFontBold | kFontItalic | kFontUnderline | kFontStrikeout);
    m_style = uint8_t((m_style & ~lines) | (bold ? kFontBold : 0) | (italic ? kFontItalic : 0) |
                      (underline ? kFontUnderline : 0) | (strikeout ? kFontStrikeout : 0));
    for (auto& font : m_chain) {
        if (font && !font->open(face, charset, size, bold, italic)) {
            m_current = font;
            return false;
        }
    }
    return true;
}

void CFontRenderer::set_shadow(bool on) {
    m_style = uint8_t(on ? (m_style | kFontShadow) : (m_style & ~kFontShadow));
}

void CFontRenderer::set_outline(bool on) {
    m_style = uint8_t(on ? (m_style | kFontOutline) : (m_style & ~kFontOutline));
}

uint16_t CFontRenderer::decode_char(const char* text, const char* end, int* length) const {
    int n = 0;
    uint16_t code = 0;
    if (text && text < end) {
        const auto* p = reinterpret_cast<const unsigned char*>(text);
        const auto* e = reinterpret_cast<const unsigned char*>(end);
        if (m_code_mode == CodeMode::Utf8) {
            code = decode_utf8(p, e, n);
        } else if (is_sjis_lead(p[0]) && p + 1 < e) {
            code = uint16_t(p[0] << 8 | p[1]);
            n = 2;
        } else {
            // A lead byte with nothing after it stands alone.
            code = p[0];
            n = 1;
        }
    }
    if (length) *length = n;
    return code;
}

CClippedSurface CFontRenderer::render_glyph(uint16_t code, uint32_t color, uint32_t shadow_color,
                                            uint32_t outline_color) {
    if (!m_current || code == 0 || !m_renderer) return {};
    CGlyphKey key{m_face, color, shadow_color, outline_color,
                  uint32_t(m_style) << 24 | uint32_t(m_size) << 16 | code};
    if (const CClippedSurface* hit = find_cached_glyph(key)) return *hit;

    CGlyphBitmap glyph;
    if (m_current->get_glyph(code, glyph) || !valid_bitmap(glyph)) return {};

    CGlyphStyle style;
    style.shadow = (m_style & kFontShadow) != 0;
    style.outline = (m_style & kFontOutline) != 0;
    style.underline = (m_style & kFontUnderline) != 0;
    style.strikeout = (m_style & kFontStrikeout) != 0;
    style.color = color;
    style.shadow_color = shadow_color;
    style.outline_color = outline_color;
    style.underline_position = m_current->get_underline_position();
    style.underline_size = m_current->get_underline_size();
    style.strikeout_position = m_current->get_strikeout_position();
    style.strikeout_size = m_current->get_strikeout_size();

    const int64_t w = int64_t(glyph.advance) + (style.shadow ? 1 : 0) + (style.outline ? 2 : 0);
    const int64_t h = int64_t(glyph.cell_height) + (style.shadow ? 1 : 0) + (style.outline ? 2 : 0);
    if (w < 1 || h < 1 || w > kMaxSurfaceSide || h > kMaxSurfaceSide) return {};

    CClippedSurface out;
    if (glyph_atlas(m_size / 8).allocate(*m_renderer, int(w), int(h), out)) return {};

    ISurface& surface = *out.surface;
    CSurfaceLock lock(surface);
    m_rows.resize(size_t(h));
    for (int y = 0; y < out.height; ++y) {
        uint8_t* row = surface.get_row(out.y + y);
        if (!row) return {};
        m_rows[size_t(y)] = row + size_t(out.x) * 4;
    }
    // A space is a cleared box unless a line runs through it.
    const bool draw = !is_space_code(code, m_code_mode) || style.underline || style.strikeout;
    compose_glyph(glyph, style, draw, m_rows.data(), out.width, out.height, m_scratch);
    // A new glyph changes only its own box of the atlas.
    surface.update_rows(out.y, out.height);
    lock.unlock();

    cache_glyph(std::move(key), out);
    return out;
}

} // namespace corvane
