#pragma once
// A surface of the GPU renderer: its pixels in memory (a CSurface) and a texture. The
// texture is uploaded again only when the memory copy changed (its serial moved); a
// surface drawn into on the GPU is read back into memory only when someone addresses its
// rows. Either side is the newer one, never both.
#include <epoxy/gl.h>

#include <cstdint>
#include <memory>

#include "gfx/surface.h"

namespace corvane {

// What the renderer's surfaces share with it: whether its context still lives (a surface
// may outlive its renderer) and the counters of the frame.
struct CGlShared {
    bool alive = true;
    uint64_t upload_bytes = 0;
    uint64_t readback_bytes = 0;
    uint64_t draw_calls = 0;
};

// Uploads the pixels of any surface into texture `texture` (made or re-made at the
// surface's size and format when `reallocate`). Rows are read through get_row.
void upload_texture(GLuint texture, ISurface& surface, bool reallocate, CGlShared& counters);
// Uploads rows first .. end - 1 only, into a texture already of the surface's size.
// What upload_texture does when the surface changed since `serial` in ranged updates only
// (a glyph added to an atlas): those rows, else everything.
void refresh_texture(GLuint texture, ISurface& surface, bool sized, uint32_t serial, CGlShared& counters);
void upload_texture_rows(GLuint texture, ISurface& surface, bool reallocate, int first, int end,
                         CGlShared& counters);

class CGlSurface : public CSurface {
public:
    explicit CGlSurface(std::shared_ptr<CGlShared> shared) : m_shared(std::move(shared)) {}
    ~CGlSurface() override;

    [[nodiscard]] bool create(int width, int height, PixelFormat format, uint32_t flags) override;
    // Rows are read back when first addressed, not on lock: a locked surface is often
    // only filled.
    void lock() override {}
    uint8_t* get_row(int y) override {
        sync_to_memory();
        return CSurface::get_row(y);
    }
    uint32_t get_pixel(int x, int y) override {
        sync_to_memory();
        return CSurface::get_pixel(x, y);
    }
    // Both replace every pixel, so what the GPU drew is not read back first. A surface
    // drawn into on the GPU is filled there, without an upload.
    void fill(uint32_t value) override;
    void clear() override {
        m_gpu_newer = false;
        CSurface::clear();
    }
    using ISurface::get_row;

    // The texture, uploaded first when the memory copy is newer. 0 without pixels.
    GLuint texture();
    // The framebuffer drawing into the texture (4-byte formats only); 0 on failure.
    GLuint framebuffer();
    // After drawing into the framebuffer: the GPU holds the picture now.
    void drawn_on_gpu();
    // After the framebuffer was cleared to 0: memory can say the same without a read.
    void cleared_on_gpu();
    // Reads the picture back when the GPU holds a newer one.
    void sync_to_memory();
    bool gpu_newer() const { return m_gpu_newer; }

private:
    void release();

    std::shared_ptr<CGlShared> m_shared;
    GLuint m_texture = 0;
    GLuint m_framebuffer = 0;
    bool m_texture_sized = false;   // the texture has this surface's size and format
    uint32_t m_uploaded_serial = 0; // the serial the texture shows
    bool m_gpu_newer = false;
};

} // namespace corvane
