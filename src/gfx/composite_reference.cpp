// The scalar definition of the compositor: one pixel at a time, the formulas as written.
// The vector paths must give exactly these bytes.
#include <cstring>

#include "gfx/composite.h"
#include "gfx/composite_internal.h"

namespace corvane {

namespace {

// Only the upper end is clamped: the sums passed in below are built from non-negative terms.
inline int min255(int v) { return v < 255 ? v : 255; }
// Divisions by 256 are arithmetic shifts (toward minus infinity for negative values).
inline int sh8(int v) { return v >> 8; }

inline int channel(uint32_t px, int c) { return int(px >> (8 * c)) & 0xFF; }

// Target without alpha.
uint32_t blend_opaque_target(uint32_t dpx, uint32_t spx, const CBlendParams& p) {
    const int a = p.alpha;
    const bool full = a == 255;
    const int sa = int(spx >> 24);
    // In colour key mode the source's alpha byte is never read: only an RGB match with the key
    // keeps the target pixel.
    if (p.mode == LayerMode::ColorKey) {
        if ((spx & 0xFFFFFF) == p.colorkey) return dpx;
    } else if (p.source_format == PixelFormat::Alpha && sa == 0) {
        return dpx;
    }
    // No arithmetic here: the source colour is taken whole, with alpha forced to 255.
    if (p.mode == LayerMode::Normal && p.source_format == PixelFormat::Opaque && full) return spx | 0xFF000000u;

    uint32_t out = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        const int s = channel(spx, c), d = channel(dpx, c);
        int r = d;
        // Only the layer opacity scales the source here. Add with a = 128, s = 200, d = 100:
        // sh8(128 * 200) = 100, so r = 200.
        if (p.source_format == PixelFormat::Opaque || p.mode == LayerMode::ColorKey) {
            switch (p.mode) {
            case LayerMode::Add: r = full ? min255(d + s) : min255(d + sh8(a * s)); break;
            // Multiply fades the source toward white first: a = 128, s = 55, d = 200 gives 255 -
            // 100 = 155, then sh8(200 * 155) = 121.
            case LayerMode::Multiply: r = full ? sh8(d * s) : sh8(d * (255 - sh8(a * (255 - s)))); break;
            case LayerMode::Screen: {
                const int s2 = full ? s : sh8(a * s);
                r = min255(d + s2 - sh8(s2 * d));
                break;
            }
            default:  // normal (not full) and colour key
                // s - d can be negative and sh8 then floors: a = 128, s = 0, d = 255 gives
                // sh8(-32640) = -128, so r = 127.
                r = full ? s : d + sh8(a * (s - d));
                break;
            }
        } else {
            switch (p.mode) {
            case LayerMode::Add:
                r = full ? min255(d + sh8(s * sa)) : min255(d + sh8(sh8(a * s) * sa));
                break;
            case LayerMode::Multiply: {
                const int s2 = full ? 255 - sh8((255 - s) * sa) : 255 - sh8(sh8(a * (255 - s)) * sa);
                r = sh8(d * s2);
                break;
            }
            case LayerMode::Screen: {
                const int s2 = full ? sh8(s * sa) : sh8(sh8(a * s) * sa);
                r = min255(d + s2 - sh8(s2 * d));
                break;
            }
            default:
                r = full ? d + sh8((s - d) * sa) : d + sh8(sh8(a * (s - d)) * sa);
                break;
            }
        }
        out |= uint32_t(r & 0xFF) << (8 * c);
    }
    return out;
}

// Target with alpha.
uint32_t blend_alpha_target(uint32_t dpx, uint32_t spx, const CBlendParams& p) {
    const int a = p.alpha;
    const bool full = a == 255;
    const int da = int(dpx >> 24);
    // The target's alpha takes no part here: a keyed pixel returns unchanged, and any other gets
    // alpha 255.
    if (p.mode == LayerMode::ColorKey) {
        if ((spx & 0xFFFFFF) == p.colorkey) return dpx;
        uint32_t out = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            const int s = channel(spx, c), d = channel(dpx, c);
            out |= uint32_t((full ? s : d + sh8(a * (s - d))) & 0xFF) << (8 * c);
        }
        return out;
    }
    // sa is the source's effective coverage; a = 128 with pixel alpha 255 gives sh8(32640) = 127.
    const int sa = p.source_format == PixelFormat::Opaque ? a : full ? int(spx >> 24) : sh8(a * int(spx >> 24));
    // A fully transparent source pixel leaves the target as it was.
    if (sa == 0) return dpx;

    uint32_t out = 0;
    // Full coverage: the result alpha is 255 and no division is needed.
    if (p.source_format == PixelFormat::Opaque && full) {
        for (int c = 0; c < 3; ++c) {
            const int s = channel(spx, c), d = channel(dpx, c);
            const int pd = sh8(d * da);
            int r;
            switch (p.mode) {
            case LayerMode::Add: r = sh8(min255(d + s) * da) + sh8(s * (255 - da)); break;
            case LayerMode::Multiply: r = sh8(pd * s) + sh8(s * (255 - da)); break;
            case LayerMode::Screen: r = min255(pd + sh8(s * (255 - pd))); break;
            default: r = s; break;
            }
            out |= uint32_t(r) << (8 * c);
        }
        return out | 0xFF000000u;
    }

    // ao is the combined alpha: da = 255, sa = 128 gives sh8(32385) + 128 = 254. Since sa > 0
    // here, ao and q are never zero.
    const int ao = sh8(da * (255 - sa)) + sa;
    const float q = float(ao) / 255.0f;
    for (int c = 0; c < 3; ++c) {
        const int s = channel(spx, c), d = channel(dpx, c);
        const int pd = sh8(d * da), ps = sh8(s * sa);
        int x;
        switch (p.mode) {
        case LayerMode::Add:
            x = sh8(sh8(min255(d + s) * da) * sa) + sh8((255 - sa) * pd) + sh8(ps * (255 - da));
            break;
        case LayerMode::Multiply: x = sh8(pd * ps) + sh8((255 - sa) * pd) + sh8((255 - da) * ps); break;
        case LayerMode::Screen: x = pd + sh8(ps * (255 - pd)); break;
        default: x = sh8((255 - sa) * pd) + ps; break;
        }
        // Dividing the premultiplied x by q = ao / 255 takes the alpha back out, truncating.
        // Normal with da = 255, sa = 128, s = 255, d = 0: x = 127, 127 / q = 127.5, so r = 127.
        const int r = min255(int(float(x) / q));
        out |= uint32_t(r) << (8 * c);
    }
    return out | uint32_t(ao) << 24;
}

// Reads at any alignment; on little-endian x86, memory order B, G, R, A becomes the word
// 0xAARRGGBB.
inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

uint32_t blend_pixel(uint32_t dst, uint32_t src, const CBlendParams& p) {
    return p.target_format == PixelFormat::Opaque ? blend_opaque_target(dst, src, p) : blend_alpha_target(dst, src, p);
}

// Normalizing once per row leaves the per-pixel code only the five modes and the two formats.
void blend_row_reference(uint8_t* dst, const uint8_t* src, int n, const CBlendParams& params) {
    const CBlendParams p = normalized(params);
    for (int i = 0; i < n; ++i)
        store32(dst + 4 * i, blend_pixel(load32(dst + 4 * i), load32(src + 4 * i), p));
}

// Each pixel is read from under before it is stored at the same index, so out may be under.
void blend_over_reference(uint8_t* out, const uint8_t* under, const uint8_t* src, int n,
                          const CBlendParams& params) {
    const CBlendParams p = normalized(params);
    for (int i = 0; i < n; ++i)
        store32(out + 4 * i, blend_pixel(load32(under + 4 * i), load32(src + 4 * i), p));
}

// One output pixel: the bilinear blend of the 2 x 2 block at (x, y).
inline void bilinear(uint8_t* o, const CResampleSource& src, int x, int y, int fx, int fy) {
    // Each weight gets 1 after the shift. At fx = fy = 0 they are 256, 1, 1, 1; the weight-1 terms
    // floor to 0 and the top-left pixel comes back exactly.
    const int w00 = sh8((255 - fx) * (256 - fy)) + 1;
    const int w10 = sh8(fx * (256 - fy)) + 1;
    const int w01 = sh8((255 - fx) * (fy + 1)) + 1;
    const int w11 = sh8(fx * (fy + 1)) + 1;
    // The caller checked that columns x and x + 1 and rows y and y + 1 lie inside the region.
    const uint8_t* r0 = src.image_rows[y] + 4 * x;
    const uint8_t* r1 = src.image_rows[y + 1] + 4 * x;
    int v[4];
    for (int c = 0; c < 4; ++c)
        v[c] = sh8(r0[c] * w00) + sh8(r0[4 + c] * w10) + sh8(r1[c] * w01) + sh8(r1[4 + c] * w11);
    if (src.image_format == PixelFormat::Opaque) v[3] = 255;
    if (src.mask_rows) {
        const uint8_t* m0 = src.mask_rows[y] + x;
        const uint8_t* m1 = src.mask_rows[y + 1] + x;
        const int m = sh8(m0[0] * w00) + sh8(m0[1] * w10) + sh8(m1[0] * w01) + sh8(m1[1] * w11);
        // Scaling by m + 1 keeps alpha whole under a full mask: sh8(255 * 256) = 255, while m = 0
        // gives 0.
        v[3] = sh8(v[3] * (m + 1));
    }
    for (int c = 0; c < 4; ++c) o[c] = uint8_t(v[c]);
}

bool resample_row_reference(uint8_t* out, int n, int32_t x, int32_t y, int32_t dx, int32_t dy,
                            const CResampleSource& src) {
    bool outside = false;
    // The position advances with unsigned arithmetic, so a step can wrap without signed overflow.
    for (int i = 0; i < n; ++i, x = int32_t(uint32_t(x) + uint32_t(dx)), y = int32_t(uint32_t(y) + uint32_t(dy))) {
        uint8_t* o = out + 4 * i;
        if (src.interpolate) {
            const int bx = x >> 16, by = y >> 16;
            // Bilinear needs the whole 2 x 2 block inside; pixels of the last row or column fall
            // through to nearest. X = 0x18000 gives x = 1 with fraction 128.
            if (bx >= 0 && by >= 0 && bx + 1 < src.width && by + 1 < src.height) {
                bilinear(o, src, bx, by, (x >> 8) & 255, (y >> 8) & 255);
                continue;
            }
        }
        // Halves round up: X = 0x18000 picks pixel 2, and X = -0x8001 picks pixel -1, which is
        // outside.
        const int nx = (x + 0x8000) >> 16, ny = (y + 0x8000) >> 16;
        if (nx < 0 || ny < 0 || nx >= src.width || ny >= src.height) {
            store32(o, 0);
            outside = true;
            continue;
        }
        const uint8_t* s = src.image_rows[ny] + 4 * nx;
        int alpha = src.image_format == PixelFormat::Opaque ? 255 : s[3];
        if (src.mask_rows) alpha = sh8(alpha * (src.mask_rows[ny][nx] + 1));
        o[0] = s[0];
        o[1] = s[1];
        o[2] = s[2];
        o[3] = uint8_t(alpha);
    }
    return outside;
}

} // namespace

uint32_t blend_pixel_reference(uint32_t dst, uint32_t src, const CBlendParams& p) {
    return blend_pixel(dst, src, normalized(p));
}

// The rows must not overlap, as memcpy requires; the loop then rewrites only the alpha bytes.
void copy_row(uint8_t* dst, const uint8_t* src, int n, PixelFormat source_format) {
    std::memcpy(dst, src, size_t(n) * 4);
    if (source_format == PixelFormat::Opaque)
        for (int i = 0; i < n; ++i) dst[4 * i + 3] = 255;
}

namespace composite_detail {

// No parameters here: the reference functions normalize and branch per pixel.
BlendRowFn blend_row_reference_fn() { return &blend_row_reference; }
BlendOverFn blend_over_reference_fn() { return &blend_over_reference; }
ResampleRowFn resample_row_reference_fn() { return &resample_row_reference; }

} // namespace composite_detail

} // namespace corvane
