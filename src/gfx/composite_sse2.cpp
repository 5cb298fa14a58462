// The compositor's vector path for SSE2, which every x86-64 processor has.
#include <emmintrin.h>

#include <cstdint>

#include "gfx/composite_internal.h"

namespace corvane {

namespace {

// Four 32-bit lanes, one pixel each: the operation set composite_simd.inc is written against, as
// VAvx2 is with eight.
struct VSse2 {
    using T = __m128i;
    using F = __m128;
    static constexpr int N = 4;
    static T load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint8_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    // Aligned load: p must be 16-byte aligned.
    static T load_lanes(const int32_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
    static T set1(int v) { return _mm_set1_epi32(v); }
    static T zero() { return _mm_setzero_si128(); }
    static T and_(T a, T b) { return _mm_and_si128(a, b); }
    static T or_(T a, T b) { return _mm_or_si128(a, b); }
    static T add(T a, T b) { return _mm_add_epi32(a, b); }
    static T sub(T a, T b) { return _mm_sub_epi32(a, b); }
    template <int k> static T srli(T v) { return _mm_srli_epi32(v, k); }
    template <int k> static T srai(T v) { return _mm_srai_epi32(v, k); }
    template <int k> static T slli(T v) { return _mm_slli_epi32(v, k); }
    static T mul16(T a, T b) { return _mm_mullo_epi16(a, b); }
    // Clearing each lane's high half makes madd a signed 16 x 16 product per lane: x = -255
    // becomes 0xFF01, still -255 as 16 bits, and times 128 gives -32640.
    static T muls(T x, T y) { return _mm_madd_epi16(_mm_and_si128(x, _mm_set1_epi32(0xFFFF)), y); }
    static T min16(T a, T b) { return _mm_min_epi16(a, b); }
    static T cmpeq(T a, T b) { return _mm_cmpeq_epi32(a, b); }
    // True only when all 16 bytes of the mask are set.
    static bool all(T m) { return _mm_movemask_epi8(m) == 0xFFFF; }
    // SSE2 has no blendv, so and, andnot and or choose bit by bit, taking a where m is set; cmpeq
    // masks are all-ones or all-zero per lane.
    static T select(T m, T a, T b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
    static F cvt(T v) { return _mm_cvtepi32_ps(v); }
    static T cvtt(F v) { return _mm_cvttps_epi32(v); }
    static F div(F a, F b) { return _mm_div_ps(a, b); }
    static F set1f(float f) { return _mm_set1_ps(f); }
};

#include "gfx/composite_simd.inc"

} // namespace

namespace composite_detail {

// The true argument selects the over-blend form of the same kernels.
BlendRowFn blend_row_sse2_fn(const CBlendParams& p) { return pick_blend_row<VSse2>(p); }
BlendOverFn blend_over_sse2_fn(const CBlendParams& p) { return pick_blend_row<VSse2, true>(p); }
ResampleRowFn resample_row_sse2_fn() { return &resample_row_simd<VSse2>; }

} // namespace composite_detail

} // namespace corvane
