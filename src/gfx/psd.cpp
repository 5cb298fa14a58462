#include "gfx/psd.h"

#include <array>
#include <cstring>

#include "base/byte_reader.h"

namespace corvane {

namespace {

constexpr uint32_t kMaxPsdSide = 30000;

bool be16(CByteReader& r, uint32_t& out) {
    uint8_t b[2];
    if (!r.bytes(b, 2)) return false;
    out = uint32_t(b[0]) << 8 | b[1];
    return true;
}

bool be32(CByteReader& r, uint32_t& out) {
    uint8_t b[4];
    if (!r.bytes(b, 4)) return false;
    out = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    return true;
}

// A 32-bit length followed by that many bytes.
[[nodiscard]] bool skip_section(CByteReader& r) {
    uint32_t length;
    return be32(r, length) && r.skip(length);
}

// One PackBits row: exactly `width` bytes out of exactly the `count` bytes at `in`.
[[nodiscard]] bool unpack_row(const uint8_t* in, size_t count, uint8_t* out, size_t width) {
    size_t i = 0, o = 0;
    while (i < count) {
        const uint8_t n = in[i++];
        if (n < 128) {
            const size_t len = size_t(n) + 1;
            if (len > count - i || len > width - o) return true;
            std::memcpy(out + o, in + i, len);
            i += len;
            o += len;
        } else if (n > 128) {
            const size_t len = 257 - size_t(n);
            if (i >= count || len > width - o) return true;
            std::memset(out + o, in[i++], len);
            o += len;
        }
    }
    return o != width;
}

// unmatte[a][c]: colour c of a pixel matted against white with alpha a, restored:
// ((c - 255) * 256) / a + 255 (division toward zero), clamped to 0..255.
const std::array<uint8_t, 256 * 256>& unmatte_table() {
    static const auto table = [] {
        std::array<uint8_t, 256 * 256> t{};
        for (int a = 1; a < 256; ++a)
            for (int c = 0; c < 256; ++c) {
                int v = ((c - 255) * 256) / a + 255;
                t[size_t(a) * 256 + size_t(c)] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        return t;
    }();
    return table;
}

// Channel c of the file goes to this byte of a B, G, R, A pixel.
constexpr int kChannelByte[4] = {2, 1, 0, 3};

} // namespace

void CPsdLoader::get_extensions(std::vector<std::string>& out) const { out = {"psd", "PSD"}; }

bool CPsdLoader::load(const std::shared_ptr<ISurface>& surface, const std::shared_ptr<CFile>& file) {
    std::vector<uint8_t> bytes;
    if (!surface || !file || read_whole_file(*file, bytes)) return true;
    return decode(*surface, bytes.data(), bytes.size());
}

bool CPsdLoader::decode(ISurface& surface, const uint8_t* data, size_t size) {
    CByteReader r(data, size);
    char signature[4];
    uint32_t version, channels, height, width, depth, mode, compression;
    if (!r.bytes(signature, 4) || std::memcmp(signature, "8BPS", 4) != 0) return true;
    if (!be16(r, version) || version != 1 || !r.skip(6)) return true;
    if (!be16(r, channels) || !be32(r, height) || !be32(r, width) || !be16(r, depth) || !be16(r, mode))
        return true;
    if ((channels != 3 && channels != 4) || depth != 8 || mode != 3) return true;
    if (width < 1 || height < 1 || width > kMaxPsdSide || height > kMaxPsdSide) return true;
    // Colour-mode data, image resources, layers and masks.
    if (!skip_section(r) || !skip_section(r) || !skip_section(r)) return true;
    if (!be16(r, compression) || compression > 1) return true;

    const size_t w = width, h = height, planes = channels;
    const uint8_t* rows = nullptr;   // raw: the planes; RLE: the packed rows
    const uint8_t* counts = nullptr;  // RLE: big-endian 16-bit byte count of each row
    if (compression == 0) {
        if (r.remaining() < planes * h * w) return true;
        rows = r.current();
    } else {
        if (r.remaining() < planes * h * 2) return true;
        counts = r.current();
        (void)r.skip(planes * h * 2);  // the length was checked above
        // A PackBits run codes at most 128 bytes in 2, so a row shorter than that floor
        // cannot hold its pixels: such a file is refused before the picture is allocated.
        const size_t least = 2 * ((w + 127) / 128);
        size_t total = 0;
        for (size_t i = 0; i < planes * h; ++i) {
            const size_t count = size_t(counts[2 * i]) << 8 | counts[2 * i + 1];
            if (count < least) return true;
            total += count;
        }
        if (total > r.remaining()) return true;
        rows = r.current();
    }

    const PixelFormat format = channels == 4 ? PixelFormat::Alpha : PixelFormat::Opaque;
    if (surface.create(int(width), int(height), format, 0)) return true;
    CSurfaceLock lock(surface);
    std::vector<uint8_t> line(w);
    bool failed = false;
    bool any_alpha = false;
    for (size_t c = 0; c < planes && !failed; ++c) {
        const int at = kChannelByte[c];
        for (size_t y = 0; y < h; ++y) {
            const uint8_t* src;
            if (compression == 0) {
                src = rows + (c * h + y) * w;
            } else {
                const size_t i = c * h + y;
                const size_t count = size_t(counts[2 * i]) << 8 | counts[2 * i + 1];
                if (unpack_row(rows, count, line.data(), w)) {
                    failed = true;
                    break;
                }
                rows += count;
                src = line.data();
            }
            uint8_t* out = surface.get_row(int(y));
            if (!out) {
                failed = true;
                break;
            }
            for (size_t x = 0; x < w; ++x) out[x * 4 + at] = src[x];
            if (c == 3 && !any_alpha)
                for (size_t x = 0; x < w && !any_alpha; ++x) any_alpha = src[x] != 0;
        }
    }
    if (failed) return true;

    if (planes == 4 && m_unmatte && any_alpha) {
        const auto& table = unmatte_table();
        for (size_t y = 0; y < h; ++y) {
            uint8_t* p = surface.get_row(int(y));
            for (size_t x = 0; x < w; ++x, p += 4) {
                const uint8_t a = p[3];
                if (a == 0 || a == 255) continue;
                const uint8_t* t = table.data() + size_t(a) * 256;
                p[0] = t[p[0]];
                p[1] = t[p[1]];
                p[2] = t[p[2]];
            }
        }
    }
    // No alpha plane, or one that hides everything (files saved without transparency):
    // the picture is opaque.
    if (planes == 3 || !any_alpha)
        for (size_t y = 0; y < h; ++y) {
            uint8_t* p = surface.get_row(int(y));
            for (size_t x = 0; x < w; ++x) p[x * 4 + 3] = 255;
        }
    surface.update();
    return false;
}

} // namespace corvane
