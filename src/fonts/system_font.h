#pragma once
// A font installed on the system: fontconfig chooses the file for the face name (its
// substitute when the face is not installed) and FreeType rasterises it; bold and italic
// are synthesised (emboldening and a shear). Characters the face lacks come from the
// fonts fontconfig names for them. Opening fails only when no font is installed.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "fonts/font.h"

namespace corvane {

class CFtFace;

class CSystemFont : public CFont {
public:
    CSystemFont();
    ~CSystemFont() override;
    CSystemFont(const CSystemFont&) = delete;
    CSystemFont& operator=(const CSystemFont&) = delete;

    // `face` is in the text's encoding (Shift_JIS or UTF-8 by the code mode); the
    // charset is not needed to find a font.
    [[nodiscard]] bool open(const std::string& face, int charset, int size, bool bold, bool italic) override;
    [[nodiscard]] bool get_glyph(uint16_t code, CGlyphBitmap& out) override;

    int ascent() const { return m_ascent; }
    int average_width() const { return m_average_width; }
    // The font file in use (empty before a successful open).
    const std::string& file_path() const { return m_path; }

private:
    // The face to draw `ch` with: the opened one when it has it, else a fallback face.
    CFtFace* face_for(uint32_t ch);

    std::string m_face;  // as asked for
    std::string m_face_utf8;
    std::string m_path;
    bool m_bold = false;
    bool m_italic = false;
    std::shared_ptr<CFtFace> m_main;
    std::vector<std::shared_ptr<CFtFace>> m_fallbacks;
    std::unordered_set<uint32_t> m_no_font;  // characters no installed font has
    int m_ascent = 0;
    int m_average_width = 0;
    std::vector<uint8_t> m_buffer;
};

} // namespace corvane
