#pragma once
// Bounds-checked little-endian reading over a byte range. Every read that would pass the
// end fails and leaves the position where it was, so parsers of untrusted data
// (pack indexes, precompiled scripts) cannot read past their buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace corvane {

class CByteReader {
public:
    CByteReader(const void* data, size_t size)
        : m_data(static_cast<const uint8_t*>(data)), m_size(size) {}

    size_t position() const { return m_pos; }
    size_t remaining() const { return m_size - m_pos; }
    bool at_end() const { return m_pos == m_size; }

    [[nodiscard]] bool u32(uint32_t& out) {
        if (remaining() < 4) return false;
        const uint8_t* p = m_data + m_pos;
        out = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        m_pos += 4;
        return true;
    }
    [[nodiscard]] bool i32(int32_t& out) {
        uint32_t v;
        if (!u32(v)) return false;
        out = static_cast<int32_t>(v);
        return true;
    }
    [[nodiscard]] bool bytes(void* out, size_t n) {
        if (remaining() < n) return false;
        std::memcpy(out, m_data + m_pos, n);
        m_pos += n;
        return true;
    }
    [[nodiscard]] bool string(std::string& out, size_t n) {
        if (remaining() < n) return false;
        out.assign(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += n;
        return true;
    }
    // A uint32 length followed by that many bytes.
    [[nodiscard]] bool sized_string(std::string& out) {
        size_t save = m_pos;
        uint32_t n;
        if (!u32(n) || !string(out, n)) {
            m_pos = save;
            return false;
        }
        return true;
    }
    [[nodiscard]] bool skip(size_t n) {
        if (remaining() < n) return false;
        m_pos += n;
        return true;
    }
    const uint8_t* current() const { return m_data + m_pos; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

inline void put_u32(std::string& out, uint32_t v) {
    char b[4] = {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
    out.append(b, 4);
}

inline void put_sized_string(std::string& out, const std::string& s) {
    put_u32(out, static_cast<uint32_t>(s.size()));
    out += s;
}

} // namespace corvane
