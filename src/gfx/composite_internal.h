#pragma once
// Shared by the compositor's implementations; not for other code.
#include <type_traits>

#include "gfx/composite.h"

namespace corvane {

// Parameters as the kernels expect them: a known mode, a source and a target of format 1
// or 2, alpha within 0..255, a 24-bit key.
inline CBlendParams normalized(const CBlendParams& p) {
    CBlendParams n = p;
    if (n.mode < LayerMode::Normal || n.mode > LayerMode::Screen) n.mode = LayerMode::Normal;
    if (n.source_format != PixelFormat::Opaque) n.source_format = PixelFormat::Alpha;
    if (n.target_format != PixelFormat::Opaque) n.target_format = PixelFormat::Alpha;
    n.alpha = n.alpha < 0 ? 0 : n.alpha > 255 ? 255 : n.alpha;
    n.colorkey &= 0xFFFFFF;
    return n;
}

namespace composite_detail {

BlendRowFn blend_row_reference_fn();
ResampleRowFn resample_row_reference_fn();
BlendOverFn blend_over_reference_fn();
BlendOverFn blend_over_sse2_fn(const CBlendParams& p);
BlendOverFn blend_over_avx2_fn(const CBlendParams& p);
BlendRowFn blend_row_sse2_fn(const CBlendParams& p);
ResampleRowFn resample_row_sse2_fn();
BlendRowFn blend_row_avx2_fn(const CBlendParams& p);
ResampleRowFn resample_row_avx2_fn();

} // namespace composite_detail

} // namespace corvane
