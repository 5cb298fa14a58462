/*
 * Mixes PCM buffers into 16-bit stereo output at kOutputRate using integer arithmetic only. Each
 * CSoundBuffer holds its bytes, a 32.32 cursor, a step fixed at construction, and Q16 gains that
 * are recomputed whenever volume or pan is set. mix_buffers_impl fills the output in chunks of 512
 * frames: it zeroes a 32-bit accumulator, adds each playing buffer through a mix_one specialized
 * for its format, then saturates the sums to int16. mix_buffers allows a shortcut for buffers at
 * the output rate and mix_buffers_reference does not, so the two can be compared. CMixer owns its
 * buffers through shared pointers and passes raw pointers to them on each mix.
 */
#include "sound/mixer.h"

#include <algorithm>
#include <cmath>

namespace corvane {

int32_t gain_q16(int32_t hundredths) {
    if (hundredths <= -10000) return 0;
    if (hundredths >= 0) return 65536;
    // Amplitude is 10^(dB/20), which is 10^(h/2000) for hundredths. For example, -600 gives
    // 10^-0.3 ≈ 0.5012, times 65536, which rounds to 32846.
    return static_cast<int32_t>(std::floor(65536.0 * std::pow(10.0, hundredths / 2000.0) + 0.5));
}

CSoundBuffer::CSoundBuffer(int rate, int bits, int channels, size_t bytes)
    : m_rate(std::clamp(rate, 1, 1000000)), m_bits(bits == 8 ? 8 : 16), m_channels(channels == 1 ? 1 : 2) {
    m_block = m_channels * m_bits / 8;
    // Rounds down to whole frames and fills with silence. For example, 10 bytes of 16-bit stereo
    // (a block of 4) keep 8 bytes.
    m_data.assign(bytes - bytes % static_cast<size_t>(m_block), silence());
    // Source frames per output frame in 32.32. A rate of 22050 gives 1<<31 (half a frame); a rate
    // of 44100 gives exactly 1<<32, which allows the unresampled path.
    m_step = (static_cast<uint64_t>(m_rate) << 32) / kOutputRate;
}

void CSoundBuffer::set_volume(int32_t hundredths) {
    m_volume = std::clamp(hundredths, -10000, 0);
    update_gains();
}

void CSoundBuffer::set_pan(int32_t hundredths) {
    m_pan = std::clamp(hundredths, -10000, 10000);
    update_gains();
}

void CSoundBuffer::update_gains() {
    // A pan to the right attenuates the left side, and the other way round.
    m_gain_left = gain_q16(m_volume - std::max(m_pan, 0));
    // For example, volume -300 with pan 500 gives a left gain of gain_q16(-800) and a right gain
    // of gain_q16(-300).
    m_gain_right = gain_q16(m_volume + std::min(m_pan, 0));
}

namespace {

// One sample of channel `c` of frame `i`, as a signed 16-bit value.
template <int Bits, int Channels>
inline int32_t sample_at(const uint8_t* data, size_t i, int c) {
    if constexpr (Bits == 8) {
        // 8-bit samples are unsigned and centred on 128; the multiplication by 256 scales them to
        // the 16-bit range. Mono reads the same sample for both channels.
        return (static_cast<int32_t>(data[i * Channels + (Channels == 2 ? c : 0)]) - 128) * 256;
    } else {
        const uint8_t* p = data + (i * Channels + (Channels == 2 ? c : 0)) * 2;
        // 16-bit samples are little-endian and signed.
        return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
    }
}

// A source at the output rate with its cursor on a whole frame: every fraction is 0, so
// interpolation gives the frame itself; runs up to the buffer's end need no checks.
template <int Bits, int Channels>
void mix_one_unresampled(int32_t* acc, size_t frames, const uint8_t* data, size_t total, uint64_t& pos,
                         bool looping, bool& playing, int32_t gl, int32_t gr) {
    size_t i = static_cast<size_t>(pos >> 32);
    for (size_t o = 0; o < frames;) {
        if (i >= total) {
            if (!looping) {
                playing = false;
                break;
            }
            i %= total;
        }
        // The run stops at whichever comes first, the output's end or the source's end, so the
        // inner loop needs no bounds checks.
        const size_t run = std::min(frames - o, total - i);
        for (size_t k = 0; k < run; ++k, ++o, ++i) {
            const int32_t l = sample_at<Bits, Channels>(data, i, 0);
            const int32_t r = sample_at<Bits, Channels>(data, i, 1);
            acc[o * 2] += static_cast<int32_t>((static_cast<int64_t>(l) * gl) >> 16);
            acc[o * 2 + 1] += static_cast<int32_t>((static_cast<int64_t>(r) * gr) >> 16);
        }
    }
    // Writes back a whole frame with a zero fraction, so the next call qualifies for this path
    // again.
    pos = static_cast<uint64_t>(i) << 32;
}

// Mixes one buffer into the accumulator; the format is fixed per call so that the loop
// has no per-sample dispatch.
template <int Bits, int Channels>
void mix_one(int32_t* acc, size_t frames, const uint8_t* data, size_t total, uint64_t& pos, bool looping,
             bool& playing, uint64_t step, int32_t gl, int32_t gr, bool fast) {
    // With a step of exactly one frame and a zero fraction, frac stays 0 and interpolation reduces
    // to s0, so this path matches the reference sample for sample.
    if (fast && step == (uint64_t{1} << 32) && (pos & 0xFFFFFFFFu) == 0) {
        mix_one_unresampled<Bits, Channels>(acc, frames, data, total, pos, looping, playing, gl, gr);
        return;
    }
    const uint64_t end = static_cast<uint64_t>(total) << 32;
    for (size_t o = 0; o < frames; ++o) {
        if (pos >= end) {
            if (!looping) {
                playing = false;
                return;
            }
            // Wrapping keeps the fractional part of the position.
            pos %= end;
        }
        const size_t i = static_cast<size_t>(pos >> 32);
        const int32_t frac = static_cast<int32_t>((pos >> 16) & 0xFFFF);
        // The next frame for interpolation: the start again in a loop, else the same.
        const size_t j = i + 1 < total ? i + 1 : (looping ? 0 : i);
        for (int c = 0; c < 2; ++c) {
            const int32_t s0 = sample_at<Bits, Channels>(data, i, c);
            const int32_t s1 = sample_at<Bits, Channels>(data, j, c);
            // For example, with s0=100, s1=200 and frac=0x8000 the result is 150.
            const int32_t v = s0 + static_cast<int32_t>((static_cast<int64_t>(s1 - s0) * frac) >> 16);
            acc[o * 2 + c] += static_cast<int32_t>((static_cast<int64_t>(v) * (c == 0 ? gl : gr)) >> 16);
        }
        pos += step;
    }
}

} // namespace

void mix_buffers_impl(int16_t* out, size_t frames, CSoundBuffer* const* buffers, size_t count, bool fast) {
    // Chunks keep the accumulator on the stack.
    constexpr size_t kChunk = 512;
    int32_t acc[kChunk * 2];
    for (size_t done = 0; done < frames; done += kChunk) {
        const size_t n = std::min(kChunk, frames - done);
        // Only the n*2 entries used by this chunk are cleared.
        std::fill(acc, acc + n * 2, 0);
        for (size_t k = 0; k < count; ++k) {
            CSoundBuffer& b = *buffers[k];
            const size_t total = b.frames();
            // An empty buffer is stopped; a buffer that is not playing is skipped and its cursor
            // does not move.
            if (!b.m_playing || total == 0) {
                if (total == 0) b.m_playing = false;
                continue;
            }
            const uint8_t* data = b.m_data.data();
            const int32_t gl = b.m_gain_left, gr = b.m_gain_right;
            if (b.m_bits == 8) {
                if (b.m_channels == 1)
                    mix_one<8, 1>(acc, n, data, total, b.m_position, b.m_looping, b.m_playing, b.m_step, gl, gr, fast);
                else
                    mix_one<8, 2>(acc, n, data, total, b.m_position, b.m_looping, b.m_playing, b.m_step, gl, gr, fast);
            } else {
                if (b.m_channels == 1)
                    mix_one<16, 1>(acc, n, data, total, b.m_position, b.m_looping, b.m_playing, b.m_step, gl, gr, fast);
                else
                    mix_one<16, 2>(acc, n, data, total, b.m_position, b.m_looping, b.m_playing, b.m_step, gl, gr, fast);
            }
        }
        // Sums of several sources can exceed 16 bits, so they are clamped rather than wrapped.
        for (size_t i = 0; i < n * 2; ++i) out[done * 2 + i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
    }
}

void mix_buffers(int16_t* out, size_t frames, CSoundBuffer* const* buffers, size_t count) {
    mix_buffers_impl(out, frames, buffers, count, true);
}

void mix_buffers_reference(int16_t* out, size_t frames, CSoundBuffer* const* buffers, size_t count) {
    mix_buffers_impl(out, frames, buffers, count, false);
}

void CMixer::add(const std::shared_ptr<CSoundBuffer>& buffer) {
    // Null pointers and buffers already held are ignored.
    if (buffer && std::find(m_buffers.begin(), m_buffers.end(), buffer) == m_buffers.end()) m_buffers.push_back(buffer);
}

void CMixer::remove(const CSoundBuffer* buffer) {
    m_buffers.erase(std::remove_if(m_buffers.begin(), m_buffers.end(),
                                   [buffer](const std::shared_ptr<CSoundBuffer>& b) { return b.get() == buffer; }),
                    m_buffers.end());
}

void CMixer::mix(int16_t* out, size_t frames) {
    // The scratch vector is reused across calls; its raw pointers stay valid because m_buffers
    // keeps ownership of the buffers during the mix.
    m_scratch.clear();
    for (auto& b : m_buffers) m_scratch.push_back(b.get());
    mix_buffers(out, frames, m_scratch.data(), m_scratch.size());
}

} // namespace corvane
