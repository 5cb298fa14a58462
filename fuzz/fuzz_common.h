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

namespace corvane::fuzz {

// A read-only file over bytes in memory, as decoders see a game file.
class CMemoryFile : public CFile {
public:
    explicit CMemoryFile(std::string bytes) : m_bytes(std::move(bytes)) {}
    bool open(const char*) override { return false; }
    int read(void* buffer, unsigned count) override {
        const size_t n = std::min(size_t(count), m_bytes.size() - m_pos);
        if (n) std::memcpy(buffer, m_bytes.data() + m_pos, n);
        m_pos += n;
        return int(n);
    }
    int seek(int offset, int origin) override {
        const long base = origin == 0 ? 0 : origin == 1 ? long(m_pos) : long(m_bytes.size());
        const long target = base + offset;
        if (origin < 0 || origin > 2 || target < 0 || target > long(m_bytes.size())) return -1;
        m_pos = size_t(target);
        return 0;
    }
    int tell() override { return int(m_pos); }
    int size() override { return int(m_bytes.size()); }
    int close() override { return 0; }

private:
    std::string m_bytes;
    size_t m_pos = 0;
};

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
