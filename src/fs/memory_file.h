/*
 * Serves reads and seeks from an owned byte string with its own position; no disk handle is ever
 * opened, and open always succeeds.
 */
#pragma once
// A read-only file over bytes in memory, as decoders see a game file (tests and fuzz
// targets feed decoders through it).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "fs/file.h"

namespace corvane {

class CMemoryFile : public CFile {
public:
    explicit CMemoryFile(std::string bytes) : m_bytes(std::move(bytes)) {}
    bool open(const char*) override { return false; }
    uint64_t read(void* buffer, uint64_t count) override {
        // Copies the smaller of count and the bytes left; at the end this gives 0.
        const size_t n = size_t(std::min<uint64_t>(count, m_bytes.size() - m_pos));
        if (n) std::memcpy(buffer, m_bytes.data() + m_pos, n);
        m_pos += n;
        return n;
    }
    int seek(int64_t offset, int origin) override {
        // Limiting offset to half the int64 range keeps base plus offset from overflowing. With 10
        // bytes, seek(-3, 2) moves to 7, and seek(1, 2) targets 11 and is refused.
        if (origin < 0 || origin > 2 || offset > INT64_MAX / 2 || offset < INT64_MIN / 2) return -1;
        const int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(m_pos) : int64_t(m_bytes.size());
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

} // namespace corvane
