#pragma once
// A font: something that makes one glyph bitmap at a time for a face, size and style.
// Three kinds exist (an outline font file of the game, a pre-rendered .rft font, a font
// installed on the system); the font renderer tries them in that order.
#include <cstdint>
#include <string>

#include "base/charset.h"

namespace corvane {

// How text bytes become character codes (fixed at start-up by the game's charset).
enum class CodeMode : int32_t {
    ShiftJis = 0,  // one byte, or lead byte x 256 + trail byte
    Utf8 = 2,      // one UTF-16 code unit per code
};

// The text encoding of a code mode, and the code mode of a game's encoding (EUC-JP games
// count as Shift_JIS, the only double-byte mode).
inline CodePage code_page_of(CodeMode mode) { return mode == CodeMode::Utf8 ? CodePage::Utf8 : CodePage::ShiftJis; }
inline CodeMode code_mode_of(CodePage page) { return page == CodePage::Utf8 ? CodeMode::Utf8 : CodeMode::ShiftJis; }

// Windows' character-set number for Shift_JIS, which the text layout always asks for.
constexpr int kShiftJisCharset = 128;

// True for the codes a font treats as a full-width space in this mode.
inline bool is_fullwidth_space(uint16_t code, CodeMode mode) {
    return code == 0x3000 || (mode == CodeMode::ShiftJis && code == 0x8140);
}
inline bool is_space_code(uint16_t code, CodeMode mode) { return code == 0x20 || is_fullwidth_space(code, mode); }

// One glyph as a font made it. The pixels belong to the font and stay valid until its
// next get_glyph; null for an empty glyph (a space).
struct CGlyphBitmap {
    const uint8_t* pixels = nullptr;
    int advance = 0;      // never less than x_offset + width
    int cell_height = 0;  // never less than y_offset + height
    int x_offset = 0;     // left edge inside the cell, >= 0
    int y_offset = 0;     // top edge below the cell top (the ascent line), >= 0
    int width = 0;
    int height = 0;
    int bytes_per_pixel = 1;  // 1: coverage 0..255; 4: B, G, R, A
    int pitch = 0;
};

class CFont {
public:
    virtual ~CFont() = default;
    // Makes the font represent `face` at `size` pixels. True on FAILURE.
    [[nodiscard]] virtual bool open(const std::string& face, int charset, int size, bool bold, bool italic) = 0;
    // The glyph of `code`; true on failure (no glyph).
    [[nodiscard]] virtual bool get_glyph(uint16_t code, CGlyphBitmap& out) = 0;
    virtual int get_size() const { return m_size; }
    // Line metrics in pixels, positions counted down from the top of the cell.
    virtual int get_strikeout_size() const { return m_strikeout_size; }
    virtual int get_strikeout_position() const { return m_strikeout_position; }
    virtual int get_underline_size() const { return m_underline_size; }
    virtual int get_underline_position() const { return m_underline_position; }
    void set_code_mode(CodeMode mode) { m_code_mode = mode; }
    CodeMode code_mode() const { return m_code_mode; }

protected:
    uint8_t m_size = 0;
    int32_t m_strikeout_size = 0;
    int32_t m_strikeout_position = 0;
    int32_t m_underline_size = 0;
    int32_t m_underline_position = 0;
    CodeMode m_code_mode = CodeMode::ShiftJis;
};

} // namespace corvane
