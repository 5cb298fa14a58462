// Choosing an implementation, and the surface-level loops around the row kernels.
#include "gfx/composite.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/composite_internal.h"
#include "gfx/surface.h"

namespace corvane {

namespace {

bool cpu_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    // Cached on first call. On other architectures AVX2 is never reported, so Avx2 always resolves
    // to Sse2 there.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

// CORVANE_COMPOSITE=reference|sse2|avx2 pins what Best means (for comparing pictures
// and timing); an unavailable choice is ignored.
CompositeImpl detect_best() {
    // Without an override, AVX2 is chosen when the CPU has it, else SSE2. Unknown override values
    // leave this choice as it is.
    CompositeImpl best = cpu_has_avx2() ? CompositeImpl::Avx2 : CompositeImpl::Sse2;
    if (const char* env = std::getenv("CORVANE_COMPOSITE")) {
        if (std::strcmp(env, "reference") == 0) best = CompositeImpl::Reference;
        else if (std::strcmp(env, "sse2") == 0) best = CompositeImpl::Sse2;
        else if (std::strcmp(env, "avx2") == 0 && cpu_has_avx2()) best = CompositeImpl::Avx2;
    }
    return best;
}

CompositeImpl resolve(CompositeImpl impl) {
    if (impl == CompositeImpl::Best) return best_composite_impl();
    // Best becomes the detected choice, and Avx2 on a CPU without it falls back to Sse2; every
    // other value passes through as it is.
    if (impl == CompositeImpl::Avx2 && !cpu_has_avx2()) return CompositeImpl::Sse2;
    return impl;
}

// Floor and ceiling of a / b for b != 0.
int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    // Division in C++ truncates toward zero, so a nonzero remainder with mixed signs needs one
    // step down. Example: -7 / 2 gives -3, which is corrected to -4.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
// Example: ceil_div(7, 2) is -floor_div(-7, 2), which is 4.
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

// Narrows [first, last) to the i where lo <= p0 + i * step <= hi; an empty result is
// [0, 0).
void trim_span(int64_t p0, int64_t step, int64_t lo, int64_t hi, int64_t& first, int64_t& last) {
    int64_t a = first, b = last;
    if (step == 0) {
        if (p0 < lo || p0 > hi) b = a;
    } else if (step > 0) {
        // For a positive step, i >= (lo - p0) / step rounded up and i <= (hi - p0) / step rounded
        // down. Example: p0 = -0x30000, step 0x10000, lo = -0x10000 gives a first index of 2.
        a = std::max(a, ceil_div(lo - p0, step));
        b = std::min(b, floor_div(hi - p0, step) + 1);
    } else {
        // A negative step flips the inequalities, so hi sets the lower index bound and lo the
        // upper one.
        a = std::max(a, ceil_div(hi - p0, step));
        b = std::min(b, floor_div(lo - p0, step) + 1);
    }
    if (b <= a) a = b = 0;
    first = a;
    last = b;
}

} // namespace

bool composite_impl_available(CompositeImpl impl) {
    return impl != CompositeImpl::Avx2 || cpu_has_avx2();
}

namespace {
CompositeImpl g_best = CompositeImpl::Best;  // Best = not detected yet
}

CompositeImpl best_composite_impl() {
    // Detected lazily on first use, so the environment override is read then.
    if (g_best == CompositeImpl::Best) g_best = detect_best();
    return g_best;
}

void set_best_composite_impl(CompositeImpl impl) {
    if (!composite_impl_available(impl)) return;
    // An unavailable choice is ignored. Best detects again, which rereads CORVANE_COMPOSITE.
    g_best = impl == CompositeImpl::Best ? detect_best() : impl;
}

const char* composite_impl_name(CompositeImpl impl) {
    // Resolving first means Best and an unavailable Avx2 report the implementation that actually
    // runs.
    switch (resolve(impl)) {
    case CompositeImpl::Reference: return "reference";
    case CompositeImpl::Sse2: return "sse2";
    case CompositeImpl::Avx2: return "avx2";
    default: return "?";
    }
}

BlendRowFn get_blend_row(const CBlendParams& p, CompositeImpl impl) {
    const CBlendParams n = normalized(p);
    switch (resolve(impl)) {
    case CompositeImpl::Avx2: return composite_detail::blend_row_avx2_fn(n);
    case CompositeImpl::Sse2: return composite_detail::blend_row_sse2_fn(n);
    default: return composite_detail::blend_row_reference_fn();
    }
}

BlendOverFn get_blend_over(const CBlendParams& p, CompositeImpl impl) {
    const CBlendParams n = normalized(p);
    switch (resolve(impl)) {
    case CompositeImpl::Avx2: return composite_detail::blend_over_avx2_fn(n);
    case CompositeImpl::Sse2: return composite_detail::blend_over_sse2_fn(n);
    default: return composite_detail::blend_over_reference_fn();
    }
}

ResampleRowFn get_resample_row(CompositeImpl impl) {
    switch (resolve(impl)) {
    case CompositeImpl::Avx2: return composite_detail::resample_row_avx2_fn();
    case CompositeImpl::Sse2: return composite_detail::resample_row_sse2_fn();
    default: return composite_detail::resample_row_reference_fn();
    }
}

void blend_rect(ISurface& target, int tx, int ty, ISurface& source, int sx, int sy, int w,
                int h, const CBlendParams& p, CompositeImpl impl) {
    if (w <= 0 || h <= 0) return;
    const BlendRowFn fn = get_blend_row(p, impl);
    CSurfaceLock target_lock(target);
    CSurfaceLock source_lock(source);
    // Rows are skipped when get_row returns null, but columns are not clipped, so tx + w and sx +
    // w must lie within the surfaces' widths.
    for (int r = 0; r < h; ++r) {
        uint8_t* d = target.get_row(ty + r);
        const uint8_t* s = source.get_row(sy + r);
        if (d && s) fn(d + size_t(tx) * 4, s + size_t(sx) * 4, w, p);
    }
    target.update();
}

void blend_over_rect(ISurface& target, ISurface& under, ISurface& source, int sx, int sy, const CBlendParams& p,
                     CompositeImpl impl) {
    const int w = target.get_width(), h = target.get_height();
    // Covers the whole target. `under` must match the target's size, otherwise nothing is drawn.
    if (w <= 0 || h <= 0 || under.get_width() != w || under.get_height() != h) return;
    const BlendOverFn fn = get_blend_over(p, impl);
    CSurfaceLock target_lock(target);
    CSurfaceLock under_lock(under);
    CSurfaceLock source_lock(source);
    for (int r = 0; r < h; ++r) {
        uint8_t* d = target.get_row(r);
        const uint8_t* u = under.get_row(r);
        const uint8_t* s = source.get_row(sy + r);
        if (d && u && s) fn(d, u, s + size_t(sx) * 4, w, p);
    }
    target.update();
}

void copy_rect(ISurface& target, int tx, int ty, ISurface& source, int sx, int sy, int w,
               int h, PixelFormat source_format) {
    if (w <= 0 || h <= 0) return;
    CSurfaceLock target_lock(target);
    CSurfaceLock source_lock(source);
    for (int r = 0; r < h; ++r) {
        uint8_t* d = target.get_row(ty + r);
        const uint8_t* s = source.get_row(sy + r);
        // copy_row converts from source_format while it copies; the target gets 4 bytes per pixel.
        if (d && s) copy_row(d + size_t(tx) * 4, s + size_t(sx) * 4, w, source_format);
    }
    target.update();
}

bool resample_rect(ISurface& out, const CResampleSource& src, const CResampleWalk& walk,
                   CompositeImpl impl) {
    const int w = out.get_width(), h = out.get_height();
    const ResampleRowFn fn = get_resample_row(impl);
    // Outside this window every position is certainly outside the source, and inside it
    // the 16.16 values of a row fit 32 bits.
    const int64_t lo = -0x10000;
    // The window reaches one pixel beyond each edge in 16.16 fixed point, so positions partly
    // overlapping the border still reach the kernel.
    const int64_t hix = int64_t(src.width + 1) * 0x10000;
    const int64_t hiy = int64_t(src.height + 1) * 0x10000;
    bool outside = false;
    CSurfaceLock lock(out);
    for (int r = 0; r < h; ++r) {
        uint8_t* row = out.get_row(r);
        if (!row) continue;
        // Each row starts at the walk origin advanced r times along the per-row step; within the
        // row, x and y advance by dxx and dyx per pixel.
        const int64_t x = walk.x0 + int64_t(r) * walk.dxy;
        const int64_t y = walk.y0 + int64_t(r) * walk.dyy;
        int64_t first = 0, last = w;
        trim_span(x, walk.dxx, lo, hix, first, last);
        // The second trim narrows the first, so the span that remains lies inside the window for
        // both x and y.
        trim_span(y, walk.dyx, lo, hiy, first, last);
        if (first > 0 || last < w) outside = true;
        // Columns outside the span are cleared to zero, and any trimming marks the result as
        // having touched the outside.
        std::memset(row, 0, size_t(first) * 4);
        std::memset(row + last * 4, 0, size_t(w - last) * 4);
        const int n = int(last - first);
        if (n <= 0) continue;
        const int32_t sx = int32_t(x + first * walk.dxx);
        const int32_t sy = int32_t(y + first * walk.dyx);
        // A one-pixel span may have a step too large for 32 bits; it is not used.
        const int32_t dx = n > 1 ? int32_t(walk.dxx) : 0;
        const int32_t dy = n > 1 ? int32_t(walk.dyx) : 0;
        // The kernel also reports positions that fall outside the source inside the kept span.
        if (fn(row + first * 4, n, sx, sy, dx, dy, src)) outside = true;
    }
    out.update();
    return outside;
}

} // namespace corvane
