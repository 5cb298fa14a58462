/*
 * Computes SHA-1 digests incrementally and builds HMAC-SHA1 on top of them. update() gathers bytes
 * into a 64-byte buffer and hands each full block to process_block(), which mixes it into the
 * five-word state. finish() appends the padding and the bit length through update() itself, writes
 * the state out big-endian and resets, so one CSha1 can hash several messages in turn. hmac_sha1
 * relies on that reset to run its inner and outer hashes on the same object.
 */
#include "vars/sha1.h"

#include <cstring>

namespace corvane {

namespace {

// Only called with n of 1, 5 or 30; an n of 0 would shift by 32, which is undefined for a 32-bit
// value.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t load_be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

} // namespace

void CSha1::reset() {
    m_state[0] = 0x67452301;
    m_state[1] = 0xEFCDAB89;
    m_state[2] = 0x98BADCFE;
    m_state[3] = 0x10325476;
    m_state[4] = 0xC3D2E1F0;
    m_length = 0;
    m_buffered = 0;
}

void CSha1::process_block(const uint8_t* block) {
    uint32_t w[80];
    // The first 16 schedule words are the block read big-endian; words 16 to 79 are expanded from
    // earlier words.
    for (int i = 0; i < 16; ++i) w[i] = load_be32(block + 4 * i);
    for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], e = m_state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        uint32_t t = rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
}

void CSha1::update(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    m_length += size;
    // A partly filled buffer is topped up first; if the input still does not complete it, the
    // bytes wait there for the next call.
    if (m_buffered > 0) {
        size_t take = kBlockSize - m_buffered;
        if (take > size) take = size;
        std::memcpy(m_buffer + m_buffered, p, take);
        m_buffered += take;
        p += take;
        size -= take;
        if (m_buffered < kBlockSize) return;
        process_block(m_buffer);
        m_buffered = 0;
    }
    // Whole blocks are processed straight from the caller's memory without copying into m_buffer.
    for (; size >= kBlockSize; p += kBlockSize, size -= kBlockSize) process_block(p);
    if (size > 0) {
        std::memcpy(m_buffer, p, size);
        m_buffered = size;
    }
}

CSha1::Digest CSha1::finish() {
    // Captured before padding, because the two update calls below also add to m_length.
    uint64_t bits = m_length * 8;
    static const uint8_t pad[kBlockSize] = {0x80};
    // Brings the buffered count to 56 so the 8 length bytes end a block: 10 buffered bytes take 46
    // pad bytes, while 60 take 60 and spill into a second block (60 + 60 + 8 = 128). Only the
    // first pad byte is 0x80; the rest are zero.
    size_t pad_size = m_buffered < 56 ? 56 - m_buffered : 120 - m_buffered;
    update(pad, pad_size);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = uint8_t(bits >> (56 - 8 * i));
    update(length, 8);
    Digest out;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = uint8_t(m_state[i] >> (24 - 8 * j));
    reset();
    return out;
}

CSha1::Digest CSha1::hash(std::string_view data) {
    CSha1 h;
    h.update(data);
    return h.finish();
}

CSha1::Digest hmac_sha1(std::string_view key, std::string_view message) {
    uint8_t block[CSha1::kBlockSize] = {};
    // A key over 64 bytes is replaced by its 20-byte digest, and a key of up to 64 bytes is copied
    // as is; the rest of block stays zero.
    if (key.size() > CSha1::kBlockSize) {
        CSha1::Digest k = CSha1::hash(key);
        std::memcpy(block, k.data(), k.size());
    } else if (!key.empty()) {
        std::memcpy(block, key.data(), key.size());
    }
    uint8_t pad[CSha1::kBlockSize];
    CSha1 h;
    for (size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x36;
    h.update(pad, sizeof pad);
    h.update(message);
    // finish() resets h, so the outer hash below starts fresh on the same object.
    CSha1::Digest inner = h.finish();
    for (size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x5C;
    h.update(pad, sizeof pad);
    h.update(inner.data(), inner.size());
    return h.finish();
}

} // namespace corvane
