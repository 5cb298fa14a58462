#pragma once
// Hexadecimal numbers in script text, such as colours ("ff0000", "80ffffff").
#include <cstdint>
#include <string_view>

namespace corvane {

// What a value that needs more than 32 bits becomes.
enum class HexOverflow {
    // Its low 32 bits; a value beyond 64 bits gives 0xFFFFFFFF.
    Wrap,
    // 0xFFFFFFFF.
    Saturate,
};

// Reads text the way C's strtoul reads base 16 in the C locale: white space, an optional
// sign, an optional "0x" or "0X" before a digit, then digits up to the first other byte
// (the rest is ignored). A minus negates modulo 2^32, except that a value beyond 32 bits
// becomes what `overflow` says whatever its sign. Text without a digit gives 0.
uint32_t parse_hex_u32(std::string_view text, HexOverflow overflow);

} // namespace corvane
