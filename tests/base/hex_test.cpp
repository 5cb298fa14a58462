#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "base/hex.h"

namespace corvane {
namespace {

TEST(HexParse, Cases) {
    struct Case {
        std::string text;
        uint32_t wrap, saturate;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"ff0000", 0xFF0000u, 0xFF0000u},
        {"80FFffFF", 0x80FFFFFFu, 0x80FFFFFFu},
        {" \t\n\v\f\r12zz", 0x12u, 0x12u},  // white space before, anything after
        {"0x10", 0x10u, 0x10u},
        {"0X1f", 0x1Fu, 0x1Fu},
        {"0x", 0, 0},                       // no digit after the prefix: the "0" is the number
        {"0xg", 0, 0},
        {"0x0x5", 0, 0},
        {"x10", 0, 0},
        {"zz", 0, 0},
        {"+ff", 0xFFu, 0xFFu},
        {"-1", 0xFFFFFFFFu, 0xFFFFFFFFu},   // negated modulo 2^32
        {"-10", 0xFFFFFFF0u, 0xFFFFFFF0u},
        {"-0x10", 0xFFFFFFF0u, 0xFFFFFFF0u},
        {"-", 0, 0},
        {"- 5", 0, 0},
        {"+-5", 0, 0},
        {"00000000ff", 0xFFu, 0xFFu},       // ten digits, but a 32-bit value
        {"123456789", 0x23456789u, 0xFFFFFFFFu},
        {"-123456789", 0xDCBA9877u, 0xFFFFFFFFu},
        {"1234567890abcdef", 0x90ABCDEFu, 0xFFFFFFFFu},
        {"10000000000000000", 0xFFFFFFFFu, 0xFFFFFFFFu},  // 2^64
        {"-10000000000000000", 0xFFFFFFFFu, 0xFFFFFFFFu},
        {std::string("1\0" "2", 3), 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_hex_u32(c.text, HexOverflow::Wrap), c.wrap) << "\"" << c.text << "\"";
        EXPECT_EQ(parse_hex_u32(c.text, HexOverflow::Saturate), c.saturate) << "\"" << c.text << "\"";
    }
}

// Wrapping is what a 64-bit strtoul gives, cut to 32 bits: random texts of signs,
// prefixes, digits and other bytes agree with it.
TEST(HexParse, WrapMatchesStrtoul) {
    static_assert(sizeof(unsigned long) == 8);
    const char alphabet[] = " \t+-0xX19aFgz";
    std::mt19937 rng(5);
    for (int n = 0; n < 20000; ++n) {
        std::string text(rng() % 22, ' ');
        for (char& c : text) c = alphabet[rng() % (sizeof alphabet - 1)];
        EXPECT_EQ(parse_hex_u32(text, HexOverflow::Wrap), uint32_t(std::strtoul(text.c_str(), nullptr, 16)))
            << "\"" << text << "\"";
    }
}

} // namespace
} // namespace corvane
