// The SDL2 audio device. The device thread only copies frames out of a single-producer,
// single-consumer ring that the main thread fills, and plays silence when it is empty;
// it never touches engine state and never waits for the main thread.
#include <SDL.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/audio_output.h"

namespace corvane {

namespace {

class CSdlAudioOutput final : public IAudioOutput {
public:
    // About 0.37 s of ring; the main thread keeps at least kTarget frames queued.
    static constexpr size_t kCapacity = 16384;
    static constexpr size_t kTarget = 4096;

    CSdlAudioOutput() : m_ring(kCapacity * 2) {}
    ~CSdlAudioOutput() override {
        if (m_device != 0) SDL_CloseAudioDevice(m_device);
        if (m_initialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool open() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        m_initialised = true;
        SDL_AudioSpec want{}, have{};
        want.freq = 44100;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &CSdlAudioOutput::callback;
        want.userdata = this;
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_device == 0) return false;
        SDL_PauseAudioDevice(m_device, 0);
        return true;
    }

    size_t frames_due(uint32_t now) override {
        size_t due = m_clock.due(now);
        const size_t queued = m_write.load(std::memory_order_relaxed) - m_read.load(std::memory_order_acquire);
        // Keep the device fed after a slow start or an underrun; time alone would leave
        // it at the edge of running dry.
        if (queued + due < kTarget) due = kTarget - queued;
        return due;
    }

    void write(const int16_t* frames, size_t count) override {
        size_t w = m_write.load(std::memory_order_relaxed);
        const size_t r = m_read.load(std::memory_order_acquire);
        // What does not fit is dropped: the game's time goes on regardless of the device.
        const size_t room = kCapacity - (w - r);
        if (count > room) count = room;
        for (size_t i = 0; i < count; ++i, ++w) {
            const size_t at = (w % kCapacity) * 2;
            m_ring[at] = frames[i * 2];
            m_ring[at + 1] = frames[i * 2 + 1];
        }
        m_write.store(w, std::memory_order_release);
    }

private:
    static void callback(void* user, Uint8* stream, int len) {
        auto* self = static_cast<CSdlAudioOutput*>(user);
        auto* out = reinterpret_cast<int16_t*>(stream);
        const size_t want = static_cast<size_t>(len) / 4;
        size_t r = self->m_read.load(std::memory_order_relaxed);
        const size_t w = self->m_write.load(std::memory_order_acquire);
        size_t i = 0;
        for (; i < want && r != w; ++i, ++r) {
            const size_t at = (r % kCapacity) * 2;
            out[i * 2] = self->m_ring[at];
            out[i * 2 + 1] = self->m_ring[at + 1];
        }
        if (i < want) std::memset(out + i * 2, 0, (want - i) * 4);
        self->m_read.store(r, std::memory_order_release);
    }

    std::vector<int16_t> m_ring;
    std::atomic<size_t> m_write{0};
    std::atomic<size_t> m_read{0};
    SDL_AudioDeviceID m_device = 0;
    bool m_initialised = false;
    CFrameClock m_clock;
};

} // namespace

std::unique_ptr<IAudioOutput> make_sdl_audio_output() {
    auto output = std::make_unique<CSdlAudioOutput>();
    if (!output->open()) return nullptr;
    return output;
}

} // namespace corvane
