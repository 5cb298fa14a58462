/*
 * Parses hexadecimal script text into 32 bits, with helpers for digits and C-locale white space.
 */
#include "base/hex.h"

namespace corvane {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts space, tab, newline, vertical tab, form feed and carriage return.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

} // namespace

uint32_t parse_hex_u32(std::string_view text, HexOverflow overflow) {
    size_t i = 0;
    while (i < text.size() && is_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // "0x" is a prefix only before a digit; otherwise its "0" is the number.
    if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        hex_digit(text[i + 2]) >= 0)
        i += 2;
    uint64_t value = 0;
    bool digits = false, beyond_64_bits = false;
    for (int d; i < text.size() && (d = hex_digit(text[i])) >= 0; ++i) {
        digits = true;
        // Once another digit would pass 64 bits, later digits are still consumed but only set the
        // flag, so the result is 0xFFFFFFFF.
        if (value > UINT64_MAX >> 4) beyond_64_bits = true;
        else value = value << 4 | uint64_t(d);
    }
    if (!digits) return 0;
    if (beyond_64_bits || (overflow == HexOverflow::Saturate && value > UINT32_MAX)) return UINT32_MAX;
    const uint32_t low = uint32_t(value);
    // Negation is modulo 2^32: "-1" gives 0xFFFFFFFF and "-10" gives 0xFFFFFFF0.
    return negative ? 0u - low : low;
}

} // namespace corvane
