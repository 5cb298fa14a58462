#include "base/charset.h"

#include <cerrno>
#include <iconv.h>

namespace corvane {

namespace {

const char* iconv_name(CodePage cp) {
    switch (cp) {
    case CodePage::ShiftJis: return "CP932";
    case CodePage::EucJp: return "EUC-JP";
    case CodePage::Utf8: return "UTF-8";
    }
    return "UTF-8";
}

bool is_ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Converts with iconv; an invalid or incomplete sequence emits `bad` and skips one byte.
std::string convert_lossy(const char* from, const char* to, std::string_view text, std::string_view bad) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
    std::string out;
    out.reserve(text.size() * 3 / 2 + 4);
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size();
    char buf[1024];
    while (in_left > 0) {
        char* o = buf;
        size_t o_left = sizeof buf;
        size_t r = iconv(cd, &in, &in_left, &o, &o_left);
        out.append(buf, static_cast<size_t>(o - buf));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            out += bad;
            ++in;
            --in_left;
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

namespace {
CodePage g_game_code_page = CodePage::ShiftJis;
}

CodePage game_code_page() { return g_game_code_page; }
void set_game_code_page(CodePage cp) { g_game_code_page = cp; }

std::string to_utf8(CodePage cp, std::string_view text) {
    if (cp == CodePage::Utf8 || is_ascii(text)) return std::string(text);
    return convert_lossy(iconv_name(cp), "UTF-8", text, "\xEF\xBF\xBD");
}

std::string from_utf8(CodePage cp, std::string_view text) {
    if (cp == CodePage::Utf8 || is_ascii(text)) return std::string(text);
    return convert_lossy("UTF-8", iconv_name(cp), text, "?");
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
    iconv_close(cd);
    return ok;
}

} // namespace corvane
