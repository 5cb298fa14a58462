#pragma once
// An outline font shipped with the game: the face name is the name of a font file in
// the game's file namespace, read whole into memory and rasterised with FreeType. Faces
// are loaded once per face name for the whole process and shared by every font that
// opens the same name.
#include <memory>
#include <string>
#include <vector>

#include "fonts/font.h"

namespace corvane {

class CFileFactory;
class CFtFace;

class CFreeTypeFont : public CFont {
public:
    // The shared face of one face name with the number of fonts that use it.
    class COneFont;

    explicit CFreeTypeFont(std::shared_ptr<CFileFactory> files);
    ~CFreeTypeFont() override;
    CFreeTypeFont(const CFreeTypeFont&) = delete;
    CFreeTypeFont& operator=(const CFreeTypeFont&) = delete;

    // Fails for bold or italic, and when the face name is no font file FreeType can
    // open.
    [[nodiscard]] bool open(const std::string& face, int charset, int size, bool bold, bool italic) override;
    [[nodiscard]] bool get_glyph(uint16_t code, CGlyphBitmap& out) override;
    int ascent() const { return m_ascent; }

    // How many fonts use the shared face of `face` (0 when it is not loaded).
    static int use_count(const std::string& face);

private:
    void release();

    std::string m_face;
    std::shared_ptr<COneFont> m_one;
    int m_ascent = 0;
    std::shared_ptr<CFileFactory> m_files;
    std::vector<uint8_t> m_buffer;
};

} // namespace corvane
