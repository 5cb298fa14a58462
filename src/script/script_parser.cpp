/*
 * Turns script text into blocks and labels. parse sets up the cursor and calls run, which
 * dispatches on each character to the readers for text, tags, labels and line tags. Tags end in
 * add_block, which handles &-directives and builds if, elseif, else and loop structure by emitting
 * hidden goto blocks whose \vindex targets are patched later through set_index. Automatic
 * insertions (blank line, line head, line end, last character) re-enter run on a copy of a command
 * string, with the cursor saved and restored around it. Errors collect as "(line): message"
 * strings. m_line_start is nonzero only while the current line has shown nothing but tabs, CRs and
 * line feeds.
 */
#include "script/script_parser.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "fs/game_file.h"

namespace corvane {

namespace {

struct CByteSet {
    bool v[256];
};

// For example, byte_set("ab") gives a table where only v['a'] and v['b'] are true.
constexpr CByteSet byte_set(std::string_view chars) {
    CByteSet s{};
    for (char c : chars) s.v[static_cast<unsigned char>(c)] = true;
    return s;
}

// Bytes that interrupt the fast scan of each construct. Lead bytes are never in a set
// (all are ASCII), and characters are always stepped whole, so a trail byte that looks
// like syntax is never seen here.
constexpr CByteSet kTextSpecial = byte_set("@[\n\t\r;/\\");
// Names also stop at ';' and '/' so a comment can follow them. Keys stop at '='. Plain values stop
// at blanks and ']'. Quoted text stops only at its quote, a line feed or an escape.
constexpr CByteSet kNameStop = byte_set(" \n\r]\t;/\\");
constexpr CByteSet kKeyStop = byte_set(" \n\r=]\\");
constexpr CByteSet kValueStop = byte_set(" \n\r]\\");
constexpr CByteSet kQuotedStop = byte_set("\"\n\\");
constexpr CByteSet kLabelStop = byte_set(" \n\r");
constexpr CByteSet kListStop = byte_set(",\r\n");

// Only ASCII letters, so a multibyte character at line start never begins a letter line tag.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

// When tag.ini does not load, m_tags stays empty, and every line tag that has values is reported
// and dropped in read_label_or_line_tag.
CScriptParser::CScriptParser(CodePage cp) : CScriptParser(cp, std::nullopt) {
    CIni ini;
    if (!load_game_ini(ini, "tag.ini", cp)) m_tags = std::move(ini);
}

CScriptParser::CScriptParser(CodePage cp, std::optional<CIni> tag_definitions)
    : m_cp(cp), m_tags(std::move(tag_definitions)) {
    // One definition of character length for the whole engine.
    for (int c = 0; c < 256; ++c) {
        // Each byte value is tried as the first byte of an eight-byte buffer padded with zeros, so
        // m_len[c] is the length the code page gives a character starting with c.
        char buf[8] = {static_cast<char>(c)};
        m_len[c] = static_cast<uint8_t>(char_length(cp, buf, buf + sizeof buf));
    }
}

void CScriptParser::parse(std::string_view text, CParsedScript& out) {
    text = skip_utf8_bom(text);
    const char* begin = text.data();
    const char* end = begin + text.size();
    // The text ends at its first NUL byte.
    if (!text.empty())
        if (const void* z = std::memchr(begin, 0, text.size())) end = static_cast<const char*>(z);
    m_out = &out;
    m_ifs.clear();
    m_loops.clear();
    // Block indexes are absolute, so a parse into a script that already holds blocks gives indexes
    // past them; set_index subtracts m_base to reach this parse's own blocks.
    m_base = static_cast<int32_t>(out.blocks.size());
    m_count = 0;
    m_p = begin;
    m_end = end;
    m_line = 1;
    m_line_start = 1;
    run();
    // Runs before the blocks are moved out, so the jumps of an unclosed if or loop are patched
    // while set_index can still reach them.
    close_open_blocks();
    // Blocks are collected in chunks so that growing never moves them; they are moved
    // once into an exactly sized vector, which the cache keeps for the engine's life.
    out.blocks.reserve(out.blocks.size() + m_count);
    for (std::vector<CScriptBlock>& chunk : m_chunks) {
        for (CScriptBlock& b : chunk) out.blocks.push_back(std::move(b));
        // Swapping with an empty vector frees the chunk's storage instead of only emptying it.
        std::vector<CScriptBlock>().swap(chunk);
    }
    m_chunks.clear();
    m_out = nullptr;
}

// ---------------------------------------------------------------------------------------
// Lexical helpers

void CScriptParser::step() {
    // A line feed counts a new line. Any character other than tab, CR or line feed ends the
    // line-start state. The cursor then moves by a whole character.
    char c = *m_p;
    if (c == '\n') {
        ++m_line;
        ++m_line_start;
    } else if (c != '\t' && c != '\r') {
        m_line_start = 0;
    }
    m_p += char_len(m_p);
}

bool CScriptParser::at_comment() const {
    char c = *m_p;
    if (c == ';') return true;
    // The bound check keeps a '/' in the last byte from reading past the end.
    return c == '/' && m_p + 1 < m_end && (m_p[1] == '/' || m_p[1] == '*');
}

void CScriptParser::skip_comment() {
    if (m_p[0] == '/' && m_p[1] == '*') {
        m_p += 2;
        m_line_start = 0;
        // A block comment advances through step so that the line feeds inside it are counted; an
        // unterminated one runs to the end of the text.
        while (m_p < m_end) {
            if (m_p[0] == '*' && m_p + 1 < m_end && m_p[1] == '/') {
                m_p += 2;
                m_line_start = 0;
                return;
            }
            step();
        }
        return;
    }
    // Line comment: up to, not including, the line feed.
    m_line_start = 0;
    while (m_p < m_end && *m_p != '\n') m_p += char_len(m_p);
}

// Tabs, CRs and comments are always skipped, spaces and line feeds only when asked. Returns
// whether anything was skipped.
bool CScriptParser::skip(bool spaces, bool newlines) {
    bool any = false;
    while (m_p < m_end) {
        char c = *m_p;
        if (c == '\t' || c == '\r') {
            ++m_p;
        } else if (c == ' ' && spaces) {
            ++m_p;
            m_line_start = 0;
        } else if (c == '\n' && newlines) {
            ++m_p;
            ++m_line;
            ++m_line_start;
        } else if (at_comment()) {
            skip_comment();
        } else {
            break;
        }
        any = true;
    }
    return any;
}

void CScriptParser::skip_blanks() {
    while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\r')) {
        if (*m_p == ' ') m_line_start = 0;
        ++m_p;
    }
}

// Returns the length of the current character when it matches one of the &linetag start
// characters, otherwise 0.
size_t CScriptParser::line_start_char_len() const {
    size_t n = char_len(m_p);
    for (const std::string& s : m_line_start_chars)
        if (s.size() == n && std::memcmp(s.data(), m_p, n) == 0) return n;
    return 0;
}

bool CScriptParser::at_line_start_char() const { return line_start_char_len() != 0; }

// ---------------------------------------------------------------------------------------
// Main loop

void CScriptParser::run() {
    for (;;) {
        // Spaces are not skipped here, so leading spaces reach read_text, which drops them as
        // layout.
        skip(false, false);
        if (m_p >= m_end) return;
        char c = *m_p;
        if (c == '@') {
            push_block("@", m_line);
            ++m_p;
            m_line_start = 0;
        } else if (c == '[') {
            ++m_p;
            m_line_start = 0;
            read_tag();
        } else if (c == '\n') {
            // A line feed while still at line start is an empty line, and it brings in the
            // blank-line command. This holds at the very start of the text too, since m_line_start
            // starts at 1.
            if (m_line_start != 0) insert(m_blank_line);
            ++m_p;
            ++m_line;
            ++m_line_start;
        } else if (c == '\\') {
            read_text();
        } else if (m_line_start != 0 && at_line_start_char()) {
            bool label = c == '*';
            m_p += line_start_char_len();
            m_line_start = 0;
            read_label_or_line_tag(label);
        } else if (m_line_start != 0 && m_letter_line_tags && (is_ascii_letter(c) || c == '&')) {
            read_label_or_line_tag(false);
        } else {
            read_text();
        }
    }
}

void CScriptParser::read_text() {
    // The line-head command is inserted before the text's own block.
    if (m_line_start != 0) insert(m_line_head);
    std::string& t = m_text;
    t.clear();
    size_t first_escaped = std::string::npos;
    const char* last = nullptr; // last character taken, for the last-character table
    const char* span = m_p;
    while (m_p < m_end) {
        unsigned char c = static_cast<unsigned char>(*m_p);
        if (!kTextSpecial.v[c]) {
            last = m_p;
            m_p += char_len(m_p);
            continue;
        }
        if (c == '@' || c == '[' || c == '\n') break;
        // A '/' that does not begin a comment stays in the current span as ordinary text.
        if (c == '/' && !at_comment()) {
            last = m_p++;
            continue;
        }
        t.append(span, m_p);
        if (c == '\t' || c == '\r') {
            ++m_p;
        } else if (c == '\\') {
            ++m_p;
            if (m_p < m_end) {
                // Remembers where the first escaped character landed, so the trimming of leading
                // blanks below stops there.
                if (first_escaped == std::string::npos) first_escaped = t.size();
                if (*m_p == '\n') ++m_line;
                size_t n = char_len(m_p);
                t.append(m_p, n);
                last = m_p;
                m_p += n;
            }
        } else {
            skip_comment();
        }
        span = m_p;
    }
    t.append(span, m_p);
    m_line_start = 0;

    // Leading blanks are layout, not text; an escaped blank keeps itself and what follows.
    size_t lead = 0, limit = first_escaped < t.size() ? first_escaped : t.size();
    while (lead < limit && t[lead] == ' ') ++lead;
    if (t.find_first_not_of(' ', lead) != std::string::npos) {
        CScriptBlock& b = push_block("print", m_line);
        b.params.emplace("data", std::string(t, lead));
    }

    // Only a line feed ends the line here and triggers the line-end insertions; text cut by '@' or
    // '[' does not.
    if (m_p < m_end && *m_p == '\n') {
        // The last character taken selects the last-character command; a line with no character
        // passes an empty view.
        insert_line_end(last ? std::string_view(last, char_len(last)) : std::string_view());
        ++m_p;
        ++m_line;
        ++m_line_start;
    }
}

void CScriptParser::read_token(std::string& out, const bool* stop, bool stop_at_comment) {
    const char* span = m_p;
    while (m_p < m_end) {
        unsigned char c = static_cast<unsigned char>(*m_p);
        if (!stop[c]) {
            m_p += char_len(m_p);
            continue;
        }
        if (c == '\\') {
            take_escaped(out, span);
            continue;
        }
        // A '/' ends the token only when comments are stopping it and a comment starts here;
        // otherwise the '/' stays in the token.
        if (c == '/' && !(stop_at_comment && at_comment())) {
            ++m_p;
            continue;
        }
        break;
    }
    out.append(span, m_p);
}

// At an escape character: the text so far goes out, the escape is dropped and the next
// character is taken whole and literally.
void CScriptParser::take_escaped(std::string& out, const char*& span) {
    out.append(span, m_p);
    ++m_p;
    if (m_p < m_end) {
        // An escaped line feed is kept as text and still counts as a new line.
        if (*m_p == '\n') ++m_line;
        size_t n = char_len(m_p);
        out.append(m_p, n);
        m_p += n;
    }
    span = m_p;
}

void CScriptParser::read_quoted(std::string& out) {
    const char* span = m_p;
    while (m_p < m_end) {
        unsigned char c = static_cast<unsigned char>(*m_p);
        if (!kQuotedStop.v[c]) {
            m_p += char_len(m_p);
            continue;
        }
        // The closing quote is consumed; an unterminated quoted value takes the rest of the text.
        if (c == '"') {
            out.append(span, m_p);
            ++m_p;
            return;
        }
        // A line feed inside quotes stays in the value and is counted.
        if (c == '\n') {
            ++m_line;
            ++m_p;
            continue;
        }
        take_escaped(out, span);
    }
    out.append(span, m_p);
}

void CScriptParser::read_tag() {
    skip(true, false);
    std::string name;
    read_token(name, kNameStop.v, true);
    // Fast path for "[name]"; "[]" adds nothing.
    if (m_p < m_end && *m_p == ']') {
        ++m_p;
        m_line_start = 0;
        if (!name.empty()) add_block(std::move(name), {});
        return;
    }
    skip(true, true);
    CScriptBlock::Params params;
    int positional = 0;
    while (m_p < m_end) {
        std::string key;
        read_token(key, kKeyStop.v, false);
        if (m_p >= m_end) break;
        if (*m_p == ']') {
            // A bare word becomes a positional parameter. For example, [jump a b=2 c] gives
            // "0"="a", "b"="2" and "1"="c".
            if (!key.empty()) params.insert_or_assign(std::to_string(positional++), std::move(key));
            ++m_p;
            m_line_start = 0;
            add_block(std::move(name), std::move(params));
            return;
        }
        // Blanks and line feeds may sit between a key and its '=', as in "a = 1".
        if (*m_p != '=') skip(true, true);
        if (m_p < m_end && *m_p == '=') {
            ++m_p;
            skip(true, true);
            std::string value;
            if (m_p < m_end && *m_p == '"') {
                ++m_p;
                read_quoted(value);
            } else {
                read_token(value, kValueStop.v, false);
                if (m_p < m_end && *m_p == ']') {
                    if (!key.empty()) params.insert_or_assign(std::move(key), std::move(value));
                    ++m_p;
                    m_line_start = 0;
                    add_block(std::move(name), std::move(params));
                    return;
                }
            }
            // A value with an empty key, as in "=x", is dropped.
            if (!key.empty()) params.insert_or_assign(std::move(key), std::move(value));
            skip(true, true);
        } else if (!key.empty()) {
            params.insert_or_assign(std::to_string(positional++), std::move(key));
        }
    }
    // A tag cut off by the end of the text adds nothing.
}

void CScriptParser::read_label_or_line_tag(bool label) {
    skip(true, false);
    const char* s = m_p;
    while (m_p < m_end && !kLabelStop.v[static_cast<unsigned char>(*m_p)]) m_p += char_len(m_p);
    std::string name(s, m_p);
    if (m_p != s) m_line_start = 0;

    // A CR LF pair ends the line as one line feed does, so CRLF and LF files agree.
    auto end_line = [this] {
        // A CR ends the line by itself, and a following line feed is taken with it; step is used
        // for that line feed so the line count advances.
        if (*m_p == '\r') {
            ++m_p;
            if (m_p < m_end && *m_p == '\n') step();
        } else {
            step();
        }
    };

    std::vector<std::string> values;
    if (m_p < m_end) {
        if (*m_p == '\n' || *m_p == '\r') {
            end_line();
        } else {
            skip_blanks();
            for (;;) {
                const char* v = m_p;
                while (m_p < m_end && !kListStop.v[static_cast<unsigned char>(*m_p)]) m_p += char_len(m_p);
                values.emplace_back(v, m_p);
                if (v != m_p) m_line_start = 0;
                if (m_p >= m_end) break;
                bool comma = *m_p == ',';
                if (comma) step();
                else end_line();
                if (!comma) break;
            }
        }
    }

    if (label) {
        // The label takes block_count() as its index, so the next block made is the one it names.
        // Any values on a label line are read and discarded.
        m_out->labels.insert_or_assign(std::move(name), block_count());
        return;
    }
    CScriptBlock::Params params;
    if (!values.empty()) {
        if (!m_tags) {
            error("スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、無視されます。");
            return;
        }
        for (size_t i = 0; i < values.size(); ++i) {
            // Value i is named by the tag definitions under the tag's name and the key "0", "1"
            // and so on. One missing name drops the whole tag.
            const std::string& key = m_tags->get(name, std::to_string(i));
            if (key.empty()) {
                error("スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか、"
                      "不足しているため、無視されます。");
                return;
            }
            params.insert_or_assign(key, std::move(values[i]));
        }
    }
    // A line tag without values goes through add_block like a bracket tag, so it may also be a
    // directive or a structure tag.
    add_block(std::move(name), std::move(params));
}

// ---------------------------------------------------------------------------------------
// Blocks and structure

CScriptBlock& CScriptParser::push_block(std::string name, int32_t line) {
    return new_block(std::move(name), line);
}

void CScriptParser::add_goto(int32_t target) {
    CScriptBlock& b = push_block(kHiddenGoto, 0);
    // A negative target leaves the index unset so that it can be patched once the target is known.
    if (target >= 0) b.params.emplace(kHiddenIndex, std::to_string(target));
}

void CScriptParser::set_index(int32_t block, int32_t target) {
    block_at(block - m_base).params.insert_or_assign(kHiddenIndex, std::to_string(target));
}

void CScriptParser::error(std::string_view message) { error_at(m_line, message); }

void CScriptParser::error_at(int32_t line, std::string_view message) {
    std::string e = "(";
    e += std::to_string(line);
    e += "): ";
    e += message;
    m_errors.push_back(std::move(e));
}

// An if or loop still open at the end of the file: every jump it left open goes to the
// end of the file, where the script ends, and the opening tag is reported. A target
// left unset would read as block 0 and run the file again from its start, forever.
void CScriptParser::close_open_blocks() {
    const int32_t end = block_count();
    std::vector<std::pair<int32_t, const char*>> open;
    for (const CIfFrame& f : m_ifs) {
        if (f.pending >= 0) set_index(f.pending, end);
        for (int32_t e : f.exits) set_index(e, end);
        open.emplace_back(f.line, "if に対応する /if が見つかりません。");
    }
    for (const CLoopFrame& l : m_loops) {
        set_index(l.block, end);
        open.emplace_back(l.line, "loop に対応する /loop が見つかりません。");
    }
    m_ifs.clear();
    m_loops.clear();
    // Stable, and sorted by line, so the reports come out in file order.
    std::stable_sort(open.begin(), open.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [line, message] : open) error_at(line, message);
}

void CScriptParser::add_block(std::string name, CScriptBlock::Params params) {
    // An unnamed block is dropped silently.
    if (name.empty()) return;
    // Names and keys beginning with 0x0B are the parser's own (hidden jumps and their
    // targets). Written in a script they would forge a jump without a target, which
    // would run the file again from its start, forever.
    bool forged = name[0] == '\v';
    for (const auto& [key, value] : params) forged = forged || (!key.empty() && key[0] == '\v');
    if (forged) {
        error("タグ名やパラメータ名の先頭に 0x0B は使えません。無視されます。");
        return;
    }
    // Directives only change parser settings and make no block.
    if (name[0] == '&') {
        directive(name, params);
        return;
    }
    int32_t count = block_count();
    // Compared as a view: each test is a length check and a short memcmp, not a call.
    const std::string_view n = name;
    if (n == "if") {
        // The frame keeps the if block's index as pending, the gotos that leave each branch, and
        // the line for reports. For example, if(0) A(1) elseif B else C /if gives a goto at 2,
        // elseif at 3, B at 4, a goto at 5 and C at 6. The if then targets 3, the elseif targets
        // 6, and both gotos target 7.
        m_ifs.push_back({count, {}, m_line});
    } else if (n == "elseif" || n == "else") {
        bool is_else = n == "else";
        if (m_ifs.empty()) {
            error(is_else ? "else に対応する if が見つかりません。" : "elseif に対応する if が見つかりません。");
            return;
        }
        CIfFrame& f = m_ifs.back();
        // A pending of -1 means an else has already been seen in this if.
        if (f.pending < 0) {
            error(is_else ? "else の次に else がきています。" : "else の次に elseif がきています。");
            return;
        }
        f.exits.push_back(count);
        add_goto(-1);
        set_index(f.pending, count + 1);
        f.pending = is_else ? -1 : count + 1;
        // else makes no block of its own; the goto before it is its only block.
        if (is_else) return;
    } else if (n == "/if") {
        if (m_ifs.empty()) {
            error("/if に対応する if が見つかりません。");
            return;
        }
        CIfFrame& f = m_ifs.back();
        if (f.pending >= 0) set_index(f.pending, count);
        for (int32_t e : f.exits) set_index(e, count);
        m_ifs.pop_back();
        // /if makes no block; it only patches the targets.
        return;
    } else if (n == "loop") {
        m_loops.push_back({count, m_line});
    } else if (n == "/loop") {
        if (m_loops.empty()) {
            error("/loop に対応する loop が見つかりません。");
            return;
        }
        int32_t head = m_loops.back().block;
        m_loops.pop_back();
        add_goto(head);
        // For example, loop(0) A(1) /loop gives a goto at 2 back to 0, and the loop block targets
        // 3, past the goto.
        set_index(head, count + 1);
        return;
    } else if (n == "lua") {
        // The Lua source is taken raw up to "[/lua]" before the block is made, so brackets inside
        // it are not parsed as tags.
        read_lua_body(params);
    }
    new_block(std::move(name), std::move(params), m_line);
}

void CScriptParser::read_lua_body(CScriptBlock::Params& params) {
    static constexpr char kClose[] = "[/lua]";
    constexpr size_t kCloseLen = sizeof kClose - 1;
    const char* start = m_p;
    while (m_p < m_end) {
        // Matches the closing tag byte for byte, so the case must be exact.
        if (*m_p == '[' && static_cast<size_t>(m_end - m_p) >= kCloseLen &&
            std::memcmp(m_p, kClose, kCloseLen) == 0) {
            params.insert_or_assign("script", std::string(start, m_p));
            m_p += kCloseLen;
            m_line_start = 0;
            return;
        }
        if (*m_p == '\n') ++m_line;
        m_p += char_len(m_p);
    }
    // Unterminated: the rest of the file is the script.
    params.insert_or_assign("script", std::string(start, m_p));
}

// ---------------------------------------------------------------------------------------
// Directives and automatic insertions

void CScriptParser::directive(const std::string& name, const CScriptBlock::Params& params) {
    auto find = [&](const char* key) -> const std::string* {
        auto it = params.find(key);
        return it == params.end() ? nullptr : &it->second;
    };
    auto get = [&](const char* key) -> std::string {
        const std::string* v = find(key);
        return v ? *v : std::string();
    };
    if (name == "&linetag") {
        // A missing allow reads as 0, so a bare &linetag leaves only '*' as a line start and turns
        // letter line tags off.
        int32_t allow = script_atoi(get("allow"));
        std::string prefix = get("prefix");
        if (allow == 0) {
            m_line_start_chars.assign(1, "*");
            m_letter_line_tags = false;
        } else if (!prefix.empty()) {
            size_t n = m_len[static_cast<unsigned char>(prefix[0])];
            // Takes the whole first character of the prefix, bounded by its size; for example,
            // "#x" adds "#". Start characters added earlier are kept.
            std::string first = prefix.substr(0, n < prefix.size() ? n : prefix.size());
            bool known = false;
            for (const std::string& s : m_line_start_chars) known = known || s == first;
            if (!known) m_line_start_chars.push_back(std::move(first));
            m_letter_line_tags = false;
        } else {
            m_line_start_chars.assign(1, "*");
            m_letter_line_tags = true;
        }
    } else if (name == "&scpsupport") {
        // &scpsupport with no parameters empties the last-character table.
        if (params.empty()) {
            m_last_char.clear();
            return;
        }
        const std::string* mode = find("mode");
        if (mode && *mode == "init") {
            m_last_char.clear();
        } else if (mode && (*mode == "add" || *mode == "addsp")) {
            std::string command = get("command");
            // A command starting with '@' inserts "@"; any other is put in brackets. Commands
            // added for the same char are appended, so "l" and then "p" give "[l][p]". addsp is
            // handled the same as add.
            std::string text = !command.empty() && command[0] == '@' ? "@" : "[" + command + "]";
            // An empty char sets the entry that insert_line_end falls back to.
            m_last_char[get("char")] += text;
        } else {
            error("&scpsupport modeパラメータが不正です。");
        }
    } else if (name == "&autoinsert") {
        std::string target = get("target");
        // An empty command turns that insertion off, since insert ignores empty commands.
        if (target == "blankline") m_blank_line = get("command");
        else if (target == "linehead") m_line_head = get("command");
        else if (target == "lineend") m_line_end = get("command");
    } else {
        error("未知のプリプロセッサ " + to_utf8(m_cp, name) + " が見つかりました。無視されます。");
    }
}

void CScriptParser::insert(const std::string& command) {
    // Inside a fragment nothing more is inserted, so a fragment cannot trigger insertions of its
    // own.
    if (command.empty() || m_in_fragment) return;
    // Copied: a directive inside the fragment may replace the command it came from.
    std::string fragment = command;
    const char* p = m_p;
    const char* end = m_end;
    // The line counter is kept rather than reset, so blocks made by the fragment carry the line
    // where it was inserted; it is restored afterwards in case the fragment held line feeds.
    int32_t line = m_line, line_start = m_line_start;
    m_in_fragment = true;
    m_p = fragment.data();
    m_end = m_p + fragment.size();
    // Starting at line start lets a fragment begin with a label or a line tag.
    m_line_start = 1;
    run();
    m_in_fragment = false;
    m_p = p;
    m_end = end;
    m_line = line;
    m_line_start = line_start;
}

void CScriptParser::insert_line_end(std::string_view last_char) {
    if (m_in_fragment) return;
    // The exact last character is tried first, then the empty-char entry. Its command comes before
    // the general line-end command.
    if (!m_last_char.empty()) {
        auto it = m_last_char.find(last_char);
        if (it == m_last_char.end()) it = m_last_char.find(std::string_view());
        if (it != m_last_char.end()) insert(it->second);
    }
    insert(m_line_end);
}

} // namespace corvane
