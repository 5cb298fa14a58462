/*
 * Scales 4-byte pixels, mainly for screenshots. scale_screenshot first halves the source with a
 * rounded 2x2 average until the target is at least half its size, then finishes with a bilinear
 * pass into an opaque surface. The bilinear pass places samples in 16.16 fixed point and weights
 * them with 8-bit fractions. scale_bilinear_reference does this pixel by pixel, while
 * scale_bilinear precomputes column offsets, caches one vertically blended source row and, with
 * SSE2, handles two pixels per step. The halved pictures live in two buffers used in turn.
 */
#include "gfx/picture_scale.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gfx/surface.h"

namespace corvane {

namespace {

// The 16.16 step along an axis. Target sample positions stay below size * 65535, so they
// fit in 32 bits for any surface size.
uint32_t step_of(int source, int target) { return uint32_t(uint64_t(uint32_t(source)) * 65535u / uint32_t(target)); }

} // namespace

void scale_bilinear_reference(const CPixelView& src, uint8_t* out, int width, int height, size_t out_pitch) {
    if (!src.rows || src.width < 1 || src.height < 1 || width < 1 || height < 1) return;
    // The 65535 keeps the last sample inside the source. Example: scaling 100 to 50 gives a step
    // of 131070, and x = 49 gives X = 6422430, so x0 = 97, x1 = 98 and fx = 255.
    const uint32_t stepx = step_of(src.width, width), stepy = step_of(src.height, height);
    for (int y = 0; y < height; ++y) {
        const uint32_t Y = uint32_t(y) * stepy;
        // At the last row or column the neighbour clamps to the same pixel, so its weight just
        // re-reads it.
        const int y0 = int(Y >> 16), y1 = std::min(y0 + 1, src.height - 1);
        // Only the top 8 fraction bits are kept, so a weight and its complement always sum to 256.
        const uint32_t fy = (Y >> 8) & 255;
        for (int x = 0; x < width; ++x) {
            const uint32_t X = uint32_t(x) * stepx;
            const int x0 = int(X >> 16), x1 = std::min(x0 + 1, src.width - 1);
            const uint32_t fx = (X >> 8) & 255;
            for (int c = 0; c < 4; ++c) {
                const uint32_t p00 = src.row(y0)[x0 * 4 + c], p10 = src.row(y0)[x1 * 4 + c];
                const uint32_t p01 = src.row(y1)[x0 * 4 + c], p11 = src.row(y1)[x1 * 4 + c];
                const uint32_t top = p00 * (256 - fx) + p10 * fx;
                const uint32_t bottom = p01 * (256 - fx) + p11 * fx;
                // Each stage multiplies by at most 256, so the sum stays at or below 255 * 65536,
                // and the shift by 16 brings it back to a byte.
                out[size_t(y) * out_pitch + size_t(x) * 4 + size_t(c)] =
                    uint8_t((top * (256 - fy) + bottom * fy) >> 16);
            }
        }
    }
}

void scale_bilinear(const CPixelView& src, uint8_t* out, int width, int height, size_t out_pitch) {
    if (!src.rows || src.width < 1 || src.height < 1 || width < 1 || height < 1) return;
    const uint32_t stepx = step_of(src.width, width), stepy = step_of(src.height, height);
    // Per target column: byte offsets of the two source pixels and the right one's weight.
    const size_t columns = size_t(width);
    // The offsets are in bytes of a source row, and the blended row keeps one uint16 per source
    // byte, so the same numbers index it.
    std::vector<uint32_t> left(columns), right(columns), weight(columns);
    for (int x = 0; x < width; ++x) {
        const uint32_t X = uint32_t(x) * stepx;
        const uint32_t x0 = X >> 16;
        left[size_t(x)] = x0 * 4;
        right[size_t(x)] = std::min<uint32_t>(x0 + 1, uint32_t(src.width - 1)) * 4;
        weight[size_t(x)] = (X >> 8) & 255;
    }
    // One source row pair blended vertically; the sums (at most 255 * 256) fit 16 bits.
    // The blend is the same polynomial as the reference's, taken in the other order.
    const size_t row_bytes = size_t(src.width) * 4;
    std::vector<uint16_t> blended(row_bytes);
    // key is Y >> 8, which is below 2^24, so UINT32_MAX never matches and the first row is always
    // built. Target rows that share a source row and weight, as when enlarging, reuse the blend.
    uint32_t made = UINT32_MAX;  // the (row, weight) pair `blended` holds
    for (int y = 0; y < height; ++y) {
        const uint32_t Y = uint32_t(y) * stepy;
        const uint32_t key = Y >> 8;
        if (key != made) {
            made = key;
            const int y0 = int(Y >> 16), y1 = std::min(y0 + 1, src.height - 1);
            const uint16_t fy = uint16_t(key & 255), gy = uint16_t(256 - fy);
            const uint8_t* r0 = src.row(y0);
            const uint8_t* r1 = src.row(y1);
            uint16_t* b = blended.data();
            for (size_t i = 0; i < row_bytes; ++i) b[i] = uint16_t(r0[i] * gy + r1[i] * fy);
        }
        uint8_t* o = out + size_t(y) * out_pitch;
        const uint16_t* b = blended.data();
        int x = 0;
#if defined(__SSE2__)
        // Two target pixels at a time: their four 16-bit channels side by side, the
        // products widened to 32 bits from their low and high halves.
        for (; x + 2 <= width; x += 2) {
            const size_t i = size_t(x);
            // p holds the four channels of the left source pixels for targets x and x + 1, and q
            // below holds the right ones.
            const __m128i p = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + left[i])),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + left[i + 1])));
            const __m128i q = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + right[i])),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + right[i + 1])));
            const __m128i f = _mm_unpacklo_epi64(_mm_set1_epi16(short(weight[i])), _mm_set1_epi16(short(weight[i + 1])));
            // 256 fits in a 16-bit lane, and as an unsigned factor it multiplies 65280 without
            // loss.
            const __m128i g = _mm_sub_epi16(_mm_set1_epi16(256), f);
            // mullo and mulhi_epu16 give the low and high halves of each unsigned 32-bit product.
            // Interleaving them rebuilds the full products, first for pixel x and second for pixel
            // x + 1.
            const __m128i pl = _mm_mullo_epi16(p, g), ph = _mm_mulhi_epu16(p, g);
            const __m128i ql = _mm_mullo_epi16(q, f), qh = _mm_mulhi_epu16(q, f);
            const __m128i first = _mm_add_epi32(_mm_unpacklo_epi16(pl, ph), _mm_unpacklo_epi16(ql, qh));
            const __m128i second = _mm_add_epi32(_mm_unpackhi_epi16(pl, ph), _mm_unpackhi_epi16(ql, qh));
            // After the shift each value is at most 255, so both saturating packs leave it
            // unchanged. The 8 bytes stored are the two finished pixels.
            const __m128i words = _mm_packs_epi32(_mm_srli_epi32(first, 16), _mm_srli_epi32(second, 16));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(words, words));
            o += 8;
        }
#endif
        for (; x < width; ++x) {
            const uint32_t fx = weight[size_t(x)], gx = 256 - fx;
            const uint16_t* p = b + left[size_t(x)];
            const uint16_t* q = b + right[size_t(x)];
            o[0] = uint8_t((p[0] * gx + q[0] * fx) >> 16);
            o[1] = uint8_t((p[1] * gx + q[1] * fx) >> 16);
            o[2] = uint8_t((p[2] * gx + q[2] * fx) >> 16);
            o[3] = uint8_t((p[3] * gx + q[3] * fx) >> 16);
            o += 4;
        }
    }
}

void halve_picture(const CPixelView& src, uint8_t* out, size_t out_pitch) {
    if (!src.rows || src.width < 1 || src.height < 1) return;
    // Example: 5 x 3 becomes 3 x 2, with two column pairs and one leftover column per row.
    const int w = (src.width + 1) / 2, h = (src.height + 1) / 2;
    const int pairs = src.width / 2;  // columns with a right partner
    for (int y = 0; y < h; ++y) {
        const uint8_t* r0 = src.row(2 * y);
        // With an odd height, the last source row is paired with itself.
        const uint8_t* r1 = src.row(std::min(2 * y + 1, src.height - 1));
        uint8_t* o = out + size_t(y) * out_pitch;
        for (int x = 0; x < pairs; ++x) {
            const uint8_t* a = r0 + size_t(x) * 8;
            const uint8_t* c = r1 + size_t(x) * 8;
            // A 2x2 average, rounded to nearest by adding 2 before dividing by 4.
            for (int k = 0; k < 4; ++k) o[k] = uint8_t((a[k] + a[k + 4] + c[k] + c[k + 4] + 2) >> 2);
            o += 4;
        }
        if (pairs < w) {
            const uint8_t* a = r0 + size_t(pairs) * 8;
            const uint8_t* c = r1 + size_t(pairs) * 8;
            // The leftover column of an odd width counts each of its two pixels twice, keeping the
            // divide by 4.
            for (int k = 0; k < 4; ++k) o[k] = uint8_t((2 * a[k] + 2 * c[k] + 2) >> 2);
        }
    }
}

bool scale_screenshot(const CPixelView& src, int width, int height, ISurface& out) {
    if (!src.rows || src.width < 1 || src.height < 1) return true;
    if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return true;
    CPixelView current = src;
    std::vector<uint8_t> halves[2];
    std::vector<const uint8_t*> half_rows[2];
    int which = 0;
    // Bilinear sampling reads two neighbours per axis, so with a step above 2 some source pixels
    // would never contribute. Halving first lets each one weigh in. Example: 1920 x 1080 to 160 x
    // 90 halves three times to 240 x 135. The products are taken in 64 bits.
    while (int64_t(width) * 2 < current.width || int64_t(height) * 2 < current.height) {
        const int w = (current.width + 1) / 2, h = (current.height + 1) / 2;
        // The view being halved points into the other buffer, so resizing this one cannot move the
        // pixels it reads.
        std::vector<uint8_t>& half = halves[which];
        half.resize(size_t(w) * size_t(h) * 4);
        halve_picture(current, half.data(), size_t(w) * 4);
        std::vector<const uint8_t*>& rows = half_rows[which];
        rows.resize(size_t(h));
        for (int y = 0; y < h; ++y) rows[size_t(y)] = half.data() + size_t(y) * size_t(w) * 4;
        current = CPixelView{rows.data(), w, h};
        which ^= 1;
    }
    std::vector<uint8_t> scaled(size_t(width) * size_t(height) * 4);
    scale_bilinear(current, scaled.data(), width, height, size_t(width) * 4);
    // The surface is created only after scaling. A failed create returns failure with nothing
    // written.
    if (out.create(width, height, PixelFormat::Opaque, 0)) return true;
    CSurfaceLock lock(out);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = out.get_row(y);
        if (!row) break;
        const uint8_t* s = scaled.data() + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            row[x * 4] = s[x * 4];
            row[x * 4 + 1] = s[x * 4 + 1];
            row[x * 4 + 2] = s[x * 4 + 2];
            row[x * 4 + 3] = 255;  // opaque colour
        }
    }
    out.update();
    return false;
}

} // namespace corvane
