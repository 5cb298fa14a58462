// The pure helpers behind the `var` tag's text functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vars/sha1.h"
#include "vars/var_text.h"

using namespace corvane;

namespace {

std::string hex(const CSha1::Digest& d) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : d) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(Sha1, Rfc3174Vectors) {
    EXPECT_EQ(hex(CSha1::hash("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(hex(CSha1::hash("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(hex(CSha1::hash(std::string(1000000, 'a'))), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    std::string eighty;
    for (int i = 0; i < 80; ++i) eighty += "01234567";
    EXPECT_EQ(hex(CSha1::hash(eighty)), "dea356a2cddd90c7a7ecedc5ebb563934f460452");
    EXPECT_EQ(hex(CSha1::hash("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Sha1, PiecewiseUpdatesMatchOneUpdate) {
    // Splits that straddle the 64-byte block and the 56-byte padding boundary.
    std::string text(200, 'x');
    for (size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i % 26);
    for (size_t split : {1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u}) {
        CSha1 h;
        h.update(std::string_view(text).substr(0, split));
        h.update(std::string_view(text).substr(split));
        EXPECT_EQ(hex(h.finish()), hex(CSha1::hash(text))) << split;
    }
}

TEST(Sha1, HmacRfc2202Vectors) {
    std::string key25;
    for (int i = 1; i <= 25; ++i) key25 += char(i);
    const struct {
        std::string key, message, mac;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {key25, std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(hmac_sha1(c.key, c.message)), c.mac) << c.message;
}

TEST(VarText, Base64) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},       {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="},
        {std::string("\0\0\0", 3), "AAAA"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(base64_encode(in), out) << in;
}

TEST(VarText, UrlEncode) {
    EXPECT_EQ(url_encode(" "), "%20");
    EXPECT_EQ(url_encode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(url_encode("/?&=+%"), "%2F%3F%26%3D%2B%25");
    EXPECT_EQ(url_encode("\x82\xa0"), "%82%A0");
    EXPECT_EQ(url_encode(std::string("\0", 1)), "%00");
}

TEST(VarText, UrlDecode) {
    const std::pair<std::string, std::string> cases[] = {
        {"%20", " "},
        {"+", " "},
        {"a%41%2bz", "aA+z"},
        {"%82%A0", "\x82\xa0"},
        {"%4G", "\x04"},                  // the valid prefix of the pair
        {"%G4", std::string("\0", 1)},    // no valid prefix: 0, both bytes consumed
        {"%", "%"},                       // too short: kept, nothing read past the end
        {"%4", "%4"},
        {"a%+", "a% "},                   // the "+" after a short "%" still decodes
        {"100%", "100%"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(url_decode(in), out) << in;
}

TEST(VarText, Explode) {
    using V = std::vector<std::string>;
    const struct {
        std::string source, delimiter, escapes;
        V expected;
        CodePage cp = CodePage::ShiftJis;
    } cases[] = {
        {"a,b,,c", ",", "\\", {"a", "b", "", "c"}},
        {"a\\,b,c", ",", "\\", {"a,b", "c"}},
        {"", ",", "\\", {""}},
        {",,", ",", "\\", {"", "", ""}},
        {"a\\\\b", ",", "\\", {"a\\b"}},
        {"a\\", ",", "\\", {"a"}},              // escape as the last byte: dropped
        {"a\\\nb", ",", "\\", {"a\nb"}},        // the line feed stays, as a plain byte
        {"a\\\nb", "\n", "\\", {"a", "b"}},     // ... so it can still split
        {"a::b::", "::", "\\", {"a", "b", ""}},
        {"a:", "::", "\\", {"a", ""}},          // the source ends inside the delimiter
        {"a,b", "", "\\", {"a,b"}},             // an empty delimiter never splits
        {"a\\,b", ",", "", {"a\\", "b"}},       // no escape bytes
        {"a^,b\\", ",", "^\\", {"a,b"}},
        {"\x95\\,x", ",", "\\", {"\x95\\", "x"}},  // a trail byte 0x5C is no escape
        {"\x83|a|b", "|", "\\", {"\x83|a", "b"}},  // nor a delimiter
        {"a,\x82", ",", "\\", {"a", "\x82"}},      // a lead byte at the end
        {"\xe3\x81\x82,\xe3\x81\x84", ",", "\\", {"\xe3\x81\x82", "\xe3\x81\x84"}, CodePage::Utf8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(explode_text(c.source, c.delimiter, c.escapes, c.cp), c.expected) << c.source;
}

TEST(VarText, CharacterReferences) {
    const std::pair<std::string, std::string> cases[] = {
        {"&#65;", "A"},
        {"a&#66;c", "aBc"},
        {"&#x3042;", "\xe3\x81\x82"},
        {"&#X3042;", "\xe3\x81\x82"},
        {"&#233;", "\xc3\xa9"},
        {"&#65", "A"},                  // ends after the digits
        {"&#65xy", "Ay"},               // the byte after the digits goes, whatever it is
        {"&#65601;", "A"},              // only the low 16 bits count
        {"&#99999999999;", "\xef\xbf\xbf"},  // too large reads as all ones
        {"&#xD800;", "\xef\xbf\xbd"},   // a lone surrogate has no UTF-8 form
        {"&#;", "&#;"},                 // no digits: not a reference
        {"&#x;", "&#x;"},
        {"&#", "&#"},
        {"& #65;", "& #65;"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(character_reference_to_utf8(in), out) << in;
}

TEST(VarText, FileTimeFormat) {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    const std::pair<std::string, std::string> cases[] = {
        {"yyyy/MM/dd hh:mm:ss", "2024/03/05 07:08:09"},
        {"yy/M/d", "24/3/5"},
        {"h:m:s", "7:8:9"},
        {"yyyy yy", "2024 yy"},          // with yyyy present, yy stays
        {"MM M", "03 M"},                // likewise for every doubled letter
        {"Today", "To5ay"},              // replacement is literal and case-sensitive
        {"\x83M-M", "\x83M-3"},          // never from the second byte of a character
        {"\x83MM", "\x83M3"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(format_file_time(in, t, CodePage::ShiftJis), out) << in;
    t.tm_year = 2007 - 1900;
    EXPECT_EQ(format_file_time("yy", t, CodePage::ShiftJis), "07");
}

TEST(VarText, CrcFormat) {
    EXPECT_EQ(format_crc(0xABC, false, false), "abc");
    EXPECT_EQ(format_crc(0xABC, false, true), "ABC");
    EXPECT_EQ(format_crc(0xABC, true, false), "0xabc");
    EXPECT_EQ(format_crc(0xABC, true, true), "0xABC");
    EXPECT_EQ(format_crc(0, false, false), "0");
    EXPECT_EQ(format_crc(0xFFFFFFFF, false, false), "ffffffff");
}

TEST(VarText, ConvertText) {
    EXPECT_EQ(convert_text("CP932", "UTF-8", "a\x82\xa0"), "a\xe3\x81\x82");
    EXPECT_EQ(convert_text("UTF-8", "CP932", "\xe3\x81\x82"), "\x82\xa0");
    EXPECT_EQ(convert_text("UTF-8", "EUC-JP", "\xe3\x81\x82"), "\xa4\xa2");
    // A stateful target ends in its initial state.
    EXPECT_EQ(convert_text("UTF-8", "ISO-2022-JP", "\xe3\x81\x82"), "\x1b$B$\"\x1b(B");
    EXPECT_EQ(convert_text("ISO-2022-JP", "UTF-8", "\x1b$B$\"\x1b(B"), "\xe3\x81\x82");
    // Bad bytes and unmappable characters become one "?" each, in the target's own form.
    EXPECT_EQ(convert_text("UTF-8", "CP932", "a\xff" "b"), "a?b");
    EXPECT_EQ(convert_text("UTF-8", "CP932", "\xf0\x9f\x98\x80!"), "?!");
    EXPECT_EQ(convert_text("UTF-8", "ISO-2022-JP", "\xe3\x81\x82\xf0\x9f\x98\x80"), "\x1b$B$\"\x1b(B?");
    EXPECT_EQ(convert_text("CP932", "UTF-8", "\x82"), "?");  // a lead byte without its trail
}

} // namespace
