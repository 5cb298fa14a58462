#pragma once
// A font of pre-rendered glyph images: the .rft file named face + "_" + size + ".rft"
// (or without the extension), one image per character. Bold and italic are not offered.
#include <memory>
#include <string>

#include "fonts/font.h"

namespace corvane {

class CFileFactory;
class CImageLoaders;
class CRenderedFontFile;
class CSurface;

class CRenderedFont : public CFont {
public:
    CRenderedFont(std::shared_ptr<CFileFactory> files, std::shared_ptr<CImageLoaders> loaders);
    // With an opener of one's own (tests give it a file factory of theirs).
    CRenderedFont(std::shared_ptr<CRenderedFontFile> opener, std::shared_ptr<CImageLoaders> loaders);
    ~CRenderedFont() override;

    [[nodiscard]] bool open(const std::string& face, int charset, int size, bool bold, bool italic) override;
    // Spaces without an entry are empty glyphs (0x20 half the size wide, full-width
    // spaces the size); a code without an entry, an image that does not decode, or one
    // whose kind (8-bit coverage or 32-bit colour) is not the font's, is no glyph.
    [[nodiscard]] bool get_glyph(uint16_t code, CGlyphBitmap& out) override;

    const std::string& file_name() const { return m_name; }
    bool has_color_glyphs() const { return m_color; }

private:
    std::string m_name;
    bool m_color = false;
    std::shared_ptr<CImageLoaders> m_loaders;
    std::shared_ptr<CRenderedFontFile> m_file;
    std::shared_ptr<CSurface> m_scratch;
};

} // namespace corvane
