/*
 * Backs the plain in-memory surface and the serials every surface carries. create and wrap first
 * drop the old pixels and size, so a failed call leaves an empty 0 x 0 surface. Each writer then
 * calls touch through update, fill or clear, moving the surface to a new serial. update_rows also
 * records which rows changed, so that rows_changed_since can let a holder of a copy take only
 * those rows.
 */
#include "gfx/surface.h"

#include <algorithm>

#include <atomic>
#include <cstring>

namespace corvane {

uint32_t ISurface::next_surface_serial() {
    static std::atomic<uint32_t> counter{0};
    // The + 1 makes the first serial 1, never 0.
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// A run stays unbroken only while the last serial change came from update_rows. Example:
// update_rows(10, 5) then update_rows(2, 3) leaves rows 2 .. 15. A fill in between starts a new
// run with rows 2 .. 5, based on the serial the fill gave.
void ISurface::update_rows(int first, int count) {
    const uint32_t before = m_serial;
    const bool unbroken = m_rows_serial == before;
    update();
    // A negative count changes no rows: the range is empty.
    const int end = first + std::max(count, 0);
    if (unbroken) {
        m_rows_first = std::min(m_rows_first, first);
        m_rows_end = std::max(m_rows_end, end);
    } else {
        m_rows_base = before;
        m_rows_first = first;
        m_rows_end = end;
    }
    m_rows_serial = m_serial;
}

bool CSurface::create(int width, int height, PixelFormat format, uint32_t flags) {
    m_pixels.reset();
    m_width = 0;
    m_height = 0;
    // The serial moves even when creation then fails.
    touch();
    if (!valid_format(format) || width < 1 || height < 1 || width > kMaxSurfaceSide ||
        height > kMaxSurfaceSide)
        return true;
    // Sides are at most 2^14, so the product is at most 2^30 and cannot overflow.
    const size_t bytes = size_t(width) * size_t(height) * size_t(bytes_per_pixel(format));
    // calloc: zero-filled, and large buffers come straight from zeroed pages.
    auto* p = static_cast<uint8_t*>(std::calloc(bytes, 1));
    // On this path m_format and m_flags keep their earlier values.
    if (!p) return true;
    m_pixels = std::unique_ptr<uint8_t, CFree>(p, CFree{true});
    m_width = width;
    m_height = height;
    m_format = format;
    m_flags = flags;
    return false;
}

bool CSurface::wrap(uint8_t* pixels, int width, int height, PixelFormat format) {
    m_pixels.reset();
    m_width = 0;
    m_height = 0;
    touch();
    if (!pixels || !valid_format(format) || width < 1 || height < 1 || width > kMaxSurfaceSide ||
        height > kMaxSurfaceSide)
        return true;
    // owned = false, so the reset in a later create or wrap never frees the caller's memory.
    m_pixels = std::unique_ptr<uint8_t, CFree>(pixels, CFree{false});
    m_width = width;
    m_height = height;
    m_format = format;
    m_flags = 0;
    return false;
}

uint8_t* CSurface::get_row(int y) {
    if (!m_pixels || y < 0 || y >= m_height) return nullptr;
    return m_pixels.get() + size_t(y) * size_t(get_pitch());
}

uint32_t CSurface::get_pixel(int x, int y) {
    const uint8_t* row = get_row(y);
    if (!row || x < 0 || x >= m_width) return 0xFFFFFFFFu;
    if (m_format == PixelFormat::Grey) return row[x];
    const uint8_t* p = row + size_t(x) * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void CSurface::fill(uint32_t value) {
    touch();
    if (!m_pixels) return;
    const size_t bytes = get_byte_size();
    if (m_format == PixelFormat::Grey) {
        std::memset(m_pixels.get(), int(value & 0xFF), bytes);
        return;
    }
    // A format-1 pixel is opaque whatever the caller passed (a 6-digit colour has no
    // alpha byte).
    if (m_format == PixelFormat::Opaque) value |= 0xFF000000u;
    const uint8_t px[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                           uint8_t(value >> 24)};
    uint8_t* row0 = m_pixels.get();
    const size_t pitch = size_t(get_pitch());
    // Row 0 is built pixel by pixel; every other row is one copy of it.
    for (size_t x = 0; x < pitch; x += 4) std::memcpy(row0 + x, px, 4);
    for (int y = 1; y < m_height; ++y) std::memcpy(row0 + size_t(y) * pitch, row0, pitch);
}

void CSurface::clear() {
    touch();
    if (m_pixels) std::memset(m_pixels.get(), 0, get_byte_size());
}

std::shared_ptr<CSurface> make_surface(int width, int height, PixelFormat format, uint32_t flags) {
    auto s = std::make_shared<CSurface>();
    // create returns true on failure.
    if (s->create(width, height, format, flags)) return nullptr;
    return s;
}

} // namespace corvane
