#pragma once
// Character codes of Shift_JIS mode as Unicode, for fonts that look glyphs up by Unicode.
#include <cstdint>

#include "fonts/font.h"

namespace corvane {

// The Unicode character of a code: in Shift_JIS mode a double-byte code through CP932,
// the half-width katakana bytes 0xA1-0xDF as U+FF61-U+FF9F, other bytes as they are; in
// UTF-8 mode the code itself. 0 when the code has no character.
uint32_t code_to_unicode(uint16_t code, CodeMode mode);

} // namespace corvane
