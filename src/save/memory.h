#pragma once
// A shared block of bytes: the unit in which serialised data is written and read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace corvane {

class CMemory {
public:
    // `size` bytes, not initialised: every user fills the block right away.
    explicit CMemory(size_t size)
        : m_data(size ? std::make_unique_for_overwrite<uint8_t[]>(size) : nullptr), m_size(size) {}
    CMemory(const void* data, size_t size) : CMemory(size) {
        if (size) std::memcpy(m_data.get(), data, size);
    }
    CMemory(const CMemory&) = delete;
    CMemory& operator=(const CMemory&) = delete;

    uint8_t* data() { return m_data.get(); }
    const uint8_t* data() const { return m_data.get(); }
    size_t size() const { return m_size; }

private:
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_size;
};

using CMemoryPtr = std::shared_ptr<CMemory>;
using CConstMemoryPtr = std::shared_ptr<const CMemory>;

} // namespace corvane
