/*
 * Finds the last separator and the last '.' after it by walking the game code page one character
 * at a time, so trail bytes of double-byte characters never match. Every accessor recomputes these
 * indices from the stored path.
 */
#include "fs/file_name.h"

namespace corvane {

size_t CFileName::last_separator() const {
    const CodePage cp = game_code_page();
    const char* begin = m_path.data();
    const char* end = begin + m_path.size();
    size_t found = std::string::npos;
    for (const char* p = begin; p < end;) {
        size_t n = char_length(cp, p, end);
        // Each match overwrites the last, so the last one wins: "a\b\c.txt" gives 3.
        if (n == 1 && *p == m_separator) found = static_cast<size_t>(p - begin);
        p += n;
    }
    return found;
}

size_t CFileName::last_dot() const {
    size_t sep = last_separator();
    // The search starts after the separator, so in "dir.x\file" the dot in the directory name is
    // ignored and there is no extension.
    size_t start = sep == std::string::npos ? 0 : sep + 1;
    const CodePage cp = game_code_page();
    const char* begin = m_path.data();
    const char* end = begin + m_path.size();
    size_t found = std::string::npos;
    for (const char* p = begin + start; p < end;) {
        size_t n = char_length(cp, p, end);
        if (n == 1 && *p == '.') found = static_cast<size_t>(p - begin);
        p += n;
    }
    return found;
}

std::string CFileName::directory() const {
    size_t sep = last_separator();
    return sep == std::string::npos ? std::string() : m_path.substr(0, sep);
}

std::string CFileName::directory_with_separator() const {
    std::string dir = directory();
    // Without this check a bare file name would gain a leading separator.
    if (!dir.empty()) dir += m_separator;
    return dir;
}

std::string CFileName::file_name() const {
    size_t sep = last_separator();
    return sep == std::string::npos ? m_path : m_path.substr(sep + 1);
}

std::string CFileName::stem() const {
    size_t sep = last_separator();
    size_t start = sep == std::string::npos ? 0 : sep + 1;
    size_t dot = last_dot();
    // For "a\b.c.txt", start is 2 and the last dot is 5, so the stem is "b.c" and the extension is
    // "txt".
    return dot == std::string::npos ? m_path.substr(start) : m_path.substr(start, dot - start);
}

std::string CFileName::extension() const {
    size_t dot = last_dot();
    return dot == std::string::npos ? std::string() : m_path.substr(dot + 1);
}

std::string CFileName::path_without_extension() const { return directory_with_separator() + stem(); }

} // namespace corvane
