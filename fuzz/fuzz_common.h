#pragma once
// What the fuzz targets share: a file object over the input bytes, and a way to stop on
// a broken invariant so that libFuzzer keeps the input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fs/file.h"
#include "fs/memory_file.h"

namespace corvane::fuzz {

using corvane::CMemoryFile;

// Stops the run with a message: libFuzzer saves the input that broke `what`.
[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline void check(bool ok, const char* what) {
    if (!ok) broken(what);
}

inline std::string_view as_text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace corvane::fuzz
