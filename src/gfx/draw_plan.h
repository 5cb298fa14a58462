#pragma once
// Where a surface draw lands and how its pixels are found, worked out once for every
// renderer: the target box, and either a straight offset into the image or the 16.16
// walk of the resampler. The GPU renderer samples by this plan so that its pictures are
// the software renderer's.
#include <cstdint>

#include "gfx/composite.h"
#include "gfx/geometry.h"
#include "gfx/surface_draw.h"

namespace corvane {

// The target pixels whose centres fall inside the transformed w x h rectangle's bounding
// box.
CRect centre_box(const CMatrix2D& m, int w, int h);
// A coordinate as 16.16 fixed point, rounded, kept far inside 64 bits.
int64_t to_fixed(double v);

// The resampler's walk over a target box: from the centre of the box's top-left pixel,
// in source pixels of the drawn region (integer = pixel centre), through the inverse of
// the invertible `world`.
CResampleWalk resample_walk(const CMatrix2D& world, const CRect& box);

struct CDrawPlan {
    bool valid = false;     // false: nothing is drawn
    CRect region;           // the source part of the image
    CRect box;              // target pixels drawn (inside the target)
    bool resample = false;  // walk (turned, scaled or masked); else a straight copy
    // Straight copy: image pixel of the box's top-left.
    int origin_x = 0;
    int origin_y = 0;
    // Resampling: the walk from the box's top-left, region-relative, and whether it
    // interpolates.
    CResampleWalk walk;
    bool interpolate = false;
    // The picture's kind for blending: opaque only when an opaque image covers the whole
    // box unmasked.
    PixelFormat kind = PixelFormat::Alpha;
};

// The plan of drawing d into a target_width x target_height target.
CDrawPlan plan_draw(const CSurfaceDraw& d, int target_width, int target_height);

} // namespace corvane
