#pragma once
// One FreeType face with a library instance of its own, loaded from memory (the bytes
// are kept for the face's life) or from a disk path (which FreeType maps), and the glyph rasterising that the
// outline and system fonts share: 8-bit anti-aliased coverage, no hinting.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "fonts/font.h"

namespace corvane {

class CFtFace {
public:
    ~CFtFace();
    CFtFace(const CFtFace&) = delete;
    CFtFace& operator=(const CFtFace&) = delete;

    // Null when the bytes are no scalable font FreeType can open (a units-per-em of 0
    // included: nothing could be scaled).
    static std::shared_ptr<CFtFace> from_memory(std::vector<uint8_t> bytes, int index = 0);
    static std::shared_ptr<CFtFace> from_path(const std::string& path, int index = 0);

    FT_Face face() const { return m_face; }
    // Requests a cell height of `size` pixels unless that is the size last applied. True
    // on failure.
    [[nodiscard]] bool apply_size(int size);
    int applied_size() const { return m_applied; }
    // Ascender x vertical pixels per em / units per em, at the applied size.
    int ascent() const;
    // A length in font units as pixels at the applied size, rounded.
    int to_pixels(int64_t units) const;
    bool has_char(uint32_t ch) const { return ch != 0 && FT_Get_Char_Index(m_face, ch) != 0; }

    // Rasterises character `ch` (synthetic bold and a shear when asked) into `out`, placed
    // in a cell of `cell` pixels below the ascent line. The pixels are copied into
    // `buffer`, the calling font's: the face and its glyph slot are shared, and another
    // font's next glyph would overwrite them. True on failure: no such character, or a
    // bitmap of a kind that cannot be read as coverage.
    [[nodiscard]] bool render(uint32_t ch, bool bold, bool italic, int ascent, int cell, CGlyphBitmap& out,
                              std::vector<uint8_t>& buffer);

private:
    CFtFace() = default;
    [[nodiscard]] bool check();

    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
    std::vector<uint8_t> m_bytes;
    int m_applied = -1;
};

} // namespace corvane
