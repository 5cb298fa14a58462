#pragma once
// Decoders: PCM from a sound file, with the intro-and-loop convention. A file whose stem
// ends in "_a" continues into the file of the same name ending in "_b"; once there,
// rewinding goes to the start of the "_b" file, so a loop repeats only that part.
#include <cstdint>
#include <memory>
#include <string>

namespace corvane {

class CFile;

class ISound {
public:
    virtual ~ISound() = default;
    // Takes an open file; true on failure.
    virtual bool open(std::shared_ptr<CFile> file) = 0;
    // Up to `count` bytes of PCM; 0 at the end, -1 when not open.
    virtual int read(void* buffer, int count) = 0;
    // Back to the first sample of the file currently open.
    virtual void rewind() = 0;
    virtual int get_rate() const = 0;
    virtual int get_bits() const = 0;
    virtual int get_channels() const = 0;
    // PCM bytes of the open file.
    virtual int get_length() const = 0;
    // PCM bytes of the "_b" file that follows an "_a" file; 0 when there is none.
    virtual int get_continuation_length() = 0;
};

// One decoded file without the continuation: what CWave and CVorbis differ in.
class IPcmStream {
public:
    virtual ~IPcmStream() = default;
    virtual bool open(CFile& file) = 0;
    // 0 at the end of the file.
    virtual int read(void* buffer, int count) = 0;
    virtual void rewind() = 0;
    virtual int rate() const = 0;
    virtual int bits() const = 0;
    virtual int channels() const = 0;
    virtual int length() const = 0;
};

// The name of the "_b" partner of an "_a" file (same folder and extension); empty when
// the stem does not end in "_a".
std::string continuation_name(const std::string& name);

// The continuation logic shared by the decoders, over a stream the subclass makes.
class CChainedSound : public ISound {
public:
    bool open(std::shared_ptr<CFile> file) override;
    int read(void* buffer, int count) override;
    void rewind() override;
    int get_rate() const override { return m_stream ? m_stream->rate() : 0; }
    int get_bits() const override { return m_stream ? m_stream->bits() : 0; }
    int get_channels() const override { return m_stream ? m_stream->channels() : 0; }
    int get_length() const override { return m_stream ? m_stream->length() : 0; }
    int get_continuation_length() override;

protected:
    virtual std::unique_ptr<IPcmStream> make_stream() const = 0;

private:
    // The "_b" partner opened and decoded, or null when absent or of another format
    // (rate, bits or channels): a partner that would not join is no partner.
    std::unique_ptr<IPcmStream> open_continuation(std::shared_ptr<CFile>& file) const;

    std::shared_ptr<CFile> m_file;
    std::unique_ptr<IPcmStream> m_stream;
    int m_continuation_length = -1;
    bool m_continuation_tried = false; // the "_a" file ended and its partner was looked for
};

// RIFF/WAVE, PCM 8 or 16 bits, mono or stereo.
class CWave : public CChainedSound {
protected:
    std::unique_ptr<IPcmStream> make_stream() const override;
};

// Ogg Vorbis, always 16-bit little-endian signed samples.
class CVorbis : public CChainedSound {
protected:
    std::unique_ptr<IPcmStream> make_stream() const override;
};

} // namespace corvane
