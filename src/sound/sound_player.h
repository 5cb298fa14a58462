#pragma once
// Players feed one decoder into a mixer buffer: the whole sound at once (static), or two
// halves of a ring that the frame update refills (streaming). A once-played stream stops
// two half-buffer periods after its data ran out, so that what is buffered is heard.
#include <functional>
#include <memory>

#include "sound/mixer.h"
#include "sound/sound.h"

namespace corvane {

using SoundFinishCallback = std::function<void()>;

// Hundredths of a decibel for a volume in thousandths (0 ... 1000) and for a pan
// (-1000 left ... 1000 right).
int32_t volume_to_hundredths(int32_t volume);
int32_t pan_to_hundredths(int32_t pan);

class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    // True on failure; one second of buffer.
    virtual bool open(std::unique_ptr<ISound> sound, bool is_static) = 0;
    virtual void close() = 0;
    virtual void update() = 0;
    // True on failure.
    virtual bool play(bool loop) = 0;
    virtual void stop() = 0;
    // 0 stopped, 1 playing once, 2 playing in a loop.
    virtual int get_state() const = 0;
    virtual int get_volume() const = 0;
    virtual int get_pan() const = 0;
    virtual const SoundFinishCallback& get_finish_callback() const = 0;
    virtual void set_volume(int volume) = 0;
    virtual void set_pan(int pan) = 0;
    virtual void set_finish_callback(SoundFinishCallback callback) = 0;
    virtual void clear_finish_callback() = 0;
    virtual bool open_with_buffer(std::unique_ptr<ISound> sound, bool is_static, int milliseconds) = 0;
};

class CSoundPlayer : public ISoundPlayer {
public:
    explicit CSoundPlayer(std::shared_ptr<CMixer> mixer) : m_mixer(std::move(mixer)) {}
    ~CSoundPlayer() override { close(); }

    bool open(std::unique_ptr<ISound> sound, bool is_static) override {
        return open_with_buffer(std::move(sound), is_static, 1000);
    }
    void close() override;
    void update() override;
    bool play(bool loop) override;
    void stop() override;
    int get_state() const override { return m_state; }
    int get_volume() const override { return m_volume; }
    int get_pan() const override { return m_pan; }
    const SoundFinishCallback& get_finish_callback() const override { return m_finish; }
    void set_volume(int volume) override;
    void set_pan(int pan) override;
    void set_finish_callback(SoundFinishCallback callback) override { m_finish = std::move(callback); }
    void clear_finish_callback() override { m_finish = nullptr; }
    bool open_with_buffer(std::unique_ptr<ISound> sound, bool is_static, int milliseconds) override;

    // The mixer's buffer (tests look at it); null when closed.
    const CSoundBuffer* buffer() const { return m_buffer.get(); }

private:
    // Fills `bytes` bytes from the decoder; a looping sound rewinds at the end. True when
    // the data ran out (the rest is silence): the end of a once-played sound, or a sound
    // that gives nothing even right after a rewind, which would otherwise loop forever.
    bool fill(uint8_t* dst, size_t bytes, bool& failed);
    void finish();

    std::shared_ptr<CMixer> m_mixer;
    std::shared_ptr<CSoundBuffer> m_buffer;
    std::unique_ptr<ISound> m_sound;
    size_t m_half = 0;
    bool m_static = false;
    int m_state = 0;
    int m_volume = 1000;
    int m_pan = 0;
    bool m_next_second = false; // the half to refill next is the second one
    int m_end_countdown = 0;
    SoundFinishCallback m_finish;
};

class CSoundPlayerFactory {
public:
    explicit CSoundPlayerFactory(std::shared_ptr<CMixer> mixer) : m_mixer(std::move(mixer)) {}
    std::unique_ptr<ISoundPlayer> create() const { return std::make_unique<CSoundPlayer>(m_mixer); }
    const std::shared_ptr<CMixer>& mixer() const { return m_mixer; }

private:
    std::shared_ptr<CMixer> m_mixer;
};

} // namespace corvane
