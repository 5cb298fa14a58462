/*
 * Converts text between the game's byte encodings and UTF-8 through iconv, and holds the
 * process-wide game code page. to_utf8 and from_utf8 return UTF-8 or pure-ASCII input as it is,
 * and otherwise pass the iconv names from iconv_name to convert_text. convert_text replaces each
 * character that iconv rejects with one converted "?", using bad_sequence_length to find how many
 * bytes that character spans. convert_charset instead stops at the first such character and
 * reports failure. Both return the converter to its initial shift state before closing it.
 */
#include "base/charset.h"

#include <cerrno>
#include <iconv.h>

namespace corvane {

const char* iconv_name(CodePage cp) {
    switch (cp) {
    case CodePage::ShiftJis: return "CP932";
    case CodePage::EucJp: return "EUC-JP";
    case CodePage::Utf8: return "UTF-8";
    }
    // Reached only for a value outside the three enumerators, which falls back to UTF-8.
    return "UTF-8";
}

namespace {

bool is_ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Gives the number of input bytes one failed character covers, so convert_text skips it whole. For
// UTF-8 this is the lead byte's length if every trail byte has the form 10xxxxxx, else 1. For
// CP932 and EUC-JP it is 2 only when a double-byte lead is followed by a byte in the trail range.
// For example, CP932 81 41 gives 2, while 81 0A gives 1, so the newline is kept.
size_t bad_sequence_length(const char* from, const char* p, size_t left) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(p[i]); };
    std::string_view name(from);
    if (name == "UTF-8") {
        size_t n = char_length(CodePage::Utf8, p, p + left);
        for (size_t i = 1; i < n; ++i)
            if ((byte(i) & 0xC0) != 0x80) return 1;
        return n;
    }
    if (name == "CP932" && left >= 2 && char_length(CodePage::ShiftJis, p, p + left) == 2) {
        unsigned char t = byte(1);
        return (t >= 0x40 && t <= 0xFC && t != 0x7F) ? 2 : 1;
    }
    if (name == "EUC-JP" && left >= 2 && char_length(CodePage::EucJp, p, p + left) == 2)
        return byte(1) >= 0xA1 && byte(1) <= 0xFE ? 2 : 1;
    return 1;
}

} // namespace

namespace {
CodePage g_game_code_page = CodePage::ShiftJis;
}

CodePage game_code_page() { return g_game_code_page; }
void set_game_code_page(CodePage cp) { g_game_code_page = cp; }

std::string to_utf8(CodePage cp, std::string_view text) {
    if (cp == CodePage::Utf8 || is_ascii(text)) return std::string(text);
    return convert_text(iconv_name(cp), "UTF-8", text);
}

std::string from_utf8(CodePage cp, std::string_view text) {
    if (cp == CodePage::Utf8 || is_ascii(text)) return std::string(text);
    return convert_text("UTF-8", iconv_name(cp), text);
}

std::string convert_text(const char* from, const char* to, std::string_view text) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
    std::string out;
    out.reserve(text.size() * 2 + 8);
    char buf[1024];
    auto drain = [&](char** in, size_t* in_left) {
        for (;;) {
            char* o = buf;
            size_t o_left = sizeof buf;
            // iconv moves *in and *in_left past what it consumed even when it fails, so the next
            // call resumes there.
            size_t r = iconv(cd, in, in_left, &o, &o_left);
            out.append(buf, size_t(o - buf));
            if (r != size_t(-1)) return true;
            // E2BIG only means buf filled, so it is flushed and iconv is called again; any other
            // error reports a bad sequence to the caller.
            if (errno != E2BIG) return false;
        }
    };
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size();
    while (in_left > 0) {
        if (drain(&in, &in_left)) break;
        // An invalid, incomplete or unmappable sequence: one character becomes one "?".
        size_t skip = bad_sequence_length(from, in, in_left);
        in += skip;
        in_left -= skip;
        char question[] = "?";
        char* q = question;
        size_t q_left = 1;
        drain(&q, &q_left);
    }
    drain(nullptr, nullptr);  // back to the initial shift state
    iconv_close(cd);
    return out;
}

bool convert_charset(const char* from, const char* to, std::string_view text, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size();
    char buf[1024];
    bool ok = true;
    while (in_left > 0) {
        char* o = buf;
        size_t o_left = sizeof buf;
        size_t r = iconv(cd, &in, &in_left, &o, &o_left);
        out.append(buf, static_cast<size_t>(o - buf));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    if (ok) {
        // back to the initial shift state (ISO-2022-JP ends in ASCII)
        char* o = buf;
        size_t o_left = sizeof buf;
        iconv(cd, nullptr, nullptr, &o, &o_left);
        out.append(buf, static_cast<size_t>(o - buf));
    }
    iconv_close(cd);
    return ok;
}

} // namespace corvane
