#pragma once
// Text helpers behind the `var` tag's string functions. All of them work on bytes and
// never read past the end of their input, whatever the input holds.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "base/charset.h"

namespace corvane {

// Standard Base64 with "=" padding.
std::string base64_encode(std::string_view bytes);

// A-Z, a-z, 0-9 and "-._~" stay; every other byte becomes "%XX" (upper-case hex).
std::string url_encode(std::string_view bytes);
// "+" becomes a space; "%" and the next two bytes become one byte whose value is the
// hexadecimal prefix of the pair (0 when the pair starts with a non-digit). A "%" with
// fewer than two bytes after it is kept as it stands.
std::string url_decode(std::string_view text);

// Splits `source` at `delimiter`; every byte of `escapes` takes the byte after it
// literally. Multi-byte characters of `cp` are kept whole, so a trail byte is never a
// delimiter or an escape. Always at least one element.
std::vector<std::string> explode_text(std::string_view source, std::string_view delimiter,
                                      std::string_view escapes, CodePage cp);

// "&#NNN;" and "&#xHHHH;" become the UTF-8 form of the UTF-16 unit in their low 16 bits.
std::string character_reference_to_utf8(std::string_view text);

// Replaces the date fields of `format` (yyyy or yy, MM or M, dd or d, hh or h, mm or m,
// ss or s) by those of `t`, matching only at character starts of `cp`.
std::string format_file_time(std::string_view format, const std::tm& t, CodePage cp);

// The CRC-32 in hexadecimal without leading zeros: "%x", upper case with `caps`, with a
// "0x" prefix with `zerox`.
std::string format_crc(uint32_t crc, bool zerox, bool caps);


} // namespace corvane
