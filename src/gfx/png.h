#pragma once
// PNG through libpng: decoding into surfaces (grey stays 8-bit, everything else becomes
// B, G, R, X or B, G, R, A) and encoding surfaces or frame buffers (screenshots).
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gfx/image_loader.h"

namespace corvane {

class CPng : public IImageLoader {
public:
    using TextMap = std::map<std::string, std::string>;

    void get_extensions(std::vector<std::string>& out) const override;
    // With an empty surface only the header and text chunks are read (metadata only).
    [[nodiscard]] bool load(const std::shared_ptr<ISurface>& surface, const std::shared_ptr<CFile>& file) override;
    // A complete PNG file of the surface into `out` (replaced): bit depth 8, colour type
    // from the format (0 grey, 1 RGB, 2 RGBA), no row filtering, zlib `level` (-1 = the
    // default), each text entry as an uncompressed text chunk before the image data.
    [[nodiscard]] bool save(ISurface& surface, std::vector<uint8_t>& out, int level, const TextMap& text);
    [[nodiscard]] bool save(ISurface& surface, std::vector<uint8_t>& out, int level) {
        return save(surface, out, level, TextMap());
    }

    // The text chunks of the last load.
    const TextMap& text() const { return m_text; }

private:
    [[nodiscard]] bool decode(ISurface* surface, CFile& file);

    TextMap m_text;
};

// Encodes rows given by `row` (each width x bytes-per-pixel of `format`, channel order B,
// G, R(, X or A)) as described for CPng::save. True on failure.
[[nodiscard]]
bool encode_png(int width, int height, PixelFormat format, const std::function<const uint8_t*(int)>& row,
                int level, const CPng::TextMap& text, std::vector<uint8_t>& out);

// Writes bytes to a disk path through a temporary file renamed over the target, so that a
// reader never sees a half-written file. True on failure (the target is left as it was).
[[nodiscard]] bool write_file_atomically(const std::string& disk_path, const std::vector<uint8_t>& bytes);

// A screenshot: 32-bit B, G, R, X/A pixels written as an 8-bit RGB PNG (alpha dropped),
// or RGBA when `keep_alpha`. True on failure.
[[nodiscard]]
bool write_png_file(const std::string& disk_path, const uint8_t* bgra, int width, int height,
                    int stride, bool keep_alpha = false, int level = -1);
// The surface as a PNG file of its own format. True on failure.
[[nodiscard]] bool write_png_file(const std::string& disk_path, ISurface& surface, int level = -1);

} // namespace corvane
