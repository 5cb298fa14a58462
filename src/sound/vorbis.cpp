// Ogg Vorbis through libvorbisfile, reading the whole compressed file from memory (the
// file layer reads it, so pack entries work like loose files).
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "fs/file.h"
#include "sound/sound.h"

namespace corvane {

namespace {

// Decodes the Ogg Vorbis bytes held in m_data to signed 16-bit little-endian PCM. open() must
// succeed before read() returns anything, and each bool method here returns true on failure.
class CVorbisStream final : public IPcmStream {
public:
    ~CVorbisStream() override { close(); }

    bool open(CFile& file) override {
        close();
        // The whole stream is held in memory: one over 2 GiB is refused, not allocated.
        const int64_t size = file.size();
        if (size <= 0 || size > INT32_MAX || file.seek(0, 0) != 0) return true;
        m_data.resize(static_cast<size_t>(size));
        if (file.read(m_data.data(), static_cast<uint64_t>(size)) != static_cast<uint64_t>(size)) return true;
        if (open_memory()) return true;
        // Both queries take -1 for the whole stream. The sample count is per channel over all
        // logical streams, and it is not positive when it cannot be had.
        vorbis_info* info = ov_info(&m_vf, -1);
        const ogg_int64_t samples = ov_pcm_total(&m_vf, -1);
        // The length is in bytes of interleaved 16-bit frames and must fit an int. For stereo,
        // 500,000,000 samples give 2,000,000,000 bytes and pass, while 600,000,000 samples give
        // 2,400,000,000 bytes and are refused.
        if (!info || (info->channels != 1 && info->channels != 2) || info->rate <= 0 || info->rate > 1000000 ||
            samples <= 0 || samples * info->channels * 2 > 0x7fffffff) {
            close();
            return true;
        }
        m_rate = static_cast<int>(info->rate);
        m_channels = info->channels;
        m_length = static_cast<int>(samples * info->channels * 2);
        return false;
    }

    int read(void* buffer, int count) override {
        if (!m_open) return 0;
        auto* out = static_cast<char*>(buffer);
        int done = 0;
        while (done < count) {
            int section = 0;
            // The output is little-endian, 16-bit and signed. ov_read may return fewer bytes than
            // asked, so the loop calls it until count is filled.
            long n = ov_read(&m_vf, out + done, count - done, 0, 2, 1, &section);
            // The end of the stream, or a decoding error: the read ends with what it has.
            if (n <= 0) break;
            done += static_cast<int>(n);
        }
        return done;
    }

    // Rewinding reopens the decoder over the same bytes instead of seeking. If that fails, the
    // stream stays closed and read() returns 0.
    void rewind() override {
        if (!m_open) return;
        ov_clear(&m_vf);
        m_open = false;
        open_memory();
    }

    int rate() const override { return m_rate; }
    int bits() const override { return 16; }
    int channels() const override { return m_channels; }
    int length() const override { return m_length; }

private:
    // Works like fread: only whole items are copied. For example, with 10 bytes left, size 4 and
    // count 5 give 2 items, which is 8 bytes.
    static size_t cb_read(void* ptr, size_t size, size_t count, void* source) {
        auto* self = static_cast<CVorbisStream*>(source);
        if (size == 0) return 0;
        size_t left = self->m_data.size() - self->m_pos;
        size_t n = std::min(count, left / size);
        std::memcpy(ptr, self->m_data.data() + self->m_pos, n * size);
        self->m_pos += n * size;
        return n;
    }
    static int cb_seek(void* source, ogg_int64_t offset, int whence) {
        auto* self = static_cast<CVorbisStream*>(source);
        ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(self->m_pos)
                                                                       : static_cast<ogg_int64_t>(self->m_data.size());
        ogg_int64_t to = base + offset;
        // Any target from the start up to exactly the end of the data is accepted.
        if (to < 0 || to > static_cast<ogg_int64_t>(self->m_data.size())) return -1;
        self->m_pos = static_cast<size_t>(to);
        return 0;
    }
    static long cb_tell(void* source) { return static_cast<long>(static_cast<CVorbisStream*>(source)->m_pos); }

    bool open_memory() {
        m_pos = 0;
        // There is no close callback, so ov_clear leaves m_data alone and rewind() can reopen the
        // decoder over it.
        ov_callbacks cb{cb_read, cb_seek, nullptr, cb_tell};
        if (ov_open_callbacks(this, &m_vf, nullptr, 0, cb) != 0) return true;
        m_open = true;
        return false;
    }
    void close() {
        if (m_open) ov_clear(&m_vf);
        m_open = false;
    }

    std::string m_data;
    size_t m_pos = 0;
    OggVorbis_File m_vf{};
    bool m_open = false;
    int m_rate = 0;
    int m_channels = 0;
    int m_length = 0;
};

} // namespace

// The stream starts unopened; callers open it with a file.
std::unique_ptr<IPcmStream> CVorbis::make_stream() const { return std::make_unique<CVorbisStream>(); }

} // namespace corvane
