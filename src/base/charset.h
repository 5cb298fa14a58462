#pragma once
// Text encodings of game data. Scripts and names are byte strings in the game's
// encoding; the debug log, window titles and disk names are UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

enum class CodePage : int { ShiftJis = 0, EucJp = 1, Utf8 = 2 };

// Number of bytes of the character that starts at p (1 for single bytes), never more
// than the bytes left before end, and at least 1 when p < end.
inline size_t char_length(CodePage cp, const char* p, const char* end) {
    unsigned char c = static_cast<unsigned char>(*p);
    size_t n = 1;
    if (c >= 0x80) {
        switch (cp) {
        case CodePage::ShiftJis:
            if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) n = 2;
            break;
        case CodePage::EucJp:
            if ((c >= 0xA1 && c <= 0xF4) || c == 0x8E) n = 2;
            break;
        case CodePage::Utf8:
            // leading one bits minus one trail bytes
            if (c >= 0xF0) n = 4;
            else if (c >= 0xE0) n = 3;
            else if (c >= 0xC0) n = 2;
            break;
        }
    }
    size_t left = static_cast<size_t>(end - p);
    return n < left ? n : left;
}

// The text after a UTF-8 byte-order mark (EF BB BF) at its start, or the text itself.
// Editors put one before configuration files and scripts of any encoding; it is never
// text (as Shift_JIS or EUC-JP those bytes are no character a file would start with).
inline std::string_view skip_utf8_bom(std::string_view text) {
    if (text.size() >= 3 && text[0] == '\xEF' && text[1] == '\xBB' && text[2] == '\xBF') text.remove_prefix(3);
    return text;
}

// The iconv name of an encoding: "CP932", "EUC-JP" or "UTF-8".
const char* iconv_name(CodePage cp);

// The game's encoding, process-wide: set by the boot procedure from the configured
// charset, read wherever game names or text must be interpreted (disk names, the log).
CodePage game_code_page();
void set_game_code_page(CodePage cp);

// Converts between two iconv encodings. A character that does not convert becomes "?"
// (itself converted, so stateful targets such as ISO-2022-JP stay well-formed), and a
// stateful target is returned to its initial state at the end. Unknown encodings give
// the text unchanged.
std::string convert_text(const char* from, const char* to, std::string_view text);

// Converts text from the game encoding to UTF-8 (see convert_text); pure ASCII is
// returned unchanged without conversion.
std::string to_utf8(CodePage cp, std::string_view text);

// Converts UTF-8 to the game encoding (for names typed on Linux).
std::string from_utf8(CodePage cp, std::string_view text);

// Converts between any two iconv encodings; false when a character does not convert.
[[nodiscard]] bool convert_charset(const char* from, const char* to, std::string_view text, std::string& out);

} // namespace corvane
