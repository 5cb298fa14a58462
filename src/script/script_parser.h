#pragma once
// The text script parser: turns one script file into blocks and labels, resolving
// if/elseif/else and loop structure into hidden jumps. One parser per file, so
// directives in a file affect only that file.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ini.h"
#include "base/charset.h"
#include "script/script_block.h"

namespace corvane {

class CScriptParser {
public:
    // Reads the line-tag definitions "tag.ini" through the file layer.
    explicit CScriptParser(CodePage cp);
    // Uses the given line-tag definitions; nullopt behaves as a missing tag.ini.
    CScriptParser(CodePage cp, std::optional<CIni> tag_definitions);

    // Parses `text` into `out` (appending). The text ends at its first zero byte, as a
    // file read with a terminating zero would. Errors are collected, never thrown.
    void parse(std::string_view text, CParsedScript& out);

    // "(" line "): " message, in UTF-8 (names from the script are converted).
    const std::vector<std::string>& errors() const { return m_errors; }
    bool has_tag_definitions() const { return m_tags.has_value(); }

private:
    struct CIfFrame {
        int32_t pending = -1; // block whose "\vindex" is still open, -1 after else
        std::vector<int32_t> exits;
        int32_t line = 0;     // of the if tag
    };
    struct CLoopFrame {
        int32_t block = 0;    // the loop block
        int32_t line = 0;
    };

    void run();
    bool skip(bool spaces, bool newlines);
    void skip_blanks();
    bool at_comment() const;
    void skip_comment();
    void step();
    size_t char_len(const char* p) const {
        size_t n = m_len[static_cast<unsigned char>(*p)];
        size_t left = static_cast<size_t>(m_end - p);
        return n < left ? n : left;
    }

    void read_text();
    void read_tag();
    void read_token(std::string& out, const bool* stop, bool stop_at_comment);
    void read_quoted(std::string& out);
    void take_escaped(std::string& out, const char*& span);
    void read_label_or_line_tag(bool label);
    bool at_line_start_char() const;
    size_t line_start_char_len() const;

    void add_block(std::string name, CScriptBlock::Params params);
    CScriptBlock& push_block(std::string name, int32_t line);
    template <class... Args>
    CScriptBlock& new_block(Args&&... args) {
        if (m_chunks.empty() || m_chunks.back().size() == kChunkSize) {
            m_chunks.emplace_back();
            m_chunks.back().reserve(kChunkSize);
        }
        ++m_count;
        return m_chunks.back().emplace_back(std::forward<Args>(args)...);
    }
    // Index the next block will have in the output.
    int32_t block_count() const { return m_base + static_cast<int32_t>(m_count); }
    CScriptBlock& block_at(int32_t i) {
        size_t k = static_cast<size_t>(i);
        return m_chunks[k / kChunkSize][k % kChunkSize];
    }
    void add_goto(int32_t target);
    void set_index(int32_t block, int32_t target);
    void read_lua_body(CScriptBlock::Params& params);
    void directive(const std::string& name, const CScriptBlock::Params& params);
    void error(std::string_view message);
    void error_at(int32_t line, std::string_view message);
    void close_open_blocks();

    void insert(const std::string& command);
    void insert_line_end(std::string_view last_char);

    // settings
    CodePage m_cp;
    uint8_t m_len[256];
    std::vector<std::string> m_line_start_chars{"*"};
    bool m_letter_line_tags = true;
    std::optional<CIni> m_tags;
    std::string m_blank_line, m_line_head, m_line_end;
    std::map<std::string, std::string, std::less<>> m_last_char;
    std::vector<std::string> m_errors;

    // state
    static constexpr size_t kChunkSize = 512;
    CParsedScript* m_out = nullptr;
    int32_t m_base = 0; // blocks already in the output before this parse
    size_t m_count = 0;
    std::vector<std::vector<CScriptBlock>> m_chunks;
    const char* m_p = nullptr;
    const char* m_end = nullptr;
    int32_t m_line = 1;
    int32_t m_line_start = 1; // non-zero while nothing but line feeds, tabs, CRs came
    bool m_in_fragment = false;
    std::vector<CIfFrame> m_ifs;
    std::vector<CLoopFrame> m_loops;
    std::string m_text; // reused buffer of the current text run
};

} // namespace corvane
