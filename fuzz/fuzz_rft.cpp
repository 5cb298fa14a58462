// Pre-rendered .rft fonts: the file opened at a size, then a few glyphs read, checked
// and composed. Byte 0: bit 0 UTF-8 code mode, bits 1-4 the composing style; byte 1:
// the size; the rest is the file.
#include "font_fuzz.h"

#include <functional>

#include "fonts/rendered_font.h"
#include "fonts/rendered_font_file.h"
#include "gfx/image_loader.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    auto files = std::make_shared<fuzz::CInputFiles>(bytes);
    // The charset of an rft3 file is remembered per file name for the process: names
    // from the contents let different inputs be read as what they are, in a bounded
    // table.
    const std::string face = "f" + std::to_string(std::hash<std::string>{}(bytes) % 4096);
    CRenderedFont font(std::make_shared<CRenderedFontFile>(files), make_standard_loaders(files));
    font.set_code_mode(data[0] & 1 ? CodeMode::Utf8 : CodeMode::ShiftJis);
    if (font.open(face, kShiftJisCharset, data[1], false, false)) return 0;
    const unsigned style = (data[0] >> 1) & 15;
    for (uint16_t code : {0x20, 0x41, 0x8140, 0x3000, 0x82A0, 0x3042, 0xE000, 0xFFFF})
        fuzz::check_glyph(font, code, style);
    return 0;
}
