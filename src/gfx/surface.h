#pragma once
// Pixels live in surfaces. Three formats exist; read as a little-endian 32-bit word a
// 4-byte pixel is 0xAARRGGBB (memory order B, G, R, A):
//   0 Grey    one byte per pixel (grey level, coverage or mask)
//   1 Opaque  B, G, R, X  opaque colour; every producer writes 255 into X so that code
//             which reads the fourth byte (copies into format-2 targets, hit tests) sees
//             an opaque pixel
//   2 Alpha   B, G, R, A  straight (not premultiplied) alpha
//
// Access pattern: lock, get_row per row (never pitch arithmetic from row 0, a null row
// means the pixels are not available), write, update, unlock.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace corvane {

enum class PixelFormat : int {
    Grey = 0,
    Opaque = 1,
    Alpha = 2,
};

// Surfaces are 1..16384 pixels wide and high: every size computed from them fits easily.
constexpr int kMaxSurfaceSide = 16384;

inline int bytes_per_pixel(PixelFormat format) { return format == PixelFormat::Grey ? 1 : 4; }
// A format made from a number by a cast may be none of the three.
inline bool valid_format(PixelFormat format) { return format >= PixelFormat::Grey && format <= PixelFormat::Alpha; }

class ISize {
public:
    virtual ~ISize() = default;
    virtual int get_width() const = 0;
    virtual int get_height() const = 0;
};

class ISurface : public ISize {
public:
    // (Re)allocates the pixels, zero-filled. True on failure (format not 0..2, a side
    // outside 1..16384, no memory); a failed surface has no pixels and size 0 x 0.
    [[nodiscard]] virtual bool create(int width, int height, PixelFormat format, uint32_t flags) = 0;
    virtual PixelFormat get_format() const = 0;
    virtual int get_bytes_per_pixel() const = 0;
    virtual int get_pitch() const = 0;
    // Bytes per pixel x width x height: the surface cache's measure.
    virtual size_t get_byte_size() const = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // First byte of row y; null when the pixels are not addressable or y is outside.
    virtual uint8_t* get_row(int y) = 0;
    // The 1 or 4 bytes at (x, y) zero-extended; 0xFFFFFFFF (-1) when not addressable.
    virtual uint32_t get_pixel(int x, int y) = 0;
    // Sets every pixel to value (the low byte for format 0).
    virtual void fill(uint32_t value) = 0;
    // Sets every byte to 0.
    virtual void clear() = 0;
    // Called by writers after writing pixels and before unlock.
    virtual void update() = 0;
    // The same from a writer that changed only rows first .. first + count - 1, so that
    // a copy of the picture elsewhere (a texture) can take just those rows.
    void update_rows(int first, int count);
    // Memory hint; no effect on the picture.
    virtual void economize() = 0;

    const uint8_t* get_row(int y) const { return const_cast<ISurface*>(this)->get_row(y); }

    // Changes whenever the pixels may have changed (create, fill, clear, update), so that
    // holders of derived pictures (a layer's resampled image) know to rebuild them even
    // when nothing else about the layer changed. Values come from one process-wide
    // counter, so two surfaces never show the same serial.
    uint32_t get_serial() const { return m_serial; }
    // True when every change since the surface showed `serial` came through update_rows:
    // rows first .. end - 1 then hold them all (a copy made at `serial` needs only those).
    bool rows_changed_since(uint32_t serial, int& first, int& end) const {
        // Serials only grow, so a serial at or after the start of an unbroken run of
        // ranged updates is one the run covers.
        if (m_rows_serial != m_serial || serial < m_rows_base || serial > m_serial) return false;
        first = m_rows_first;
        end = m_rows_end;
        return true;
    }

protected:
    void touch() { m_serial = next_surface_serial(); }

private:
    static uint32_t next_surface_serial();

    uint32_t m_serial = next_surface_serial();
    // The run of ranged updates: the serial before it, the serial after its last update
    // (the current one while the run is unbroken), and the rows it changed.
    uint32_t m_rows_base = 0;
    uint32_t m_rows_serial = 0;
    int m_rows_first = 0;
    int m_rows_end = 0;
};

// Keeps a surface locked for a scope: locks it when made and unlocks it when it ends, on
// every way out. Without a surface (null) it does nothing.
class CSurfaceLock {
public:
    explicit CSurfaceLock(ISurface& surface) : m_surface(&surface) { surface.lock(); }
    explicit CSurfaceLock(ISurface* surface) : m_surface(surface) {
        if (surface) surface->lock();
    }
    ~CSurfaceLock() { unlock(); }
    CSurfaceLock(const CSurfaceLock&) = delete;
    CSurfaceLock& operator=(const CSurfaceLock&) = delete;

    // Unlocks before the scope ends; the end of the scope then does nothing.
    void unlock() {
        if (m_surface) m_surface->unlock();
        m_surface = nullptr;
    }

private:
    ISurface* m_surface;
};

// How a surface lets go of its pixels: freed when it allocated them, left alone when it
// only shows someone else's memory.
struct CSurfaceMemory {
    bool owned = true;
    void operator()(uint8_t* p) const {
        if (owned) std::free(p);
    }
};

// The plain in-memory surface: tightly packed rows, top row first.
class CSurface : public ISurface {
public:
    CSurface() = default;
    CSurface(const CSurface&) = delete;
    CSurface& operator=(const CSurface&) = delete;

    int get_width() const override { return m_width; }
    int get_height() const override { return m_height; }
    [[nodiscard]] bool create(int width, int height, PixelFormat format, uint32_t flags) override;
    PixelFormat get_format() const override { return m_format; }
    int get_bytes_per_pixel() const override { return bytes_per_pixel(m_format); }
    int get_pitch() const override { return m_width * bytes_per_pixel(m_format); }
    size_t get_byte_size() const override {
        return size_t(m_width) * size_t(m_height) * size_t(bytes_per_pixel(m_format));
    }
    void lock() override {}
    void unlock() override {}
    uint8_t* get_row(int y) override;
    uint32_t get_pixel(int x, int y) override;
    void fill(uint32_t value) override;
    void clear() override;
    void update() override { touch(); }
    void economize() override {}
    using ISurface::get_row;

    uint32_t get_flags() const { return m_flags; }
    // Shows memory someone else owns (rows of width x bytes per pixel, packed) as this
    // surface's pixels until the next create or wrap; the owner keeps it alive that long.
    // True on failure (as create).
    [[nodiscard]] bool wrap(uint8_t* pixels, int width, int height, PixelFormat format);
    bool wraps(const uint8_t* pixels) const { return pixels && m_pixels.get() == pixels && !m_pixels.get_deleter().owned; }

private:
    using CFree = CSurfaceMemory;
    std::unique_ptr<uint8_t, CFree> m_pixels;
    int m_width = 0;
    int m_height = 0;
    PixelFormat m_format = PixelFormat::Alpha;
    uint32_t m_flags = 0;
};

// A new surface of the given size and format, or null when create fails.
[[nodiscard]] std::shared_ptr<CSurface> make_surface(int width, int height, PixelFormat format, uint32_t flags = 0);

} // namespace corvane
