/*
 * Converts CVariant values between numbers and text. to_string fills a cached decimal form of a
 * number on first request, parse_int reads a leading integer from text, and text_is_number tells
 * whether a whole text has numeric form.
 */
#include "vars/variant.h"

#include <charconv>

namespace corvane {

namespace {

inline bool is_c_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_dec(unsigned char c) { return c >= '0' && c <= '9'; }
inline int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c |= 0x20;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
inline bool starts_hex(std::string_view s, size_t i) {
    return s.size() >= i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X');
}

} // namespace

const std::string& CVariant::to_string() const {
    // A string variant returns its stored text as is; a number's text is rebuilt only while
    // m_cache_valid is false.
    if (!m_is_string && !m_cache_valid) {
        m_text.clear();
        append_decimal(m_text, m_number);
        m_cache_valid = true;
    }
    return m_text;
}

void CVariant::append_decimal(std::string& out, int32_t n) {
    // 12 bytes hold the longest int32 text, "-2147483648", which is 11 characters.
    char buf[12];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

int32_t CVariant::parse_int(std::string_view s) {
    // The base is chosen from the very first bytes, before any spaces or sign are skipped.
    const unsigned base = starts_hex(s, 0) ? 16 : 10;
    size_t i = 0;
    while (i < s.size() && is_c_space(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    // For "0x1A", i is still 0 here, so the prefix is skipped and the digits 1 and A give 26.
    if (base == 16 && starts_hex(s, i)) i += 2;

    // Accumulate in 64 bits and stop growing once past 32 bits, so no length of digits
    // can overflow.
    uint64_t value = 0;
    bool any = false;
    bool overflow = false;
    for (; i < s.size(); ++i) {
        int d = hex_value(static_cast<unsigned char>(s[i]));
        if (d < 0 || unsigned(d) >= base) break;
        any = true;
        if (!overflow) {
            value = value * base + unsigned(d);
            if (value > 0xFFFFFFFFu) overflow = true;
        }
    }
    // No digits at all, as in "" or "abc", yields 0.
    if (!any) return 0;
    // Values past 32 bits saturate to all ones. An in-range negative wraps modulo 2^32, so "-5"
    // gives 0xFFFFFFFB, which is -5, and "4294967295" reads as -1.
    uint32_t u = overflow ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
    if (negative && !overflow) u = 0u - u;
    return static_cast<int32_t>(u);
}

bool CVariant::text_is_number(std::string_view s) {
    if (s.empty()) return false;
    if (starts_hex(s, 0)) {
        for (size_t i = 2; i < s.size(); ++i)
            if (hex_value(static_cast<unsigned char>(s[i])) < 0) return false;
        return true;
    }
    // The decimal form allows one leading minus and then digits only, with no plus sign or spaces.
    size_t i = s[0] == '-' ? 1 : 0;
    for (; i < s.size(); ++i)
        if (!is_dec(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

} // namespace corvane
