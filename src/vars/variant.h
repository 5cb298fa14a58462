#pragma once
// A script value: a 32-bit signed integer or a byte string. Scripts never declare types,
// so each kind converts to the other on demand; the converted form is cached until the
// next assignment.
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

class CVariant {
public:
    CVariant() = default;
    explicit CVariant(int32_t n) : m_number(n) {}
    explicit CVariant(std::string_view s) : m_text(s), m_is_string(true) {}

    // The text, or the decimal form of the number ("-" and digits, "0" for zero).
    const std::string& to_string() const;
    // The number, or the text read by parse_int.
    int32_t to_int() const {
        if (!m_is_string) return m_number;
        if (!m_cache_valid) {
            m_number = parse_int(m_text);
            m_cache_valid = true;
        }
        return m_number;
    }

    void set_string(std::string_view s) {
        m_text.assign(s.data(), s.size());
        m_is_string = true;
        m_cache_valid = false;
    }
    void set_string(const char* s) { set_string(std::string_view(s)); }
    void set_string(std::string&& s) {
        m_text = std::move(s);
        m_is_string = true;
        m_cache_valid = false;
    }
    void set_int(int32_t n) {
        m_number = n;
        m_is_string = false;
        m_cache_valid = false;
    }

    bool is_string() const { return m_is_string; }
    // A number, or a text that looks like one: "0x" and hexadecimal digits, or an
    // optional "-" and decimal digits. A lone "-" and a lone "0x" count (value 0).
    bool is_number() const { return !m_is_string || text_is_number(m_text); }
    bool equals_int(int32_t n) const { return is_number() && to_int() == n; }

    // The text-to-number rule: base 16 when the text starts with "0x"/"0X", else base
    // 10; leading white space, an optional sign, an optional "0x" in base 16, then the
    // digits up to the first non-digit, read as an unsigned 32-bit value (a minus
    // negates modulo 2^32, no digits give 0, anything past 32 bits gives 4294967295)
    // whose bits are then taken as signed. Never overflows.
    static int32_t parse_int(std::string_view s);
    static bool text_is_number(std::string_view s);
    // Appends the decimal form of n.
    static void append_decimal(std::string& out, int32_t n);

private:
    friend class CCompute;  // builds results in place to avoid copies

    mutable std::string m_text;
    mutable int32_t m_number = 0;
    bool m_is_string = false;
    mutable bool m_cache_valid = false;
};

} // namespace corvane
