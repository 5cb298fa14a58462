#pragma once
// Photoshop files: only the merged image (8-bit RGB, 3 or 4 channels, raw or PackBits).
#include <cstddef>
#include <cstdint>

#include "gfx/image_loader.h"

namespace corvane {

class CPsdLoader : public IImageLoader {
public:
    void get_extensions(std::vector<std::string>& out) const override;
    [[nodiscard]] bool load(const std::shared_ptr<ISurface>& surface, const std::shared_ptr<CFile>& file) override;
    // Decodes a whole file held in memory. True on failure.
    [[nodiscard]] bool decode(ISurface& surface, const uint8_t* data, size_t size);

    // The merged image is stored matted against white; undo that (on by default).
    void set_unmatte(bool on) { m_unmatte = on; }

private:
    bool m_unmatte = true;
};

} // namespace corvane
