#include "fonts/system_font.h"

#include <algorithm>
#include <map>

#include "base/charset.h"
#include "fonts/ft_face.h"
#include "fonts/sjis_unicode.h"
#include "platform/font_match.h"

#include FT_TRUETYPE_TABLES_H

namespace corvane {

namespace {

// System font files loaded now, shared by every system font that uses them.
std::shared_ptr<CFtFace> load_face(const CFontFile& file) {
    static std::map<std::string, std::weak_ptr<CFtFace>> table;
    const std::string key = file.path + "#" + std::to_string(file.index);
    auto& slot = table[key];
    if (auto face = slot.lock()) return face;
    auto face = CFtFace::from_path(file.path, file.index);
    slot = face;
    return face;
}

} // namespace

CSystemFont::CSystemFont() = default;
CSystemFont::~CSystemFont() = default;

bool CSystemFont::open(const std::string& face, int, int size, bool bold, bool italic) {
    if (size < 1 || size > 255) return true;
    if (m_main && face == m_face && size == m_size && bold == m_bold && italic == m_italic) return false;
    const std::string utf8 = m_code_mode == CodeMode::ShiftJis ? to_utf8(CodePage::ShiftJis, face) : face;
    std::shared_ptr<CFtFace> main;
    CFontFile chosen;
    // fontconfig's first choice, or the next one that loads.
    for (const CFontFile& file : match_system_fonts(utf8, 4)) {
        auto f = load_face(file);
        if (f && !f->apply_size(size)) {
            main = std::move(f);
            chosen = file;
            break;
        }
    }
    if (!main) return true;
    if (utf8 != m_face_utf8) {
        m_fallbacks.clear();
        m_no_font.clear();
    }
    m_main = main;
    m_face = face;
    m_face_utf8 = utf8;
    m_path = chosen.path;
    m_bold = bold;
    m_italic = italic;
    m_size = uint8_t(size);
    m_ascent = main->ascent();

    FT_Face ft = main->face();
    // Lines as the face's tables give them; the underline position is the centre of its
    // stroke, the strike-out position the top of its stroke, both above the baseline.
    int thickness = ft->underline_thickness > 0 ? std::max(1, main->to_pixels(ft->underline_thickness))
                                                : std::max(1, size / 20);
    int centre = ft->underline_thickness > 0 ? main->to_pixels(ft->underline_position) : -std::max(1, size / 10);
    m_underline_size = thickness;
    m_underline_position = m_ascent - centre - thickness / 2;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
        m_strikeout_size = std::max(1, main->to_pixels(os2->yStrikeoutSize));
        m_strikeout_position = m_ascent - main->to_pixels(os2->yStrikeoutPosition);
    } else {
        m_strikeout_size = thickness;
        m_strikeout_position = m_ascent - m_ascent * 3 / 10;
    }
    // The width a space takes: that of "x" (what an average character width means for
    // text), else the table's average, else half the size.
    m_average_width = 0;
    if (FT_UInt x = FT_Get_Char_Index(ft, 'x'); x && FT_Load_Glyph(ft, x, FT_LOAD_NO_HINTING) == 0)
        m_average_width = int(ft->glyph->advance.x / 64);
    if (m_average_width <= 0 && os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0)
        m_average_width = main->to_pixels(os2->xAvgCharWidth);
    if (m_average_width <= 0) m_average_width = (size + 1) / 2;
    return false;
}

CFtFace* CSystemFont::face_for(uint32_t ch) {
    if (m_main->has_char(ch)) return m_main.get();
    for (auto& f : m_fallbacks)
        if (f->has_char(ch)) return f.get();
    if (m_no_font.count(ch)) return nullptr;
    for (const CFontFile& file : system_fonts_with_char(m_face_utf8, ch, 3)) {
        auto f = load_face(file);
        if (f && f != m_main && f->has_char(ch) &&
            std::find(m_fallbacks.begin(), m_fallbacks.end(), f) == m_fallbacks.end()) {
            m_fallbacks.push_back(f);
            return f.get();
        }
    }
    m_no_font.insert(ch);
    return nullptr;
}

bool CSystemFont::get_glyph(uint16_t code, CGlyphBitmap& out) {
    if (!m_main) return true;
    const uint32_t ch = code_to_unicode(code, m_code_mode);
    // A lone half of a surrogate pair is no character.
    const bool character = ch != 0 && !(ch >= 0xD800 && ch <= 0xDFFF);
    CFtFace* face = character ? face_for(ch) : nullptr;
    CGlyphBitmap g;
    bool drawn = false, found = false;
    if (face && !face->apply_size(m_size) && !face->render(ch, m_bold, m_italic, m_ascent, m_size, g, m_buffer)) {
        found = true;
        drawn = g.pixels != nullptr && g.width > 0 && g.height > 0;
    }
    if (drawn) {
        if (g.advance < 1 || g.cell_height < 1) return true;
        out = g;
        return false;
    }
    // No ink: spaces are empty glyphs; anything else is no glyph.
    const bool half = code == 0x20, full = is_fullwidth_space(code, m_code_mode);
    if (!half && !full) return true;
    out = CGlyphBitmap();
    out.cell_height = m_size;
    if (half) out.advance = m_average_width;
    else out.advance = found && g.advance > 0 ? g.advance : 2 * m_average_width;
    return false;
}

} // namespace corvane
