/*
 * open indexes an MJA file once, recording each whole frame's offset and sizes. It sizes the
 * colour and alpha buffers to the largest frame, so show_frame can read any frame into them before
 * handing them to the JPEG decoder, which writes the surface. advance turns the time since its
 * first call into a frame index at the file's frame rate. A failed open leaves the interval at 0,
 * so advance then does nothing.
 */
#include "gfx/mja.h"

#include <algorithm>
#include <cmath>

#include "base/byte_reader.h"
#include "platform/clock.h"

namespace corvane {

namespace {

bool read_u32(CFile& file, uint32_t& out) {
    uint8_t b[4];
    // Returns true only when four bytes were read and decoded. A short read at the end of the file
    // stops indexing.
    if (file.read(b, 4) != 4) return false;
    CByteReader r(b, 4);
    return r.u32(out);
}

} // namespace

bool CMja::open(std::shared_ptr<ISurface> surface, std::shared_ptr<CFile> file, bool loop) {
    m_surface = std::move(surface);
    m_file = std::move(file);
    m_loop = loop;
    m_start = 0;
    m_interval = 0;
    m_frames.clear();
    if (!m_surface || !m_file || m_file->seek(0, 0) != 0) return true;

    uint8_t head[4];
    uint32_t fps;
    if (m_file->read(head, 4) != 4 || head[0] != 'M' || head[1] != 'J' || head[2] != 'A') return true;
    m_flags = head[3];
    if (!read_u32(*m_file, fps) || fps == 0) return true;
    const bool with_alpha = (m_flags & 1) != 0;

    // Only whole frames are indexed: a frame whose bytes run past the end is dropped.
    // Frames are indexed by 32-bit offsets: only the first 4 GiB can hold any.
    const int64_t file_size = m_file->size();
    if (file_size < 0) return true;
    const uint32_t end = uint32_t(std::min<int64_t>(file_size, UINT32_MAX));
    // Frame data begins after the 3-byte magic, the flags byte and the 4-byte frame rate.
    uint32_t pos = 8;
    uint32_t largest_colour = 0, largest_alpha = 0;
    for (;;) {
        uint32_t colour_size, alpha_size = 0;
        // pos never exceeds end, so end - pos cannot wrap, and comparing sizes against it keeps
        // pos from overflowing. Example: a 120-byte file whose first frame is 100 bytes gives
        // offset 12 and pos 112, and the next pass still finds 8 bytes left.
        if (end - pos < 4 || !read_u32(*m_file, colour_size)) break;
        pos += 4;
        const uint32_t offset = pos;
        if (colour_size > end - pos) break;
        pos += colour_size;
        if (with_alpha) {
            if (m_file->seek(pos, 0) != 0 || end - pos < 4 || !read_u32(*m_file, alpha_size)) break;
            pos += 4;
            if (alpha_size > end - pos) break;
            pos += alpha_size;
        }
        // Only the size fields were read, so this seek puts the file at the next frame's size
        // field.
        if (m_file->seek(pos, 0) != 0) break;
        m_frames.push_back({offset, colour_size, alpha_size});
        largest_colour = std::max(largest_colour, colour_size);
        largest_alpha = std::max(largest_alpha, alpha_size);
    }
    if (m_frames.empty()) return true;
    m_colour.assign(largest_colour, 0);
    m_alpha.assign(largest_alpha, 0);
    if (show_frame(0)) {
        m_frames.clear();
        return true;
    }
    // Example: 25 fps gives 40 ms per frame. The interval is set only after frame 0 decodes.
    m_interval = 1000.0 / double(fps);
    return false;
}

bool CMja::show_frame(size_t index) {
    if (index >= m_frames.size()) return true;
    const CFrame& f = m_frames[index];
    if (m_file->seek(f.offset, 0) != 0 || m_file->read(m_colour.data(), f.colour_size) != f.colour_size)
        return true;
    // With alpha, the alpha JPEG sits after the colour data and its own 4-byte size field, hence
    // the seek to offset + colour_size + 4.
    if (m_flags & 1) {
        // An empty alpha image is not "no alpha image".
        if (f.alpha_size == 0 || m_file->seek(int64_t(f.offset) + f.colour_size + 4, 0) != 0 ||
            m_file->read(m_alpha.data(), f.alpha_size) != f.alpha_size)
            return true;
        return m_jpg.decode_memory(m_surface, m_colour.data(), f.colour_size, m_alpha.data(), f.alpha_size);
    }
    return m_jpg.decode_memory(m_surface, m_colour.data(), f.colour_size);
}

void CMja::advance() {
    if (m_interval == 0 || m_frames.empty()) return;
    const uint32_t now = timer_now();
    // Frame 0 is already on the surface from open, so the first call only records the start time.
    if (m_start == 0) {
        m_start = now;
        return;
    }
    // Unsigned subtraction keeps elapsed correct across a timer wrap-around.
    const uint32_t elapsed = now - m_start;
    size_t i = size_t(std::floor(double(elapsed) / m_interval));
    const size_t last = m_frames.size() - 1;
    // Example: 10 frames at 40 ms with 430 ms elapsed give index 10, which is clamped to 9.
    // Reaching the last frame, not only passing it, restarts a looping clock or stops a plain one.
    if (i >= last) {
        if (m_loop)
            m_start = now;
        else
            m_interval = 0;
        i = last;
    }
    (void)show_frame(i);  // a frame that does not decode leaves the last one shown
}

} // namespace corvane
