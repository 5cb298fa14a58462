#pragma once
// The MJA motion format: "MJA", a flags byte (bit 0: every frame has an alpha image), the
// frame rate (32-bit little-endian, at least 1), then frames until the end of the file:
// colour size, a baseline JPEG; with alpha, alpha size and a greyscale JPEG. CMja plays
// one into a surface on the timer clock, decoding only the frame it shows.
#include <cstdint>
#include <memory>
#include <vector>

#include "fs/file.h"
#include "gfx/jpeg.h"

namespace corvane {

class CMja {
public:
    struct CFrame {
        uint32_t offset;       // of the colour JPEG
        uint32_t colour_size;
        uint32_t alpha_size;   // 0 without alpha
    };

    virtual ~CMja() = default;
    // Indexes the file and shows frame 0. Fails on a bad header, a frame rate of 0, a file
    // without one whole frame, or a first frame that does not decode. True on failure.
    [[nodiscard]] virtual bool open(std::shared_ptr<ISurface> surface, std::shared_ptr<CFile> file, bool loop);
    // Shows the frame due now. The first call starts the clock; past the last frame a
    // looping sequence starts again and a plain one stops on its last frame.
    virtual void advance();
    virtual bool is_playing() const { return m_interval != 0; }

    const std::vector<CFrame>& frames() const { return m_frames; }

private:
    [[nodiscard]] bool show_frame(size_t index);

    CJpg m_jpg;
    std::shared_ptr<ISurface> m_surface;
    std::shared_ptr<CFile> m_file;
    uint8_t m_flags = 0;
    std::vector<CFrame> m_frames;
    bool m_loop = false;
    uint32_t m_start = 0;     // 0 = not started
    double m_interval = 0;    // ms per frame; 0 = stopped
    std::vector<uint8_t> m_colour;
    std::vector<uint8_t> m_alpha;
};

} // namespace corvane
