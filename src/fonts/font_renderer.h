#pragma once
// The font renderer of one message layer: its chain of fonts, the current face, size and
// style, and the glyph images it composes (shadow, outline, underline and strike-out
// around the glyph) into the process-wide glyph cache.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fonts/font.h"
#include "gfx/geometry.h"

namespace corvane {

class IGraphicsRenderer;
class ISurface;

// A glyph image: a rectangle of a (shared atlas) surface. No surface = the empty glyph.
struct CClippedSurface {
    std::shared_ptr<ISurface> surface;
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return !surface; }
};

// Style bits of the renderer.
enum : uint8_t {
    kFontBold = 1,
    kFontItalic = 2,
    kFontUnderline = 4,
    kFontStrikeout = 8,
    kFontShadow = 16,
    kFontOutline = 32,
};

class CFontRenderer {
public:
    // `chain`: the fonts to try, in order (the standard chain: the game's outline fonts,
    // .rft fonts, system fonts). `renderer` makes the atlas surfaces.
    CFontRenderer(std::vector<std::shared_ptr<CFont>> chain, std::shared_ptr<IGraphicsRenderer> renderer);

    void set_code_mode(CodeMode mode);
    CodeMode code_mode() const { return m_code_mode; }
    // True when no font of the chain could open the face; the current font stays then.
    // The face, size and style are stored either way; sizes are held to 0..255 (the
    // size is a byte of the glyph key).
    [[nodiscard]] bool set_font(const std::string& face, int charset, int size, bool bold, bool italic,
                                bool underline, bool strikeout);
    void set_shadow(bool on);
    void set_outline(bool on);
    const std::string& get_face() const { return m_face; }
    int get_size() const { return m_size; }
    bool is_bold() const { return (m_style & kFontBold) != 0; }
    bool is_italic() const { return (m_style & kFontItalic) != 0; }
    bool is_underline() const { return (m_style & kFontUnderline) != 0; }
    bool is_strikeout() const { return (m_style & kFontStrikeout) != 0; }
    uint8_t style() const { return m_style; }
    bool has_font() const { return m_current != nullptr; }

    // The code of the character at text[pos] (never reads at or past `end`), and the
    // number of bytes it takes in `*length` when given. A Shift_JIS lead byte with no
    // byte after it is a code of its own (length 1). A UTF-8 sequence that is cut short,
    // malformed, overlong, a surrogate or past U+10FFFF gives U+FFFD and takes its lead
    // byte with the continuation bytes that were still acceptable. At `end`: 0, length 0.
    uint16_t decode_char(const char* text, const char* end, int* length = nullptr) const;
    // The glyph image of `code` in these colours (0xRRGGBB); empty for code 0, without a
    // font, or when the font has no such glyph.
    CClippedSurface render_glyph(uint16_t code, uint32_t color, uint32_t shadow_color, uint32_t outline_color);

private:
    std::vector<std::shared_ptr<CFont>> m_chain;
    std::shared_ptr<IGraphicsRenderer> m_renderer;
    std::shared_ptr<CFont> m_current;
    CodeMode m_code_mode = CodeMode::ShiftJis;
    std::string m_face;
    uint8_t m_size = 0;
    uint8_t m_style = 0;
    // Reused between glyphs: the box's row pointers and the outline mask.
    std::vector<uint8_t*> m_rows;
    std::vector<uint8_t> m_scratch;
};

// The standard chain for a game: its outline fonts (through `files`' namespace), its .rft
// fonts (decoded by `loaders`), then the system's fonts.
class CFileFactory;
class CImageLoaders;
std::vector<std::shared_ptr<CFont>> make_standard_font_chain(std::shared_ptr<CFileFactory> files,
                                                             std::shared_ptr<CImageLoaders> loaders);

} // namespace corvane
