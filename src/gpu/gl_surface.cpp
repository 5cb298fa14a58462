/*
 * Keeps a surface's pixels in memory and its GL texture in step. upload_texture_rows is the path
 * pixels take to the GPU; upload_texture and refresh_texture only choose its row range and whether
 * storage is remade. CGlSurface tracks two things: the serial the texture shows, and whether the
 * GPU drew something newer. texture() uploads only when memory moved ahead; drawn_on_gpu marks the
 * GPU side newer; sync_to_memory reads it back lazily when rows are addressed. GL calls are
 * skipped once the shared context is marked dead.
 */
#include "gpu/gl_surface.h"

#include <algorithm>
#include <vector>

namespace corvane {

namespace {

// Grey surfaces become one-channel R8. Every other format is stored as RGBA8, with bytes in memory
// order.
void internal_format(PixelFormat format, GLint& internal, GLenum& layout) {
    // Bytes go up in memory order (B, G, R, A): the shaders know the channel order, so
    // nothing is swizzled on the way. 8-bit surfaces are one channel.
    if (format == PixelFormat::Grey) {
        internal = GL_R8;
        layout = GL_RED;
    } else {
        internal = GL_RGBA8;
        layout = GL_RGBA;
    }
}

} // namespace

void upload_texture(GLuint texture, ISurface& surface, bool reallocate, CGlShared& counters) {
    upload_texture_rows(texture, surface, reallocate, 0, surface.get_height(), counters);
}

// A ranged upload happens only when the texture already has the surface's size and the surface can
// name the rows changed since `serial`. Otherwise everything is uploaded, and storage is remade
// when the texture is not yet sized.
void refresh_texture(GLuint texture, ISurface& surface, bool sized, uint32_t serial, CGlShared& counters) {
    int first = 0, end = 0;
    if (sized && surface.rows_changed_since(serial, first, end))
        upload_texture_rows(texture, surface, false, first, end, counters);
    else
        upload_texture(texture, surface, !sized, counters);
}

void upload_texture_rows(GLuint texture, ISurface& surface, bool reallocate, int first, int end,
                         CGlShared& counters) {
    const int w = surface.get_width(), h = surface.get_height();
    // An empty surface allocates nothing and leaves the counters unchanged.
    if (w <= 0 || h <= 0) return;
    // Clamping makes a reversed or out-of-range span empty or partial. Example: with h 100, the
    // span -5..120 becomes 0..100, and 60..40 becomes 60..60.
    first = std::clamp(first, 0, h);
    end = std::clamp(end, first, h);
    GLint internal;
    GLenum layout;
    internal_format(surface.get_format(), internal, layout);
    glBindTexture(GL_TEXTURE_2D, texture);
    // GL's default unpack alignment is 4, but a Grey row of odd width is not a multiple of 4
    // bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (reallocate) {
        // Null data only allocates storage; the rows follow below. texelFetch ignores the filter
        // and wrap settings; they apply only to texture() sampling.
        glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, layout, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    CSurfaceLock lock(surface);
    const size_t row_bytes = size_t(w) * size_t(bytes_per_pixel(surface.get_format()));
    const uint8_t* top = surface.get_row(0);
    const uint8_t* second = h > 1 ? surface.get_row(1) : nullptr;
    // This return comes after reallocation, so an empty range still remakes the storage.
    if (end <= first) return;
    // When row 1 starts exactly row_bytes after row 0, the span is one contiguous block starting
    // at row `first`.
    if (top && (h == 1 || (second && size_t(second - top) == row_bytes))) {
        // Packed rows (every surface of ours): one call.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, w, end - first, layout, GL_UNSIGNED_BYTE,
                        top + row_bytes * size_t(first));
    } else {
        // Rows without memory are skipped, leaving the texture's old content there.
        for (int y = first; y < end; ++y) {
            const uint8_t* row = surface.get_row(y);
            if (row) glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, w, 1, layout, GL_UNSIGNED_BYTE, row);
        }
    }
    // Counts the whole span, including rows skipped above.
    counters.upload_bytes += row_bytes * size_t(end - first);
}

CGlSurface::~CGlSurface() { release(); }

// Names are deleted only while the context lives. Resetting the flags makes the next texture()
// start from a fresh name and a full upload.
void CGlSurface::release() {
    // Without its context the names mean nothing; the context took them along.
    if (m_shared->alive) {
        if (m_framebuffer) glDeleteFramebuffers(1, &m_framebuffer);
        if (m_texture) glDeleteTextures(1, &m_texture);
    }
    m_framebuffer = m_texture = 0;
    m_texture_sized = false;
    m_gpu_newer = false;
}

// A new size or format means the texture must be remade. The name itself is kept and reused.
bool CGlSurface::create(int width, int height, PixelFormat format, uint32_t flags) {
    m_gpu_newer = false;
    m_texture_sized = false;
    return CSurface::create(width, height, format, flags);
}

// While m_gpu_newer is set, the texture already holds the newer picture, and uploading memory
// would overwrite it.
GLuint CGlSurface::texture() {
    if (!m_shared->alive || get_width() <= 0) return 0;
    if (!m_texture) glGenTextures(1, &m_texture);
    if (!m_gpu_newer && (!m_texture_sized || m_uploaded_serial != get_serial())) {
        refresh_texture(m_texture, *this, m_texture_sized, m_uploaded_serial, *m_shared);
        m_texture_sized = true;
        m_uploaded_serial = get_serial();
    }
    return m_texture;
}

GLuint CGlSurface::framebuffer() {
    // Grey textures get no framebuffer.
    if (get_format() == PixelFormat::Grey) return 0;
    const GLuint tex = texture();
    if (!tex) return 0;
    // On success the new framebuffer stays bound. An incomplete one is deleted, and the next call
    // tries again.
    if (!m_framebuffer) {
        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &m_framebuffer);
            m_framebuffer = 0;
        }
    }
    return m_framebuffer;
}

void CGlSurface::fill(uint32_t value) {
    // The flag is cleared before the memory fill, so a GPU picture that is about to be replaced is
    // never read back.
    if (!m_framebuffer || !m_shared->alive || get_format() == PixelFormat::Grey) {
        m_gpu_newer = false;
        CSurface::fill(value);
        return;
    }
    // Channels in memory order, as the texture holds them; format 1 is opaque whatever
    // the caller passed.
    if (get_format() == PixelFormat::Opaque) value |= 0xFF000000u;
    auto channel = [value](int shift) { return float((value >> shift) & 0xFF) / 255.0f; };
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glClearColor(channel(0), channel(8), channel(16), channel(24));
    glClear(GL_COLOR_BUFFER_BIT);
    drawn_on_gpu();
}

// touch() moves the serial first, and the texture is then recorded as showing that serial. Without
// that step, texture() would upload stale memory over the GPU picture.
void CGlSurface::drawn_on_gpu() {
    // Holders of pictures made from this one must see that it changed.
    touch();
    m_uploaded_serial = get_serial();
    m_gpu_newer = true;
}

// Memory is cleared as well, so both sides agree without a read or an upload.
void CGlSurface::cleared_on_gpu() {
    CSurface::clear();
    m_uploaded_serial = get_serial();
    m_gpu_newer = false;
}

void CGlSurface::sync_to_memory() {
    if (!m_gpu_newer) return;
    // The flag is cleared before the checks, so a dead context or a missing framebuffer does not
    // retry on every row access.
    m_gpu_newer = false;
    if (!m_shared->alive || !m_framebuffer) return;
    // The qualified call skips this class's get_row override. One glReadPixels fills every row
    // from row 0's address; no flip is needed because framebuffer row y is surface row y.
    uint8_t* row = CSurface::get_row(0);
    if (!row) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, get_width(), get_height(), GL_RGBA, GL_UNSIGNED_BYTE, row);
    m_shared->readback_bytes += get_byte_size();
}

} // namespace corvane
