/*
 * Holds the byte stream's slower paths: growing the chunk list when the last chunk is full,
 * joining chunks into one block, moving another stream's chunks in front, and binding a read range
 * over a shared block.
 */
#include "save/binary_stream.h"

#include <algorithm>

namespace corvane {

void CBinaryStream::append_slow(const uint8_t* data, size_t size) {
    // The last chunk is filled first and counted before sizing, so the new chunk doubles the new
    // total: 1500 written, 20 free, 100 requested gives a chunk of max(3040, 80, 1024) = 3040 with
    // 2960 free.
    if (m_free > 0) {
        CChunk& last = m_chunks.back();
        std::memcpy(last.block->data() + last.used, data, m_free);
        last.used += m_free;
        data += m_free;
        size -= m_free;
        m_written += m_free;
        m_free = 0;
    }
    size_t capacity = std::max({m_written * 2, size, size_t(1024)});
    auto block = std::make_shared<CMemory>(capacity);
    std::memcpy(block->data(), data, size);
    m_chunks.push_back({std::move(block), size});
    m_written += size;
    m_free = capacity - size;
}

void CBinaryStream::append_block(CMemoryPtr block) {
    if (!block || block->size() == 0) return;
    size_t n = block->size();
    m_chunks.push_back({std::move(block), n});
    m_written += n;
    // The caller's block is full, so the next append starts a fresh chunk instead of writing into
    // it.
    m_free = 0;
}

CMemoryPtr CBinaryStream::flatten() const {
    if (m_written == 0) return nullptr;
    auto out = std::make_shared<CMemory>(m_written);
    uint8_t* p = out->data();
    for (const CChunk& c : m_chunks) {
        if (c.used) std::memcpy(p, c.block->data(), c.used);
        p += c.used;
    }
    return out;
}

void CBinaryStream::prepend(CBinaryStream& other) {
    if (other.m_chunks.empty()) return;
    // The other stream's last chunk becomes last only when this one has none.
    if (m_chunks.empty()) m_free = other.m_free;
    m_chunks.insert(m_chunks.begin(), std::make_move_iterator(other.m_chunks.begin()),
                    std::make_move_iterator(other.m_chunks.end()));
    m_written += other.m_written;
    other.m_chunks.clear();
    other.m_written = 0;
    other.m_free = 0;
}

void CBinaryStream::clear() {
    m_chunks.clear();
    m_written = 0;
    m_free = 0;
    m_buffer.reset();
    m_read_data = nullptr;
    m_read_size = 0;
    m_read_pos = 0;
}

void CBinaryStream::set_buffer(CConstMemoryPtr block) {
    size_t n = block ? block->size() : 0;
    set_buffer(std::move(block), 0, n);
}

void CBinaryStream::set_buffer(CConstMemoryPtr block, size_t offset, size_t size) {
    clear();
    // Comparing size with the space after offset avoids overflowing offset + size; a bad range
    // leaves an empty buffer on which every read fails.
    if (!block || offset > block->size() || size > block->size() - offset) return;
    m_read_data = block->data() + offset;
    m_read_size = size;
    m_buffer = std::move(block);
}

} // namespace corvane
