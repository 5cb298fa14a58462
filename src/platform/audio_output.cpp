// The silent and the WAV-capturing outputs.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio_output.h"

namespace corvane {

// Returns how many 44100 Hz frames the elapsed time covers. Milliseconds times 44100 are added to
// m_carry and the whole frames are taken out, so the part of a frame left over carries to the next
// call. With a fixed step of 16 ms the carry holds 705600, which gives 705 frames and keeps 600;
// the next call has 706200, which gives 706 frames and keeps 200.
size_t CFrameClock::due(uint32_t now) {
    uint64_t ms;
    if (m_fixed > 0) {
        ms = static_cast<uint64_t>(m_fixed);
    } else {
        // The first call only records `now` and gives no frames. The unsigned 32-bit difference
        // stays correct when the millisecond counter wraps.
        ms = m_started ? static_cast<uint32_t>(now - m_last) : 0;
        // A long stall (a debugger, a suspended machine) is not made up for.
        if (ms > 1000) ms = 1000;
        m_started = true;
        m_last = now;
    }
    m_carry += ms * 44100;
    size_t frames = static_cast<size_t>(m_carry / 1000);
    m_carry %= 1000;
    return frames;
}

namespace {

class CSilentOutput final : public IAudioOutput {
public:
    CSilentOutput(int step, std::string notice) : m_clock(step), m_notice(std::move(notice)) {}
    size_t frames_due(uint32_t now) override { return m_clock.due(now); }
    // Frames are dropped. Only while a notice is pending is each sample scanned (count frames are
    // count * 2 samples), and the notice is cleared once it is printed, so it appears once.
    void write(const int16_t* frames, size_t count) override {
        if (m_notice.empty()) return;
        for (size_t i = 0; i < count * 2; ++i) {
            if (frames[i] != 0) {
                std::fprintf(stderr, "%s\n", m_notice.c_str());
                m_notice.clear();
                return;
            }
        }
    }

private:
    CFrameClock m_clock;
    std::string m_notice;
};

// These write values little-endian, for the WAV header and for the samples.
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

class CWavOutput final : public IAudioOutput {
public:
    // A zeroed 44-byte header holds the place of the real one, which the destructor writes once
    // the data size is known. m_temp is built from m_path, so m_path must stay declared before it.
    CWavOutput(std::string path, std::FILE* file, int step)
        : m_path(std::move(path)), m_temp(m_path + ".tmp"), m_file(file), m_clock(step) {
        uint8_t header[44] = {};
        std::fwrite(header, 1, sizeof header, m_file);
    }
    // Fills a PCM header: a 16-byte fmt chunk, format 1, 2 channels, 44100 Hz, 176400 bytes a
    // second (44100 x 4), 4-byte blocks and 16 bits; the RIFF size is the 36 header bytes after it
    // plus the data.
    ~CWavOutput() override {
        uint8_t h[44];
        std::memcpy(h, "RIFF", 4);
        put32(h + 4, static_cast<uint32_t>(36 + m_bytes));
        std::memcpy(h + 8, "WAVEfmt ", 8);
        put32(h + 16, 16);
        put16(h + 20, 1);
        put16(h + 22, 2);
        put32(h + 24, 44100);
        put32(h + 28, 44100 * 4);
        put16(h + 32, 4);
        put16(h + 34, 16);
        std::memcpy(h + 36, "data", 4);
        put32(h + 40, static_cast<uint32_t>(m_bytes));
        bool ok = std::fseek(m_file, 0, SEEK_SET) == 0 && std::fwrite(h, 1, 44, m_file) == 44 && !m_failed;
        // fclose is evaluated first here, so the file is closed even after an earlier failure. Any
        // failed seek, write or close keeps the temporary file from replacing `path`, and the
        // temporary file is then removed.
        ok = std::fclose(m_file) == 0 && ok;
        if (ok && std::rename(m_temp.c_str(), m_path.c_str()) == 0) return;
        std::fprintf(stderr, "corvane: the sound output could not be written to %s\n", m_path.c_str());
        std::remove(m_temp.c_str());
    }
    size_t frames_due(uint32_t now) override { return m_clock.due(now); }
    void write(const int16_t* frames, size_t count) override {
        m_bytes_buf.resize(count * 4);
        // Each signed sample goes out as its two's-complement bits, low byte first. The buffer is
        // kept between calls so its storage is reused.
        for (size_t i = 0; i < count * 2; ++i) put16(&m_bytes_buf[i * 2], static_cast<uint16_t>(frames[i]));
        if (std::fwrite(m_bytes_buf.data(), 1, m_bytes_buf.size(), m_file) != m_bytes_buf.size()) m_failed = true;
        m_bytes += m_bytes_buf.size();
    }

private:
    std::string m_path;
    std::string m_temp;
    std::FILE* m_file;
    CFrameClock m_clock;
    std::vector<uint8_t> m_bytes_buf;
    uint64_t m_bytes = 0;
    bool m_failed = false;
};

} // namespace

std::unique_ptr<IAudioOutput> make_silent_audio_output(int fixed_step_ms, std::string notice) {
    return std::make_unique<CSilentOutput>(fixed_step_ms, std::move(notice));
}

std::unique_ptr<IAudioOutput> make_wav_audio_output(const std::string& path, int fixed_step_ms) {
    // This is the same temporary name that CWavOutput later renames from.
    std::FILE* f = std::fopen((path + ".tmp").c_str(), "wb");
    if (!f) return nullptr;
    return std::make_unique<CWavOutput>(path, f, fixed_step_ms);
}

} // namespace corvane
