// Outline font files of the game: the bytes opened with FreeType at a size, then a few
// glyphs rendered, checked and composed. Byte 0: bit 0 UTF-8 code mode, bits 1-4 the
// composing style; byte 1: the size; bytes 2-3 one more code; the rest is the file.
#include "font_fuzz.h"

#include "fonts/freetype_font.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    auto files = std::make_shared<fuzz::CInputFiles>(std::string(reinterpret_cast<const char*>(data + 4), size - 4));
    {
        CFreeTypeFont font(files);
        font.set_code_mode(data[0] & 1 ? CodeMode::Utf8 : CodeMode::ShiftJis);
        if (font.open("font.ttf", kShiftJisCharset, data[1], false, false)) return 0;
        fuzz::check(CFreeTypeFont::use_count("font.ttf") == 1, "an opened face not counted");
        const unsigned style = (data[0] >> 1) & 15;
        const uint16_t extra = uint16_t(data[2] << 8 | data[3]);
        for (uint16_t code : {uint16_t(0x20), uint16_t(0x41), uint16_t(0x82A0), uint16_t(0x3042), uint16_t(0xB1), extra})
            fuzz::check_glyph(font, code, style);
    }
    fuzz::check(CFreeTypeFont::use_count("font.ttf") == 0, "a face outlived its last font");
    return 0;
}
