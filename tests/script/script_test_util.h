#pragma once
// Shared helpers of the script tests: parsing from an exactly sized buffer (so that
// AddressSanitizer sees any read past the text), a compact text form of blocks, and a
// temporary game folder that is the current directory while it lives.
#include "common/fixtures.h"
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ini.h"
#include "script/script_parser.h"

namespace corvane::test {

struct CParseResult {
    CParsedScript script;
    std::vector<std::string> errors;
    const std::vector<CScriptBlock>& blocks() const { return script.blocks; }
};

inline std::optional<CIni> tag_ini(const std::string& text, CodePage cp = CodePage::ShiftJis) {
    CIni ini;
    ini.parse(text.c_str(), cp);
    return ini;
}

inline CParseResult parse(const std::string& text, CodePage cp = CodePage::ShiftJis,
                          std::optional<CIni> tags = std::nullopt) {
    std::unique_ptr<char[]> exact(new char[text.size() ? text.size() : 1]);
    std::copy(text.begin(), text.end(), exact.get());
    CScriptParser parser(cp, std::move(tags));
    CParseResult r;
    parser.parse(std::string_view(exact.get(), text.size()), r.script);
    r.errors = parser.errors();
    return r;
}

// name(key=value,...) per block, joined by " | "; the hidden 0x0B prefix shows as '~'.
inline std::string describe(const std::vector<CScriptBlock>& blocks) {
    auto vis = [](const std::string& s) {
        std::string o;
        for (char c : s) o += c == '\v' ? '~' : c;
        return o;
    };
    std::string out;
    for (const CScriptBlock& b : blocks) {
        if (!out.empty()) out += " | ";
        out += vis(b.name);
        if (b.params.empty()) continue;
        out += '(';
        bool first = true;
        for (const auto& [k, v] : b.params) {
            if (!first) out += ',';
            first = false;
            out += vis(k) + "=" + vis(v);
        }
        out += ')';
    }
    return out;
}

inline std::string describe(const std::string& text, CodePage cp = CodePage::ShiftJis,
                            std::optional<CIni> tags = std::nullopt) {
    return describe(parse(text, cp, std::move(tags)).blocks());
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh folder that is the current directory until destruction.
using CTempGameDir = CTempCurrentFolder;

} // namespace corvane::test
