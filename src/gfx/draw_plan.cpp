/*
 * Turns a surface draw into a CDrawPlan: it clips the source rectangle to the image, finds the
 * target pixels whose centres the transformed region covers, and records either an integer offset
 * for an unmasked translation or a 16.16 resampler walk built from the inverse matrix. centre_box,
 * to_fixed and resample_walk are the steps plan_draw takes, exported so other renderers sample the
 * same positions. A test of the four corner pixels then decides whether the result can blend as
 * opaque.
 */
#include "gfx/draw_plan.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {
constexpr double kFar = 1e9;
// Clamping first keeps the conversion to int defined for far-off coordinates.
int to_int(double v) { return int(std::clamp(v, -kFar, kFar)); }

// The resampler's nearest pixel of a 16.16 position.
bool nearest_inside(int64_t x, int64_t y, int w, int h) {
    // Uses the same rounding as the resampler's nearest pixel, so the plan and the pixels agree.
    const int64_t nx = (x + 0x8000) >> 16, ny = (y + 0x8000) >> 16;
    return nx >= 0 && ny >= 0 && nx < w && ny < h;
}
} // namespace

// Sampling at pixel centres keeps mirrored and turned pictures whole and in place, and a
// layer crossing x = 0 does not jump: [ceil(min - 0.5), ceil(max - 0.5)).
CRect centre_box(const CMatrix2D& m, int w, int h) {
    const double cx[4] = {0, double(w), 0, double(w)};
    const double cy[4] = {0, 0, double(h), double(h)};
    double minx = 0, maxx = 0, miny = 0, maxy = 0;
    for (int i = 0; i < 4; ++i) {
        double x, y;
        m.transform(cx[i], cy[i], x, y);
        if (i == 0 || x < minx) minx = x;
        if (i == 0 || x > maxx) maxx = x;
        if (i == 0 || y < miny) miny = y;
        if (i == 0 || y > maxy) maxy = y;
    }
    // Identity with w = 3: minx 0 and maxx 3 give l = ceil(-0.5) = 0 and r = ceil(2.5) = 3, so the
    // width is 3.
    const int l = to_int(std::ceil(minx - 0.5)), r = to_int(std::ceil(maxx - 0.5));
    const int t = to_int(std::ceil(miny - 0.5)), b = to_int(std::ceil(maxy - 0.5));
    return CRect::from_size(l, t, r - l, b - t);
}

int64_t to_fixed(double v) {
    // Limited to plus or minus 2^40, which is 2^24 pixels in 16.16.
    return int64_t(std::llround(std::clamp(v * 65536.0, -1099511627776.0, 1099511627776.0)));
}

CResampleWalk resample_walk(const CMatrix2D& world, const CRect& box) {
    CMatrix2D inverse;
    (void)world.invert(inverse);  // the callers checked that it is invertible
    double sx, sy;
    inverse.transform(box.get_left() + 0.5, box.get_top() + 0.5, sx, sy);
    CResampleWalk walk;
    // Subtracting 0.5 turns edge coordinates into index space: identity with box left 0 maps 0.5
    // to 0.5 - 0.5 = 0, the centre of source pixel 0.
    walk.x0 = to_fixed(sx - 0.5);
    walk.y0 = to_fixed(sy - 0.5);
    walk.dxx = to_fixed(inverse.a);
    walk.dyx = to_fixed(inverse.c);
    walk.dxy = to_fixed(inverse.b);
    walk.dyy = to_fixed(inverse.d);
    return walk;
}

CDrawPlan plan_draw(const CSurfaceDraw& d, int target_width, int target_height) {
    CDrawPlan plan;
    if (!d.image) return plan;
    ISurface& image = *d.image;
    const CMatrix2D& world = d.transform;
    const PixelFormat format = image.get_format();
    plan.region = d.source.intersect(CRect::from_size(0, 0, image.get_width(), image.get_height()));
    // Only the two 4-byte formats are drawn, and a singular transform draws nothing.
    if (plan.region.is_empty() || (format != PixelFormat::Opaque && format != PixelFormat::Alpha) ||
        !world.is_invertible())
        return plan;
    const CRect whole = CRect::from_size(0, 0, target_width, target_height);
    const CRect full_box = centre_box(world, plan.region.get_width(), plan.region.get_height());
    const bool rotscale = world.has_rotation_or_scale();
    if (!rotscale && !d.mask) {
        plan.box = full_box.intersect(whole);
        if (plan.box.is_empty()) return plan;
        // The region corner plus how far clipping moved the box: full_box left -5 and box left 0
        // give region left + 5.
        plan.origin_x = plan.region.get_left() + plan.box.get_left() - full_box.get_left();
        plan.origin_y = plan.region.get_top() + plan.box.get_top() - full_box.get_top();
        plan.kind = format;
        plan.valid = true;
        return plan;
    }
    plan.box = full_box.intersect(whole);
    if (plan.box.is_empty()) return plan;
    // The walk starts at the clipped box, so clipped pixels are never walked.
    plan.walk = resample_walk(world, plan.box);
    plan.resample = true;
    // A masked pure translation resamples by nearest.
    plan.interpolate = d.smooth && rotscale;
    // The walk is affine, so the pixels whose nearest source pixel lies inside form a
    // convex set: all are inside exactly when the four corners are.
    bool outside = false;
    // The corners use the first and last pixel indices.
    const int64_t wi = plan.box.get_width() - 1, hj = plan.box.get_height() - 1;
    for (int k = 0; k < 4; ++k) {
        const int64_t i = (k & 1) ? wi : 0, j = (k & 2) ? hj : 0;
        const int64_t x = plan.walk.x0 + i * plan.walk.dxx + j * plan.walk.dxy;
        const int64_t y = plan.walk.y0 + i * plan.walk.dyx + j * plan.walk.dyy;
        if (!nearest_inside(x, y, plan.region.get_width(), plan.region.get_height())) outside = true;
    }
    plan.kind = format == PixelFormat::Opaque && !d.mask && !outside ? PixelFormat::Opaque : PixelFormat::Alpha;
    plan.valid = true;
    return plan;
}

} // namespace corvane
