/*
 * Converts volumes and pans to hundredths of a decibel and drives one mixer buffer per player.
 * `open_with_buffer` sizes the buffer (the whole sound when static, or two halves of
 * `milliseconds` each when streaming) and adds it to the mixer. `play` fills the first area and
 * starts the buffer. `update`, run each frame, refills the half the play cursor has left and, once
 * the decoder runs dry, counts down to `finish`, which stops the player and then runs the finish
 * callback. Methods that return bool return true on failure.
 */
#include "sound/sound_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace corvane {

int32_t volume_to_hundredths(int32_t v) {
    if (v >= 1000) return 0;
    if (v <= 0) return -10000;
    // Example: v = 500 gives 2000 × log10(0.5) = -602.06, and floor(-601.56) = -602; v = 100 gives
    // -2000. The result lies in -10000 ... 0.
    return static_cast<int32_t>(std::floor(2000.0 * std::log10(v / 1000.0) + 0.5));
}

int32_t pan_to_hundredths(int32_t p) {
    if (p >= 1000) return 10000;
    if (p < -999) return -10000;
    // Positive pans give positive results and negative pans negative ones: p = 500 gives -2000 ×
    // log10(0.5) = 602.06, rounded to 602; p = -500 gives -602.
    if (p >= 1) return static_cast<int32_t>(std::floor(-2000.0 * std::log10((1000 - p) / 1000.0) + 0.5));
    if (p < 0) return static_cast<int32_t>(std::floor(2000.0 * std::log10((p + 1000) / 1000.0) + 0.5));
    return 0;
}

bool CSoundPlayer::open_with_buffer(std::unique_ptr<ISound> sound, bool is_static, int milliseconds) {
    close();
    // `close` has already run, so a failure leaves the player closed with state 0.
    if (!sound || !m_mixer) return true;
    const int rate = sound->get_rate(), bits = sound->get_bits(), channels = sound->get_channels();
    if (rate <= 0 || (bits != 8 && bits != 16) || (channels != 1 && channels != 2)) return true;
    // Bytes per frame: 16-bit stereo gives 4, 8-bit mono 1.
    const size_t block = static_cast<size_t>(channels * bits / 8);
    size_t bytes;
    if (is_static) {
        bytes = static_cast<size_t>(sound->get_length()) + static_cast<size_t>(sound->get_continuation_length());
    } else {
        const size_t per_second = static_cast<size_t>(rate) * block;
        // Example: 22050 Hz, 8-bit mono, 10 ms gives 22050 × 10 / 1000 = 220 bytes per half (220.5
        // truncated).
        m_half = per_second * static_cast<size_t>(std::max(milliseconds, 1)) / 1000;
        // Rounded down to whole frames so that each half starts on a frame boundary.
        m_half -= m_half % block;
        if (m_half == 0) m_half = block;
        bytes = m_half * 2;
    }
    // A zero-length static sound still gets one silent frame, so that it plays and ends.
    if (bytes < block) bytes = block;
    m_buffer = std::make_shared<CSoundBuffer>(rate, bits, channels, bytes);
    m_sound = std::move(sound);
    m_static = is_static;
    // Volume and pan set before opening carry over to the new buffer.
    m_buffer->set_volume(volume_to_hundredths(m_volume));
    m_buffer->set_pan(pan_to_hundredths(m_pan));
    m_mixer->add(m_buffer);
    return false;
}

void CSoundPlayer::close() {
    // Taken out of the mixer before the buffer is released.
    if (m_buffer && m_mixer) m_mixer->remove(m_buffer.get());
    m_buffer.reset();
    m_sound.reset();
    m_state = 0;
}

bool CSoundPlayer::fill(uint8_t* dst, size_t bytes, bool& failed) {
    size_t done = 0;
    bool rewound = false;
    // Only the looping state rewinds at the end of the data.
    const bool loop = m_state == 2;
    while (done < bytes) {
        int n = m_sound->read(dst + done, static_cast<int>(bytes - done));
        if (n < 0) {
            failed = true;
            break;
        }
        if (n > 0) {
            done += static_cast<size_t>(n);
            // Any data read clears the flag, so a loop may rewind again later; two ends with
            // nothing between them stop the filling.
            rewound = false;
            continue;
        }
        if (loop && !rewound) {
            m_sound->rewind();
            rewound = true;
            continue;
        }
        break;
    }
    if (done < bytes) std::memset(dst + done, m_buffer->silence(), bytes - done);
    return done < bytes;
}

bool CSoundPlayer::play(bool loop) {
    if (!m_buffer) return true;
    // A player that is already playing counts as a success and is not restarted.
    if (m_state != 0) return false;
    m_state = loop ? 2 : 1;
    m_end_countdown = 0;
    m_sound->rewind();
    bool failed = false;
    // Static: the whole buffer; streaming: only the first half, the second is filled by `update`.
    const size_t area = m_static ? m_buffer->size() : m_half;
    if (fill(m_buffer->data(), area, failed)) m_end_countdown = 2;
    if (failed) {
        close();
        return true;
    }
    m_buffer->set_play_cursor(0);
    // A streaming buffer always loops as a ring; a static one loops only when the sound does.
    m_buffer->play(!m_static || loop);
    // The first half is full, so the second half is the next to refill.
    m_next_second = true;
    return false;
}

void CSoundPlayer::stop() {
    if (m_state == 0) return;
    m_state = 0;
    if (m_buffer) {
        m_buffer->stop();
        m_buffer->set_play_cursor(0);
    }
}

void CSoundPlayer::finish() {
    stop();
    // The callback may remove this very player: it runs last, from a copy.
    if (SoundFinishCallback callback = m_finish) callback();
}

void CSoundPlayer::update() {
    if (!m_buffer || m_state == 0) return;
    if (m_static) {
        if (!m_buffer->playing()) {
            // A static once-played sound that ended runs the callback through `finish`; a looping
            // one that stopped only stops.
            if (m_state == 1) finish();
            else stop();
        }
        return;
    }
    const size_t cursor = m_buffer->play_cursor();
    // Waits until the cursor has left the half due for refilling: the second half is refilled once
    // the cursor is back in the first, and the first once it is in the second.
    if (m_next_second ? cursor >= m_half : cursor < m_half) return;
    uint8_t* half = m_buffer->data() + (m_next_second ? m_half : 0);
    m_next_second = !m_next_second;
    if (m_end_countdown != 0) {
        // The data ran out earlier: this half is silence; the countdown ends the sound.
        std::memset(half, m_buffer->silence(), m_half);
        // Example: data ran out during `play` (countdown 2); the next refill writes silence (1),
        // the one after writes silence again and reaches 0, so the sound ends two half-periods
        // after the data did.
        if (--m_end_countdown == 0) finish();
        return;
    }
    bool failed = false;
    if (fill(half, m_half, failed)) m_end_countdown = 2;
    if (failed) {
        // A read error stops the player without running the finish callback.
        m_buffer->stop();
        m_state = 0;
    }
}

void CSoundPlayer::set_volume(int volume) {
    // The value kept is clamped to 0 ... 1000 before it is converted.
    m_volume = std::clamp(volume, 0, 1000);
    if (m_buffer) m_buffer->set_volume(volume_to_hundredths(m_volume));
}

void CSoundPlayer::set_pan(int pan) {
    m_pan = std::clamp(pan, -1000, 1000);
    if (m_buffer) m_buffer->set_pan(pan_to_hundredths(m_pan));
}

} // namespace corvane
