#pragma once
// The precompiled script form: "CSB", a version byte, a zero byte, then little-endian
// records of blocks and labels.
#include <string>
#include <string_view>

#include "script/script_block.h"

namespace corvane {

// Version byte the writer puts in; readers accept any.
inline constexpr unsigned char kBinaryScriptVersion = 1;

// True when the data starts with the precompiled-form signature.
bool is_binary_script(std::string_view data);

// Reads a precompiled script into `out` (replacing its content); true on failure. Every
// length and count is checked against the bytes left, so a truncated or corrupt file
// fails instead of reading past the end. A label stands for the number of block records
// before it.
[[nodiscard]] bool read_binary_script(std::string_view data, CParsedScript& out);

// The precompiled form of `script`. Each label record is written just before the block
// it indexes (labels at the end of the file come last), in name order per index.
std::string write_binary_script(const CParsedScript& script);

} // namespace corvane
