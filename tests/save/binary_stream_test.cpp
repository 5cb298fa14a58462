/*
 * Tests CBinaryStream as a chunked writer that takes whole blocks and prepended streams, and as a
 * reader over a view into a memory block.
 */
#include <gtest/gtest.h>

#include <string>

#include "save/binary_stream.h"

namespace corvane {
namespace {

// flatten gives null for a stream with nothing written, which becomes an empty string here.
std::string flat(const CBinaryStream& s) {
    CMemoryPtr m = s.flatten();
    return m ? std::string(reinterpret_cast<const char*>(m->data()), m->size()) : std::string();
}

TEST(BinaryStream, AppendAcrossChunksPrependAndFlatten) {
    CBinaryStream s;
    EXPECT_EQ(s.flatten(), nullptr);
    std::string expect;
    for (int i = 0; i < 3000; ++i) {
        std::string piece(size_t(i % 7 + 1), char('a' + i % 26));
        s.append(piece.data(), piece.size());
        expect += piece;
    }
    std::string big(5000, 'Q'); // larger than any chunk so far
    s.append(big.data(), big.size());
    expect += big;
    auto block = std::make_shared<CMemory>("BLOCK", 5);
    s.append_block(block);
    s.append("z", 1);
    expect += "BLOCKz";
    CBinaryStream head;
    head.append("head", 4);
    s.prepend(head);
    // prepend moves head's bytes rather than copying them, so head is left empty.
    EXPECT_EQ(head.written_size(), 0u);
    EXPECT_EQ(s.written_size(), expect.size() + 4);
    EXPECT_EQ(flat(s), "head" + expect);

    // Prepending to an empty stream keeps the free space of the moved chunk usable.
    CBinaryStream empty, more;
    more.append("ab", 2);
    empty.prepend(more);
    empty.append("cd", 2);
    EXPECT_EQ(flat(empty), "abcd");
}

TEST(BinaryStream, ReadsBeyondTheBufferReadNothing) {
    CBinaryStream s;
    s.set_buffer(std::make_shared<const CMemory>("0123456789", 10), 2, 5); // "23456"
    char buf[8] = "xxxxxxx";
    EXPECT_FALSE(s.read(buf, 3));
    EXPECT_EQ(std::string(buf, 3), "234");
    // read returns true on failure: the short read copies nothing, so buf still holds "234" and
    // the position stays 3.
    EXPECT_TRUE(s.read(buf, 3)); // only 2 left
    EXPECT_EQ(std::string(buf, 3), "234");
    EXPECT_EQ(s.position(), 3);
    // Each position outside the five-byte view, negative or far past it, leaves nothing remaining
    // and fails the next read.
    for (int64_t pos : {int64_t(-1), int64_t(6), int64_t(1) << 40}) {
        s.seek(pos);
        EXPECT_TRUE(s.read(buf, 1)) << pos;
        EXPECT_EQ(s.remaining(), 0u);
    }
    s.seek(5);
    EXPECT_FALSE(s.read(buf, 0));
    // A view outside its block is no buffer at all.
    s.set_buffer(std::make_shared<const CMemory>("ab", 2), 1, 5);
    EXPECT_EQ(s.buffer_size(), 0u);
    EXPECT_TRUE(s.read(buf, 1));
}

} // namespace
} // namespace corvane
