// The compositor's vector path for AVX2, chosen at run time when the processor has it.
// Everything after the pragma is compiled for AVX2 and has internal linkage, so no
// AVX2 code can stand in for a function that runs on other processors.
#include <immintrin.h>

#include <cstdint>

#include "gfx/composite_internal.h"

// (clang takes the target as an attribute of every function in the region.)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace corvane {

namespace {

struct VAvx2 {
    using T = __m256i;
    using F = __m256;
    static constexpr int N = 8;
    static T load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(uint8_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static T load_lanes(const int32_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
    static T set1(int v) { return _mm256_set1_epi32(v); }
    static T zero() { return _mm256_setzero_si256(); }
    static T and_(T a, T b) { return _mm256_and_si256(a, b); }
    static T or_(T a, T b) { return _mm256_or_si256(a, b); }
    static T add(T a, T b) { return _mm256_add_epi32(a, b); }
    static T sub(T a, T b) { return _mm256_sub_epi32(a, b); }
    template <int k> static T srli(T v) { return _mm256_srli_epi32(v, k); }
    template <int k> static T srai(T v) { return _mm256_srai_epi32(v, k); }
    template <int k> static T slli(T v) { return _mm256_slli_epi32(v, k); }
    static T mul16(T a, T b) { return _mm256_mullo_epi16(a, b); }
    static T muls(T x, T y) {
        return _mm256_madd_epi16(_mm256_and_si256(x, _mm256_set1_epi32(0xFFFF)), y);
    }
    static T min16(T a, T b) { return _mm256_min_epi16(a, b); }
    static T cmpeq(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
    static bool all(T m) { return _mm256_movemask_epi8(m) == -1; }
    static T select(T m, T a, T b) { return _mm256_blendv_epi8(b, a, m); }
    static F cvt(T v) { return _mm256_cvtepi32_ps(v); }
    static T cvtt(F v) { return _mm256_cvttps_epi32(v); }
    static F div(F a, F b) { return _mm256_div_ps(a, b); }
    static F set1f(float f) { return _mm256_set1_ps(f); }
};

#include "gfx/composite_simd.inc"

} // namespace

namespace composite_detail {

BlendRowFn blend_row_avx2_fn(const CBlendParams& p) { return pick_blend_row<VAvx2>(p); }
BlendOverFn blend_over_avx2_fn(const CBlendParams& p) { return pick_blend_row<VAvx2, true>(p); }
ResampleRowFn resample_row_avx2_fn() { return &resample_row_simd<VAvx2>; }

} // namespace composite_detail

} // namespace corvane

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
