/*
 * Converts Shift_JIS-mode codes to Unicode: single bytes by arithmetic, and double-byte codes
 * through a 65536-entry table that iconv's CP932 converter fills on first use. Other modes pass
 * the code through.
 */
#include "fonts/sjis_unicode.h"

#include <iconv.h>

#include <memory>

namespace corvane {

namespace {

// CP932's double-byte codes as UTF-16, built once with one converter: a glyph look-up
// then costs an array access instead of opening a converter.
const uint16_t* cp932_table() {
    // Built once by the static's initializer. Codes that do not convert stay 0, and all of them do
    // when the converter cannot be opened.
    static const std::unique_ptr<uint16_t[]> table = [] {
        auto t = std::make_unique<uint16_t[]>(65536);
        iconv_t cd = iconv_open("UTF-16LE", "CP932");
        if (cd == reinterpret_cast<iconv_t>(-1)) return t;
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (lead > 0x9F && lead < 0xE0) continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F) continue;
                char in[2] = {char(lead), char(trail)};
                unsigned char out[8];
                char* ip = in;
                char* op = reinterpret_cast<char*>(out);
                size_t in_left = 2, out_left = sizeof out;
                // Resets the converter's shift state before each pair.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                // Only results of exactly one UTF-16 unit are kept.
                if (iconv(cd, &ip, &in_left, &op, &out_left) == size_t(-1) || sizeof out - out_left != 2) continue;
                t[lead << 8 | trail] = uint16_t(out[0] | out[1] << 8);
            }
        }
        iconv_close(cd);
        return t;
    }();
    return table.get();
}

} // namespace

uint32_t code_to_unicode(uint16_t code, CodeMode mode) {
    if (mode != CodeMode::ShiftJis) return code;
    if (code > 0xFF) return cp932_table()[code];
    // 0xA1 maps to U+FF61 and 0xDF to U+FF9F.
    if (code >= 0xA1 && code <= 0xDF) return 0xFF61 + (code - 0xA1);
    return code;
}

} // namespace corvane
