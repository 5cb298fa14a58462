/*
 * Tests that CVariant holds either text or a number and converts between them on request. A value
 * built from text keeps that exact text and derives an int from it. A value built from an int
 * reports its decimal text, and each setter replaces whichever form was held before. The text
 * table pins the conversion rule: decimal or a leading "0x", a sign and leading white space
 * accepted by the conversion but not by is_number, and overflow past 32 bits read as all ones.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "vars/variant.h"

using corvane::CVariant;

namespace {

// One row of the table: the input text, the int that to_int must give, and the is_number flag
// expected for it.
struct TextCase {
    std::string text;
    int32_t value;
    bool is_number;
};

// The text-to-number rule, including the mended overflow: anything past 32 bits is
// 4294967295 (so -1), however many digits follow, and no sign is applied to it.
const TextCase kTextCases[] = {
    {"-5", -5, true},
    {"12abc", 12, false},
    {"abc", 0, false},
    {"", 0, false},
    {"4294967295", -1, true},
    {"4294967296", -1, true},
    {"99999999999999999999999999", -1, true},
    {"-4294967295", 1, true},
    {"-4294967296", -1, true},
    {"2147483648", INT_MIN, true},
    {"-2147483648", INT_MIN, true},
    {"0x1F", 31, true},
    {"0X1f", 31, true},
    {"0xFFFFFFFF", -1, true},
    {"0x100000000", -1, true},
    {"0x", 0, true},
    {"-", 0, true},
    {"0x1G", 1, false},
    {"-0x10", 0, false},  // base 16 only when the text itself begins with 0x
    {" 12", 12, false},   // white space is skipped by the conversion, not by is_number
    {"\t-3", -3, false},
    {"+12", 12, false},
    {"007", 7, true},
    {"--1", 0, false},
    {std::string("5\0" "1", 3), 5, false},
};

// Each row also checks that converting leaves the stored text and the string kind untouched. For
// example, "-4294967295" reads as 1 because the sign negates the 32-bit pattern, while
// "-4294967296" overflows and stays -1.
TEST(Variant, TextToNumber) {
    for (const auto& c : kTextCases) {
        CVariant v(c.text);
        EXPECT_EQ(v.to_int(), c.value) << '"' << c.text << '"';
        EXPECT_EQ(v.is_number(), c.is_number) << '"' << c.text << '"';
        EXPECT_TRUE(v.is_string());
        EXPECT_EQ(v.to_string(), c.text);
    }
}

// INT_MIN must round-trip through its text form, "-2147483648", and not lose its sign.
TEST(Variant, NumberToText) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0"}, {7, "7"}, {-5, "-5"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    for (auto [n, text] : cases) {
        CVariant v(n);
        EXPECT_EQ(v.to_string(), text);
        EXPECT_FALSE(v.is_string());
        EXPECT_TRUE(v.is_number());
        EXPECT_EQ(v.to_int(), n);
    }
}

TEST(Variant, NewValueIsNumberZero) {
    CVariant v;
    EXPECT_FALSE(v.is_string());
    EXPECT_EQ(v.to_int(), 0);
    EXPECT_EQ(v.to_string(), "0");
}

// Alternating the setters shows that a stale int or text from the previous assignment is never
// returned.
TEST(Variant, AssignmentInvalidatesTheCachedForm) {
    CVariant v;
    v.set_string("12");
    EXPECT_EQ(v.to_int(), 12);
    v.set_string("0x20");
    EXPECT_EQ(v.to_int(), 32);
    v.set_int(3);
    EXPECT_EQ(v.to_string(), "3");
    v.set_int(-40);
    EXPECT_EQ(v.to_string(), "-40");
    EXPECT_FALSE(v.is_string());
    v.set_string(std::string("abc"));
    EXPECT_EQ(v.to_int(), 0);
    EXPECT_EQ(v.to_string(), "abc");
}

// equals_int needs is_number as well as an equal value: "abc" converts to 0 yet fails, while "-"
// counts as the number 0.
TEST(Variant, EqualsIntNeedsANumber) {
    EXPECT_TRUE(CVariant("5").equals_int(5));
    EXPECT_TRUE(CVariant("0x5").equals_int(5));
    EXPECT_TRUE(CVariant("-").equals_int(0));
    EXPECT_FALSE(CVariant("abc").equals_int(0));  // reads as 0 but is no number
    EXPECT_FALSE(CVariant("5x").equals_int(5));
    EXPECT_TRUE(CVariant(9).equals_int(9));
    EXPECT_FALSE(CVariant(9).equals_int(8));
}

} // namespace
