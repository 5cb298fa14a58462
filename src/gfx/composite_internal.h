#pragma once
// Shared by the compositor's implementations; not for other code.
#include "gfx/composite.h"

namespace corvane {

enum : int {
    kModeNormal = 0,
    kModeAdd = 1,
    kModeMultiply = 2,
    kModeColorKey = 3,
    kModeScreen = 4,
};

// Parameters as the kernels expect them: a known mode, kind 1 or 2, target 1 or 2,
// alpha within 0..255, a 24-bit key.
inline CBlendParams normalized(const CBlendParams& p) {
    CBlendParams n = p;
    if (n.mode < kModeNormal || n.mode > kModeScreen) n.mode = kModeNormal;
    n.source_kind = n.source_kind == 1 ? 1 : 2;
    n.target_format = n.target_format == 1 ? 1 : 2;
    n.alpha = n.alpha < 0 ? 0 : n.alpha > 255 ? 255 : n.alpha;
    n.colorkey &= 0xFFFFFF;
    return n;
}

namespace composite_detail {

BlendRowFn blend_row_reference_fn();
ResampleRowFn resample_row_reference_fn();
BlendRowFn blend_row_sse2_fn(const CBlendParams& p);
ResampleRowFn resample_row_sse2_fn();
BlendRowFn blend_row_avx2_fn(const CBlendParams& p);
ResampleRowFn resample_row_avx2_fn();

} // namespace composite_detail

} // namespace corvane
