#include "vars/var_text.h"

#include <cerrno>
#include <cstdio>
#include <iconv.h>

namespace corvane {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void append_utf8(std::string& out, uint32_t unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;  // a lone surrogate has no UTF-8 form
    if (unit < 0x80) {
        out += char(unit);
    } else if (unit < 0x800) {
        out += char(0xC0 | (unit >> 6));
        out += char(0x80 | (unit & 0x3F));
    } else {
        out += char(0xE0 | (unit >> 12));
        out += char(0x80 | ((unit >> 6) & 0x3F));
        out += char(0x80 | (unit & 0x3F));
    }
}

// True when `pattern` starts at a character start of `text`.
bool contains_at_char_start(std::string_view text, std::string_view pattern, CodePage cp) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        if (text.compare(size_t(p - text.data()), pattern.size(), pattern) == 0) return true;
        p += char_length(cp, p, end);
    }
    return false;
}

std::string replace_at_char_starts(std::string_view text, std::string_view pattern, std::string_view with,
                                   CodePage cp) {
    std::string out;
    out.reserve(text.size() + 8);
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        if (text.compare(size_t(p - text.data()), pattern.size(), pattern) == 0) {
            out += with;
            p += pattern.size();
        } else {
            size_t n = char_length(cp, p, end);
            out.append(p, n);
            p += n;
        }
    }
    return out;
}

// The bytes of the character at p that a conversion refused: a well-formed multi-byte
// character of the source encoding goes whole, anything else one byte at a time.
std::string two_digits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

} // namespace

std::string base64_encode(std::string_view bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t n = bytes.size();
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (n - i == 1) {
        uint32_t v = uint32_t(p[i]) << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (n - i == 2) {
        uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string url_encode(std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (unsigned char c : bytes) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string url_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && text.size() - i > 2) {
            // Both bytes are consumed; only the hexadecimal prefix of the pair counts.
            int high = hex_value(text[i + 1]);
            int value = 0;
            if (high >= 0) {
                int low = hex_value(text[i + 2]);
                value = low >= 0 ? high * 16 + low : high;
            }
            out += char(value);
            i += 2;
        } else {
            // Includes a "%" too close to the end to have its two bytes: it stays a
            // plain "%" rather than reading past the text.
            out += c;
        }
    }
    return out;
}

std::vector<std::string> explode_text(std::string_view source, std::string_view delimiter,
                                      std::string_view escapes, CodePage cp) {
    std::vector<std::string> items(1);
    bool is_escape[256] = {};
    for (unsigned char e : escapes) is_escape[e] = true;
    const char* p = source.data();
    const char* end = p + source.size();
    bool plain_next = false;  // a line feed after an escape is scanned as a plain byte
    while (p < end) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (is_escape[c] && !plain_next) {
            ++p;
            // An escape as the very last byte escapes nothing: it is dropped and the
            // text ends there.
            if (p == end) break;
            if (*p == '\n') {
                plain_next = true;
                continue;
            }
            items.back() += *p++;
            continue;
        }
        plain_next = false;
        // An empty delimiter never matches, so it cannot stall the scan on the same byte.
        size_t left = size_t(end - p);
        size_t cmp = delimiter.size() < left ? delimiter.size() : left;
        if (!delimiter.empty() && delimiter.compare(0, cmp, p, cmp) == 0) {
            items.emplace_back();
            p += cmp;
            continue;
        }
        size_t n = char_length(cp, p, end);
        items.back().append(p, n);
        p += n;
    }
    return items;
}

std::string character_reference_to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        if (text[i] != '&' || i + 1 >= n || text[i + 1] != '#') {
            out += text[i++];
            continue;
        }
        size_t j = i + 2;
        bool hex = j < n && (text[j] == 'x' || text[j] == 'X');
        if (hex) ++j;
        size_t digits = j;
        uint32_t value = 0;
        bool saturated = false;
        for (; j < n; ++j) {
            int d = hex ? hex_value(text[j]) : (text[j] >= '0' && text[j] <= '9' ? text[j] - '0' : -1);
            if (d < 0) break;
            uint64_t next = uint64_t(value) * (hex ? 16 : 10) + uint64_t(d);
            // Too large for 32 bits reads as the largest value, as an unsigned
            // conversion does.
            if (next > 0xFFFFFFFFu) saturated = true;
            value = saturated ? 0xFFFFFFFFu : uint32_t(next);
        }
        if (j == digits) {
            // "&#" without digits is no reference: keep what was seen as text.
            out.append(text.substr(i, j - i));
            i = j;
            continue;
        }
        append_utf8(out, value & 0xFFFF);
        i = j < n ? j + 1 : j;  // the terminator (normally ";")
    }
    return out;
}

std::string format_file_time(std::string_view format, const std::tm& t, CodePage cp) {
    std::string text(format);
    if (contains_at_char_start(text, "yyyy", cp)) {
        char year[16];
        std::snprintf(year, sizeof year, "%04d", t.tm_year + 1900);
        text = replace_at_char_starts(text, "yyyy", year, cp);
    } else {
        int y = (t.tm_year + 1900) % 100;
        text = replace_at_char_starts(text, "yy", two_digits(y < 0 ? -y : y), cp);
    }
    const struct {
        const char* twice;
        const char* once;
        int value;
    } fields[] = {{"MM", "M", t.tm_mon + 1}, {"dd", "d", t.tm_mday}, {"hh", "h", t.tm_hour},
                  {"mm", "m", t.tm_min},     {"ss", "s", t.tm_sec}};
    for (const auto& f : fields) {
        if (contains_at_char_start(text, f.twice, cp))
            text = replace_at_char_starts(text, f.twice, two_digits(f.value), cp);
        else
            text = replace_at_char_starts(text, f.once, std::to_string(f.value), cp);
    }
    return text;
}

std::string format_crc(uint32_t crc, bool zerox, bool caps) {
    char buf[16];
    const char* format = zerox ? (caps ? "0x%X" : "0x%x") : (caps ? "%X" : "%x");
    std::snprintf(buf, sizeof buf, format, unsigned(crc));
    return buf;
}

} // namespace corvane
