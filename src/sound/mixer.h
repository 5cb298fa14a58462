#pragma once
// The mixer's model of a sound buffer (PCM bytes in the source's format, a play cursor,
// looping, volume and pan in hundredths of a decibel) and the one function that mixes
// buffers into the output: 44100 Hz, 16-bit stereo, integer arithmetic throughout.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace corvane {

inline constexpr int kOutputRate = 44100;

// Linear gain in 1/65536 for an attenuation in hundredths of a decibel (0 is unity,
// -10000 and below are silence).
int32_t gain_q16(int32_t hundredths);

class CSoundBuffer {
public:
    // rate 1 ... 1000000, bits 8 or 16, channels 1 or 2; `bytes` is rounded down to
    // whole frames.
    CSoundBuffer(int rate, int bits, int channels, size_t bytes);

    uint8_t* data() { return m_data.data(); }
    size_t size() const { return m_data.size(); }
    int rate() const { return m_rate; }
    int bits() const { return m_bits; }
    int channels() const { return m_channels; }
    int block_align() const { return m_block; }
    size_t frames() const { return m_data.size() / static_cast<size_t>(m_block); }
    uint8_t silence() const { return m_bits == 8 ? 128 : 0; }

    // The byte offset of the frame being played.
    size_t play_cursor() const { return static_cast<size_t>(m_position >> 32) * static_cast<size_t>(m_block); }
    void set_play_cursor(size_t byte) { m_position = static_cast<uint64_t>(byte / static_cast<size_t>(m_block)) << 32; }
    // A looping buffer wraps at its end; another stops there.
    void play(bool looping) { m_playing = true; m_looping = looping; }
    void stop() { m_playing = false; }
    bool playing() const { return m_playing; }

    // Hundredths of a decibel, -10000 ... 0 and -10000 ... 10000 (positive: right).
    void set_volume(int32_t hundredths);
    void set_pan(int32_t hundredths);
    int32_t volume() const { return m_volume; }
    int32_t pan() const { return m_pan; }
    int32_t gain_left() const { return m_gain_left; }
    int32_t gain_right() const { return m_gain_right; }

    // Cursor in source frames, 32.32 fixed point; the step per output frame.
    uint64_t position() const { return m_position; }
    void set_position(uint64_t p) { m_position = p; }
    uint64_t step() const { return m_step; }

private:
    void update_gains();

    std::vector<uint8_t> m_data;
    int m_rate;
    int m_bits;
    int m_channels;
    int m_block;
    uint64_t m_step;
    uint64_t m_position = 0;
    bool m_playing = false;
    bool m_looping = false;
    int32_t m_volume = 0;
    int32_t m_pan = 0;
    int32_t m_gain_left = 65536;
    int32_t m_gain_right = 65536;

    friend void mix_buffers_impl(int16_t*, size_t, CSoundBuffer* const*, size_t, bool);
};

void mix_buffers_impl(int16_t* out, size_t frames, CSoundBuffer* const* buffers, size_t count, bool fast);

// Adds `frames` output frames (left, right interleaved) of every playing buffer, each
// resampled to 44100 Hz by linear interpolation and scaled by its gains, saturated to
// 16 bits; advances each buffer's cursor, wrapping looping buffers and stopping the
// others at their end. `out` is overwritten.
void mix_buffers(int16_t* out, size_t frames, CSoundBuffer* const* buffers, size_t count);
// The plain path, which defines the output: every frame interpolated. mix_buffers takes
// a shorter path for sources at 44100 Hz and must give exactly the same samples.
void mix_buffers_reference(int16_t* out, size_t frames, CSoundBuffer* const* buffers, size_t count);

// The buffers that play into one output; lives on the main thread.
class CMixer {
public:
    void add(const std::shared_ptr<CSoundBuffer>& buffer);
    void remove(const CSoundBuffer* buffer);
    // Mixes `frames` frames of every buffer held.
    void mix(int16_t* out, size_t frames);
    size_t size() const { return m_buffers.size(); }

private:
    std::vector<std::shared_ptr<CSoundBuffer>> m_buffers;
    std::vector<CSoundBuffer*> m_scratch;
};

} // namespace corvane
