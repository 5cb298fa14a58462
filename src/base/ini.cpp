/*
 * Parses INI text one character at a time with a small state machine, so a double-byte character
 * is never taken for a bracket, an equals sign or a newline. Key-value pairs gather in a pending
 * section map. That map is merged into m_sections when the next "[" starts or the text ends, and
 * the lookups read m_sections.
 */
#include "base/ini.h"

#include <cstring>


namespace corvane {

namespace {

bool is_trim(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Trims blanks at both ends; a trail byte is never taken for a blank because
// characters are walked whole from the front.
std::string trim(const std::string& s, CodePage cp) {
    const char* b = s.data();
    const char* e = b + s.size();
    while (b < e && is_trim(*b)) ++b;
    const char* last_keep = b; // one past the last non-blank character
    for (const char* p = b; p < e;) {
        size_t n = char_length(cp, p, e);
        // A multi-byte character always counts as content, even if its last byte equals a blank.
        if (n > 1 || !is_trim(*p)) last_keep = p + n;
        p += n;
    }
    return std::string(b, last_keep);
}

} // namespace

void CIni::parse(const char* text, CodePage cp) {
    enum class State { LineStart, Section, Key, Value, Comment } state = State::LineStart;
    std::string section, key, value;
    Section current;
    auto store_section = [&] {
        // operator[] creates the section even when current is empty, so a header with no keys
        // still exists. Pairs before the first header go under the empty section name.
        Section& dst = m_sections[section];
        for (auto& [k, v] : current) dst[k] = v;
        current.clear();
    };
    const std::string_view whole = skip_utf8_bom(text);
    const char* p = whole.data();
    const char* end = p + whole.size();
    while (p < end) {
        size_t n = char_length(cp, p, end);
        char c = *p;
        bool multi = n > 1;
        switch (state) {
        case State::LineStart:
            if (multi) {
                key.assign(p, n);
                state = State::Key;
            } else if (c == '[') {
                store_section();
                section.clear();
                state = State::Section;
            } else if (c == '\r' || c == '\n' || c == '\t' || c == ' ') {
            } else if (c == ';') {
                // A comment runs to the end of the line; ';' starts one only at line start, so
                // elsewhere it is part of a key or value.
                state = State::Comment;
            } else {
                key.assign(1, c);
                state = State::Key;
            }
            break;
        case State::Section:
            if (!multi && c == ']') state = State::LineStart;
            else section.append(p, n);
            break;
        case State::Key:
            if (!multi && c == '=') {
                value.clear();
                state = State::Value;
            } else {
                key.append(p, n);
            }
            break;
        case State::Value:
            // A '\r' is dropped, so CRLF lines yield the same values as LF lines.
            if (!multi && c == '\n') {
                current[trim(key, cp)] = trim(value, cp);
                key.clear();
                value.clear();
                state = State::LineStart;
            } else if (multi || c != '\r') {
                value.append(p, n);
            }
            break;
        case State::Comment:
            if (c == '\n') state = State::LineStart;
            break;
        }
        p += n;
    }
    // Text that ends without a newline still stores its last pair, and a bare key with no '=' gets
    // the empty value.
    if (state == State::Key || state == State::Value) {
        std::string k = trim(key, cp);
        if (!k.empty()) current[k] = state == State::Value ? trim(value, cp) : std::string();
    }
    store_section();
}

bool CIni::has(const std::string& section, const std::string& key) const {
    auto s = m_sections.find(section);
    return s != m_sections.end() && s->second.count(key) != 0;
}

// Misses return a reference to a static empty string, so the result stays valid after the call.
const std::string& CIni::get(const std::string& section, const std::string& key) const {
    static const std::string empty;
    auto s = m_sections.find(section);
    if (s == m_sections.end()) return empty;
    auto k = s->second.find(key);
    return k == s->second.end() ? empty : k->second;
}

const CIni::Section* CIni::section(const std::string& name) const {
    auto s = m_sections.find(name);
    return s == m_sections.end() ? nullptr : &s->second;
}

} // namespace corvane
