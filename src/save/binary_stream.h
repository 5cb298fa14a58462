#pragma once
// A growable byte stream for writing records (a list of chunks, joined only when the
// record is finished) and a flat, bounds-checked buffer for reading them back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "save/memory.h"

namespace corvane {

class CBinaryStream {
public:
    // Copies `size` bytes to the end. A full last chunk is followed by a new one of
    // max(2 x written, rest of the request, 1024) bytes, so growth stays geometric.
    void append(const void* data, size_t size) {
        if (size <= m_free) {
            CChunk& last = m_chunks.back();
            std::memcpy(last.block->data() + last.used, data, size);
            last.used += size;
            m_free -= size;
            m_written += size;
            return;
        }
        append_slow(static_cast<const uint8_t*>(data), size);
    }
    // Appends a caller's block as one whole chunk, without copying it.
    void append_block(CMemoryPtr block);

    size_t written_size() const { return m_written; }
    // All chunks joined into one block of exactly the written size; null when empty.
    CMemoryPtr flatten() const;
    // Moves the chunks of `other` in front of this stream's; `other` is left empty.
    void prepend(CBinaryStream& other);
    // Drops everything written and the read buffer.
    void clear();

    // Clears the stream and reads from `block` (or the part of it given) from position 0.
    void set_buffer(CConstMemoryPtr block);
    void set_buffer(CConstMemoryPtr block, size_t offset, size_t size);
    const CConstMemoryPtr& buffer() const { return m_buffer; }
    const uint8_t* buffer_data() const { return m_read_data; }
    size_t buffer_size() const { return m_read_size; }

    // Copies `size` bytes at the read position and advances; when fewer are left, nothing
    // is read and `dst` keeps its content. True on failure.
    [[nodiscard]] bool read(void* dst, size_t size) {
        if (size > remaining()) return true;
        if (size) std::memcpy(dst, m_read_data + m_read_pos, size);
        m_read_pos += static_cast<int64_t>(size);
        return false;
    }
    // Any position is accepted; one outside the buffer makes every read fail.
    void seek(int64_t position) { m_read_pos = position; }
    int64_t position() const { return m_read_pos; }
    size_t remaining() const {
        if (m_read_pos < 0 || static_cast<uint64_t>(m_read_pos) > m_read_size) return 0;
        return m_read_size - static_cast<size_t>(m_read_pos);
    }
    const uint8_t* read_pointer() const { return m_read_data + m_read_pos; }

private:
    struct CChunk {
        CMemoryPtr block;
        size_t used;
    };
    void append_slow(const uint8_t* data, size_t size);

    std::vector<CChunk> m_chunks;
    CConstMemoryPtr m_buffer;
    const uint8_t* m_read_data = nullptr;
    size_t m_read_size = 0;
    int64_t m_read_pos = 0;
    size_t m_written = 0;
    size_t m_free = 0; // space left in the last chunk
};

} // namespace corvane
