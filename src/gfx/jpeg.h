#pragma once
// JPEG through libjpeg-turbo, with an optional second greyscale JPEG holding the alpha
// plane (used by motion files).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/image_loader.h"

namespace corvane {

class CJpg : public IImageLoader {
public:
    void get_extensions(std::vector<std::string>& out) const override;
    [[nodiscard]] bool load(const std::shared_ptr<ISurface>& surface, const std::shared_ptr<CFile>& file) override;
    // Decodes a JPEG held in memory. A colour image becomes format 1, or format 2 when an
    // alpha image is given (which must be greyscale and of the same size); a greyscale
    // image without alpha becomes format 0. True on failure.
    [[nodiscard]]
    bool decode_memory(const std::shared_ptr<ISurface>& surface, const uint8_t* data, size_t size,
                       const uint8_t* alpha_data = nullptr, size_t alpha_size = 0);

private:
    std::vector<uint8_t> m_alpha;  // decoded alpha planes; grows, never shrinks
};

} // namespace corvane
