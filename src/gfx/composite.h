#pragma once
// The software compositor's pixel work, in two steps:
//   A  resampling: an image (with an optional 8-bit mask) is mapped into a picture of
//      target-space pixels by inverse mapping in 16.16 fixed point, nearest or bilinear;
//   B  blending: a picture is blended into a target row by row with one of the five
//      layer modes.
// Each step has a plain scalar reference and a vector fast path (SSE2, or AVX2 when the
// processor has it) that gives the same bytes; the reference is the definition.
// Pixels are 4 bytes, memory order B, G, R, A.
#include <cstdint>

#include "gfx/layer_mode.h"
#include "gfx/surface.h"

namespace corvane {

enum class CompositeImpl : int {
    Reference = 0,
    Sse2 = 1,
    Avx2 = 2,
    Best = 3,  // the fastest one this processor runs
};

// True when this processor can run impl (Reference, Sse2 and Best always can).
bool composite_impl_available(CompositeImpl impl);
// The implementation that Best stands for.
CompositeImpl best_composite_impl();
// Pins what Best stands for (benchmarks and picture comparisons); Best itself restores
// the detected choice. An unavailable choice is ignored.
void set_best_composite_impl(CompositeImpl impl);
const char* composite_impl_name(CompositeImpl impl);

// ---- Blending ----

// A mode outside the five blends as normal; a format other than opaque counts as alpha.
struct CBlendParams {
    LayerMode mode = LayerMode::Normal;
    PixelFormat source_format = PixelFormat::Alpha;  // opaque: the fourth byte is ignored
    PixelFormat target_format = PixelFormat::Alpha;
    int alpha = 255;        // layer opacity, 0..255 (clamped)
    uint32_t colorkey = 0;  // 0xRRGGBB, colour key mode only
};

using BlendRowFn = void (*)(uint8_t* dst, const uint8_t* src, int n, const CBlendParams& p);

// The row blender for these parameters; never null.
BlendRowFn get_blend_row(const CBlendParams& p, CompositeImpl impl = CompositeImpl::Best);

// Blends a row of src over a row of `under` into `out` (out may be under): the same bytes
// as copying under into out, then blending src onto it, in one pass.
using BlendOverFn = void (*)(uint8_t* out, const uint8_t* under, const uint8_t* src, int n, const CBlendParams& p);
BlendOverFn get_blend_over(const CBlendParams& p, CompositeImpl impl = CompositeImpl::Best);

// The reference definition of one pixel (as 0xAARRGGBB words): the new target pixel.
uint32_t blend_pixel_reference(uint32_t dst, uint32_t src, const CBlendParams& p);

// The first picture of an off-screen group: copies the pixels unchanged, except that an
// opaque source writes 255 into the fourth byte.
void copy_row(uint8_t* dst, const uint8_t* src, int n, PixelFormat source_format);

// Blends the w x h pixels of source at (sx, sy) onto target at (tx, ty). Both must be
// 4-byte surfaces and the rectangles must lie inside them (the caller clips). Calls the
// target's update, so holders of pictures derived from it see the change.
void blend_rect(ISurface& target, int tx, int ty, ISurface& source, int sx, int sy, int w,
                int h, const CBlendParams& p, CompositeImpl impl = CompositeImpl::Best);
// Makes the whole of target (w x h) `under` (the same size and a 4-byte format) with the
// w x h pixels of source at (sx, sy) blended over it, in one pass: the same bytes as
// copying under into target, then blend_rect. Calls the target's update.
void blend_over_rect(ISurface& target, ISurface& under, ISurface& source, int sx, int sy, const CBlendParams& p,
                     CompositeImpl impl = CompositeImpl::Best);
void copy_rect(ISurface& target, int tx, int ty, ISurface& source, int sx, int sy, int w,
               int h, PixelFormat source_format);

// ---- Resampling ----

// Source positions are 16.16 fixed point in pixel-index space of the source region: the
// integer value i names the centre of pixel i. The nearest pixel of X is
// (X + 0x8000) >> 16; bilinear interpolation uses x = X >> 16 and x + 1 with the
// fraction (X >> 8) & 255.
struct CResampleSource {
    const uint8_t* const* image_rows = nullptr;  // `height` rows, each at region column 0
    const uint8_t* const* mask_rows = nullptr;   // same for the 8-bit mask, or null
    PixelFormat image_format = PixelFormat::Alpha;  // opaque: alpha taken as 255
    int width = 0;                               // region size
    int height = 0;
    bool interpolate = false;                    // bilinear where both neighbours exist
};

// Fills n output pixels (format 2) starting at source position (x, y), advancing by
// (dx, dy) per pixel. Every position of the row must lie within
// [-65536, (size + 1) * 65536] in both axes (the caller trims spans, see resample_rect).
// Pixels whose nearest source pixel is outside the region become 0; returns true when
// there was any.
using ResampleRowFn = bool (*)(uint8_t* out, int n, int32_t x, int32_t y, int32_t dx,
                               int32_t dy, const CResampleSource& src);
ResampleRowFn get_resample_row(CompositeImpl impl = CompositeImpl::Best);

// The affine walk of a whole picture: the first output pixel samples (x0, y0) (16.16,
// 64-bit so far-away starts cannot overflow), each pixel to the right adds (dxx, dyx),
// each row adds (dxy, dyy).
struct CResampleWalk {
    int64_t x0 = 0, y0 = 0;
    int64_t dxx = 0x10000, dyx = 0;
    int64_t dxy = 0, dyy = 0x10000;
};

// Fills every row of out (format 2, w x h) by the walk. Parts of rows whose positions lie
// far outside the source are zeroed without sampling. Returns true when any output pixel
// lies outside the source region.
bool resample_rect(ISurface& out, const CResampleSource& src, const CResampleWalk& walk,
                   CompositeImpl impl = CompositeImpl::Best);

} // namespace corvane
