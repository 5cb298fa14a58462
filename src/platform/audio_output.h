#pragma once
// Where mixed sound goes: 44100 Hz, 16-bit stereo frames (left, right). The main thread
// mixes once a frame as many frames as the output asks for and writes them; a real
// device plays them from its own thread out of a lock-free ring, and plays silence when
// the ring runs dry, so a stalled device never holds up a frame.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace corvane {

class IAudioOutput {
public:
    virtual ~IAudioOutput() = default;
    // Frames to mix now, at frame time `now` (ms).
    virtual size_t frames_due(uint32_t now) = 0;
    // Takes `count` interleaved stereo frames.
    virtual void write(const int16_t* frames, size_t count) = 0;
};

// Counts frames by time and drops them: the engine runs silent, but sounds still end on
// time. `fixed_step_ms` > 0: exactly that many milliseconds of frames each call.
// `notice`, when not empty, goes to standard error once, with the first frame that is
// not silence (a game that plays nothing is not told about sound).
std::unique_ptr<IAudioOutput> make_silent_audio_output(int fixed_step_ms, std::string notice = {});

// Writes everything to a WAV file through a temporary file renamed over `path` when the
// output is destroyed. Null when the temporary file cannot be made.
std::unique_ptr<IAudioOutput> make_wav_audio_output(const std::string& path, int fixed_step_ms);

// The default SDL2 audio device; null when none opens.
std::unique_ptr<IAudioOutput> make_sdl_audio_output();

// Frames for elapsed milliseconds with the remainder carried, so that no frame is lost.
class CFrameClock {
public:
    explicit CFrameClock(int fixed_step_ms = 0) : m_fixed(fixed_step_ms) {}
    size_t due(uint32_t now);

private:
    int m_fixed;
    bool m_started = false;
    uint32_t m_last = 0;
    uint64_t m_carry = 0; // frames x 1000 not yet given
};

} // namespace corvane
