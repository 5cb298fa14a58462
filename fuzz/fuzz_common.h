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
    uint64_t read(void* buffer, uint64_t count) override {
        const size_t n = size_t(std::min<uint64_t>(count, m_bytes.size() - m_pos));
        if (n) std::memcpy(buffer, m_bytes.data() + m_pos, n);
        m_pos += n;
        return n;
    }
    int seek(int64_t offset, int origin) override {
        const int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(m_pos) : int64_t(m_bytes.size());
        if (origin < 0 || origin > 2 || offset > INT64_MAX / 2 || offset < INT64_MIN / 2) return -1;
        const int64_t target = base + offset;
        if (target < 0 || target > int64_t(m_bytes.size())) return -1;
        m_pos = size_t(target);
        return 0;
    }
    int64_t tell() override { return int64_t(m_pos); }
    int64_t size() override { return int64_t(m_bytes.size()); }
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
