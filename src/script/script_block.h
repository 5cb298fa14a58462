#pragma once
// One parsed script element and the parsed form of one script file.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "save/archive.h"

namespace corvane {

// Names and keys the parser makes itself start with a vertical tab, which no script
// can type inside a tag, so they never collide with a real tag or parameter.
inline constexpr char kHiddenGoto[] = "\vgoto";
inline constexpr char kHiddenIndex[] = "\vindex";

// Decimal text as atoi reads it: leading blanks, optional sign, digits, anything after
// ignored; empty or non-numeric text gives 0. Wraps as 32-bit instead of overflowing.
int32_t script_atoi(std::string_view text);

class CScriptBlock : public ISerializable {
public:
    // Ordered by key; looked up by any string-like key without making a string.
    using Params = std::map<std::string, std::string, std::less<>>;

    CScriptBlock() = default;
    CScriptBlock(std::string name_, int32_t line_) : name(std::move(name_)), line(line_) {}
    CScriptBlock(std::string name_, Params params_, int32_t line_)
        : name(std::move(name_)), params(std::move(params_)), line(line_) {}

    // A parameter is present when its key exists, even with an empty value.
    bool has(std::string_view key) const { return params.find(key) != params.end(); }
    const std::string* find(std::string_view key) const {
        auto it = params.find(key);
        return it == params.end() ? nullptr : &it->second;
    }
    // The value, or the empty string when absent.
    const std::string& get(std::string_view key) const {
        static const std::string empty;
        auto it = params.find(key);
        return it == params.end() ? empty : it->second;
    }
    // The value converted as by atoi, or `def` when absent.
    int32_t get_int(std::string_view key, int32_t def = 0) const {
        auto it = params.find(key);
        return it == params.end() ? def : script_atoi(it->second);
    }
    bool get_bool(std::string_view key, bool def = false) const {
        auto it = params.find(key);
        return it == params.end() ? def : script_atoi(it->second) != 0;
    }
    void set(const std::string& key, std::string value) { params.insert_or_assign(key, std::move(value)); }

    // Hidden blocks (parser-made jumps) are not shown in traces.
    bool hidden() const { return !name.empty() && name[0] == '\v'; }

    friend bool operator==(const CScriptBlock& a, const CScriptBlock& b) {
        return a.line == b.line && a.name == b.name && a.params == b.params;
    }

    // Record fields: 2 line, 3 name, 4 parameters. Reading also accepts the old text
    // record: field 1 present and 0 means the name is the text of a print block.
    void serialize(CArchive& ar) const override;
    void deserialize(CArchive& ar) override;

    std::string name;
    Params params;
    int32_t line = 0;
};

// label name -> index of the first block after the label (the block count for a label
// at the end of the file).
using CLabelMap = std::unordered_map<std::string, int32_t>;

struct CParsedScript {
    std::vector<CScriptBlock> blocks;
    CLabelMap labels;
};

} // namespace corvane
