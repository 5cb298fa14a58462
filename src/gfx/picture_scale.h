#pragma once
// Shrinking or enlarging a 4-byte picture for screenshots: bilinear filtering in 16.16
// fixed point with 8-bit weights, after halving the source while the target is below
// half of it.
//
// Bilinear: the step along an axis is source size * 65535 / target size (integer); target
// pixel x samples at X = x * step, i.e. source pixel xi = X >> 16 and its right neighbour
// (the last column stands in for the one beyond it) with the weight fx = (X >> 8) & 255;
// likewise for rows. Each byte is
//   ((p00 (256 - fx) + p10 fx) (256 - fy) + (p01 (256 - fx) + p11 fx) fy) >> 16
// which is exact in 32 bits and keeps a flat colour flat.
#include <cstddef>
#include <cstdint>

namespace corvane {

class ISurface;

// A view of 4-byte pixels through a table of `height` row pointers.
struct CPixelView {
    const uint8_t* const* rows = nullptr;
    int width = 0;
    int height = 0;
    const uint8_t* row(int y) const { return rows[y]; }
};

// The plain per-pixel form of the bilinear rule above (the definition).
void scale_bilinear_reference(const CPixelView& src, uint8_t* out, int width, int height, size_t out_pitch);
// The same bytes, fast: column tables, then per target row one pass blending the two
// source rows and one pass blending neighbouring columns.
void scale_bilinear(const CPixelView& src, uint8_t* out, int width, int height, size_t out_pitch);

// Half size, rounded up: each pixel is the rounded mean of a 2 x 2 block, the last column
// or row standing in for the one beyond it. `out` receives ceil(w/2) x ceil(h/2) pixels,
// rows `out_pitch` bytes apart.
void halve_picture(const CPixelView& src, uint8_t* out, size_t out_pitch);

// The whole screenshot path: `src` halved (both directions) while the target is below
// half of it in either direction, then scaled to width x height into `out`, which is
// re-created as format 1. True on failure (no source, no memory, a size out of range).
[[nodiscard]] bool scale_screenshot(const CPixelView& src, int width, int height, ISurface& out);

} // namespace corvane
