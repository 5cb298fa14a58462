// RIFF/WAVE parsing: chunks before "fmt " and before "data" are skipped by exactly their
// stated size (odd sizes are not padded).
#include <algorithm>
#include <cstring>

#include "fs/file.h"
#include "sound/sound.h"

namespace corvane {

namespace {

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

class CWaveStream final : public IPcmStream {
public:
    bool open(CFile& file) override {
        m_file = &file;
        if (file.seek(0, 0) != 0) return true;
        uint8_t head[12];
        if (file.read(head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
            return true;
        uint32_t size = 0;
        if (find_chunk("fmt ", size) || size < 16) return true;
        const int fmt_start = file.tell();
        uint8_t fmt[16];
        if (file.read(fmt, 16) != 16) return true;
        const uint32_t tag = le16(fmt), channels = le16(fmt + 2), rate = le32(fmt + 4);
        const uint32_t avg = le32(fmt + 8), align = le16(fmt + 12), bits = le16(fmt + 14);
        if (tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0 ||
            rate > 1000000)
            return true;
        if (avg != channels * rate * bits / 8 || align != channels * bits / 8) return true;
        if (file.seek(fmt_start + static_cast<int>(size), 0) != 0) return true;
        if (find_chunk("data", size)) return true;
        m_start = file.tell();
        // A stated size beyond the file is clamped to the bytes present, in whole frames.
        const int total = file.size();
        if (m_start < 0 || total < m_start) return true;
        uint32_t present = static_cast<uint32_t>(total - m_start);
        if (size > present) size = present;
        size -= size % align;
        if (size == 0) return true;
        m_rate = static_cast<int>(rate);
        m_bits = static_cast<int>(bits);
        m_channels = static_cast<int>(channels);
        m_length = static_cast<int>(size);
        m_pos = 0;
        return false;
    }

    int read(void* buffer, int count) override {
        int n = std::min(count, m_length - m_pos);
        if (n <= 0) return 0;
        if (m_file->seek(m_start + m_pos, 0) != 0) return 0;
        int got = m_file->read(buffer, static_cast<unsigned>(n));
        if (got <= 0) return 0;
        m_pos += got;
        return got;
    }

    void rewind() override { m_pos = 0; }
    int rate() const override { return m_rate; }
    int bits() const override { return m_bits; }
    int channels() const override { return m_channels; }
    int length() const override { return m_length; }

private:
    // Reads chunk headers until `id`, skipping the others; leaves the file at the
    // chunk's body. True when it is not found.
    bool find_chunk(const char* id, uint32_t& size) {
        for (;;) {
            uint8_t h[8];
            if (m_file->read(h, 8) != 8) return true;
            size = le32(h + 4);
            if (std::memcmp(h, id, 4) == 0) return false;
            const int64_t next = static_cast<int64_t>(m_file->tell()) + size;
            if (next > m_file->size() || m_file->seek(static_cast<int>(next), 0) != 0) return true;
        }
    }

    CFile* m_file = nullptr; // owned by the decoder that owns this stream
    int m_rate = 0;
    int m_bits = 0;
    int m_channels = 0;
    int m_length = 0;
    int m_start = 0;
    int m_pos = 0;
};

} // namespace

std::unique_ptr<IPcmStream> CWave::make_stream() const { return std::make_unique<CWaveStream>(); }

} // namespace corvane
