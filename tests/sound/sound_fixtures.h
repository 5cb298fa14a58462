#pragma once
// Sound fixtures made by the tests themselves: WAVE files with chosen chunks, PCM ramps
// and Ogg Vorbis files encoded with libvorbisenc.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace corvane::test {

inline void put_le(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::string chunk(const std::string& id, const std::string& body) {
    std::string s = id;
    put_le(s, static_cast<uint32_t>(body.size()), 4);
    return s + body;
}

inline std::string fmt_body(int channels, int rate, int bits, int tag = 1, int avg = -1, int align = -1) {
    std::string b;
    put_le(b, static_cast<uint32_t>(tag), 2);
    put_le(b, static_cast<uint32_t>(channels), 2);
    put_le(b, static_cast<uint32_t>(rate), 4);
    put_le(b, static_cast<uint32_t>(avg >= 0 ? avg : channels * rate * bits / 8), 4);
    put_le(b, static_cast<uint32_t>(align >= 0 ? align : channels * bits / 8), 2);
    put_le(b, static_cast<uint32_t>(bits), 2);
    return b;
}

// "RIFF" size "WAVE" followed by the chunks as given.
inline std::string riff(const std::string& chunks) {
    std::string s = "RIFF";
    put_le(s, static_cast<uint32_t>(4 + chunks.size()), 4);
    return s + "WAVE" + chunks;
}

inline std::string wave_file(int channels, int rate, int bits, const std::string& pcm) {
    return riff(chunk("fmt ", fmt_body(channels, rate, bits)) + chunk("data", pcm));
}

// 16-bit samples as little-endian bytes.
inline std::string pcm16(const std::vector<int16_t>& samples) {
    std::string s;
    for (int16_t v : samples) put_le(s, static_cast<uint16_t>(v), 2);
    return s;
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// An Ogg Vorbis file of `frames` frames of a sine at `hz`; quality 0.4.
std::string vorbis_file(int channels, int rate, int frames, double hz);

} // namespace corvane::test
