#pragma once
// SHA-1 and HMAC-SHA1, for the script's request signing (`hmac_sha1_base64`).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvane {

class CSha1 {
public:
    static constexpr size_t kBlockSize = 64;
    static constexpr size_t kDigestSize = 20;
    using Digest = std::array<uint8_t, kDigestSize>;

    CSha1() { reset(); }
    void reset();
    void update(const void* data, size_t size);
    void update(std::string_view s) { update(s.data(), s.size()); }
    // Pads, returns the digest and leaves the object reset for the next message.
    Digest finish();

    static Digest hash(std::string_view data);

private:
    void process_block(const uint8_t* block);

    uint32_t m_state[5];
    uint64_t m_length = 0;  // bytes so far
    uint8_t m_buffer[kBlockSize];
    size_t m_buffered = 0;
};

// RFC 2104 over SHA-1: keys longer than one block are hashed first.
CSha1::Digest hmac_sha1(std::string_view key, std::string_view message);

} // namespace corvane
