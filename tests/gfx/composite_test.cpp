/*
 * Checks the pixel compositing and resampling routines. Each blend row, blend-over and resample
 * row returned for a vector implementation must match, pixel for pixel, the one returned for the
 * reference implementation, and hand-worked pixels pin down the reference itself. Helpers pack
 * 0xAARRGGBB words, build blend parameters from table numbers, list the vector implementations
 * this machine can run, and push one pixel through a row function. Random inputs come from fixed
 * seeds, so every run sees the same pixels, and they lean toward the values where formulas branch.
 * Further tests cover copy_row, blend_rect on surfaces, and resample_rect over random affine
 * walks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "gfx/composite.h"
#include "gfx/surface.h"

using namespace corvane;

namespace {

// Pixels as 0xAARRGGBB words.
uint32_t grey(int v, int a) { return uint32_t(a) << 24 | uint32_t(v) * 0x010101u; }

// Formats and modes by number, as the tables below list them.
CBlendParams params(int target, int mode, int kind, int alpha, uint32_t key = 0) {
    // The numbers are cast straight to the enums, so every table below depends on the enums'
    // numbering. The key defaults to 0 for cases that pass no colour key.
    CBlendParams p;
    p.target_format = static_cast<PixelFormat>(target);
    p.mode = static_cast<LayerMode>(mode);
    p.source_format = static_cast<PixelFormat>(kind);
    p.alpha = alpha;
    p.colorkey = key;
    return p;
}

// SSE2 is always listed. AVX2 is added only when composite_impl_available reports it, so no test
// calls a path this CPU cannot run. The reference is left out because the other paths are compared
// against it.
std::vector<CompositeImpl> vector_impls() {
    std::vector<CompositeImpl> v{CompositeImpl::Sse2};
    if (composite_impl_available(CompositeImpl::Avx2)) v.push_back(CompositeImpl::Avx2);
    return v;
}

// Copies both words into byte arrays so the row function sees them in memory byte order. It then
// runs a one-pixel row in place on d and reads the result back the same way.
uint32_t blend_one(uint32_t dst, uint32_t src, const CBlendParams& p, CompositeImpl impl) {
    uint8_t d[4], s[4];
    std::memcpy(d, &dst, 4);
    std::memcpy(s, &src, 4);
    get_blend_row(p, impl)(d, s, 1, p);
    uint32_t out;
    std::memcpy(&out, d, 4);
    return out;
}

// One hand-worked pixel: the parameters, the target and source words, the expected target after
// blending, and a label printed on failure.
struct HandCase {
    const char* what;
    CBlendParams p;
    uint32_t dst, src, expected;
};

// Worked out from the formulas by hand; every implementation must give them.
TEST(CompositeBlend, HandComputedPixels) {
    // grey(127, 255) is 0xFF7F7F7F: the alpha goes in the top byte and the value is repeated in
    // all three colour bytes.
    const HandCase cases[] = {
        // (255 - 0) x 128 / 256 = 127 on an opaque target
        {"half-transparent white over black", params(1, 0, 2, 255), grey(0, 255), grey(255, 128), grey(127, 255)},
        {"add saturates", params(1, 1, 1, 255), grey(200, 255), grey(100, 255), grey(255, 255)},
        // a = 0: s' = 255 - 0 = 255, d = 255 x 255 / 256 = 254
        {"multiply at opacity rounding to 0", params(1, 2, 1, 0), grey(255, 255), grey(0, 255), grey(254, 255)},
        // 100 + 100 - 100 x 100 / 256 = 161
        {"screen, opaque", params(1, 4, 1, 255), grey(100, 255), grey(100, 255), grey(161, 255)},
        // d + a (s - d) / 256 = 200 + floor(64 x -100 / 256) = 175
        {"normal at opacity 64 darkens", params(1, 0, 1, 64), grey(200, 255), grey(100, 255), grey(175, 255)},
        {"alpha 0 source leaves opaque target", params(1, 0, 2, 255), 0x12345678u, grey(255, 0), 0x12345678u},
        {"colour key hides the key colour", params(1, 3, 2, 255, 0x00FF00), grey(9, 255), 0x0000FF00u, grey(9, 255)},
        {"colour key copies other colours", params(1, 3, 2, 255, 0x00FF00), grey(9, 255), 0x000000FEu, 0xFF0000FEu},
        // Opaque target 4080c0 under c06020 (alpha 128 where the source kind is 2), opacity
        // 255 or 100; the target's fourth byte always becomes 255.
        {"normal copy ignores the opaque source's fourth byte", params(1, 0, 1, 255), 0xFF4080C0u, 0x12C06020u, 0xFFC06020u},
        // R: 100 x 128 / 256 = 50, 50 x 128 / 256 = 25; G: floor(100 x -32 / 256) = -13,
        // floor(-13 x 128 / 256) = -7; B: -63, then -32
        {"normal, alpha at 100", params(1, 0, 2, 100), 0xFF4080C0u, 0x80C06020u, 0xFF5979A0u},
        // min(255, d + 100 x s / 256): 64 + 75, 128 + 37, 192 + 12
        {"add, opaque at 100", params(1, 1, 1, 100), 0xFF4080C0u, 0xFFC06020u, 0xFF8BA5CCu},
        // d + s x 128 / 256: 64 + 96, 128 + 48, 192 + 16
        {"add, alpha", params(1, 1, 2, 255), 0xFF4080C0u, 0x80C06020u, 0xFFA0B0D0u},
        // (100 x s / 256) x 128 / 256: 75 -> 37, 37 -> 18, 12 -> 6
        {"add, alpha at 100", params(1, 1, 2, 100), 0xFF4080C0u, 0x80C06020u, 0xFF6592C6u},
        // d x s / 256: 48, 48, 24
        {"multiply, opaque", params(1, 2, 1, 255), 0xFF4080C0u, 0xFFC06020u, 0xFF303018u},
        // s' = 255 - (255 - s) x 128 / 256 = 224, 176, 144; d x s' / 256 = 56, 88, 108
        {"multiply, alpha", params(1, 2, 2, 255), 0xFF4080C0u, 0x80C06020u, 0xFF38586Cu},
        // s' = 255 - ((100 x (255 - s) / 256) x 128 / 256) = 243, 224, 212; d x s' / 256 = 60, 112, 159
        {"multiply, alpha at 100", params(1, 2, 2, 100), 0xFF4080C0u, 0x80C06020u, 0xFF3C709Fu},
        // s' = 100 x s / 256 = 75, 37, 12; d + s' - s' x d / 256 = 121, 147, 195
        {"screen, opaque at 100", params(1, 4, 1, 100), 0xFF4080C0u, 0xFFC06020u, 0xFF7993C3u},
        // s' = s x 128 / 256 = 96, 48, 16
        {"screen, alpha", params(1, 4, 2, 255), 0xFF4080C0u, 0x80C06020u, 0xFF8898C4u},
        // s' = (100 x s / 256) x 128 / 256 = 37, 18, 6
        {"screen, alpha at 100", params(1, 4, 2, 100), 0xFF4080C0u, 0x80C06020u, 0xFF5C89C2u},
        // not the key: d + 100 x (s - d) / 256 = 64 + 50, 128 - 13, 192 - 63
        {"colour key at 100", params(1, 3, 2, 100, 0x00FF00), 0xFF4080C0u, 0x80C06020u, 0xFF727381u},
        // transparent format-2 target
        {"opaque source copies colour, alpha 255", params(2, 0, 1, 255), 0, 0x00FFFFFFu, 0xFFFFFFFFu},
        {"colour 255 alpha 255 gives 254", params(2, 0, 2, 255), 0, grey(255, 255), grey(254, 255)},
        // sa' = 128 x 255 / 256 = 127, ao = 127, ps = 126, 126 / (127 / 255) = 252.99 -> 252
        {"half opacity over transparent", params(2, 0, 2, 128), 0, grey(255, 255), grey(252, 127)},
        // pd = 99, ps = 100, ao = 126 + 128 = 254, X = 49 + 100 = 149, 149 / (254 / 255) = 149.59
        {"normal, alpha over opaque", params(2, 0, 2, 255), grey(100, 255), grey(200, 128), grey(149, 254)},
        // pd = 78, ps = 58, ao = 121 + 100 = 221, X = 78 + 40 = 118, 118 / (221 / 255) = 136.2
        {"screen, alpha over alpha", params(2, 4, 2, 255), grey(100, 200), grey(150, 100), grey(136, 221)},
        // min(255, 150) x 128 / 256 = 75, 50 x 127 / 256 = 24
        {"add, opaque source over half alpha", params(2, 1, 1, 255), grey(100, 128), grey(50, 255), grey(99, 255)},
        // sa' = 0 leaves the target unchanged (not darkened)
        {"transparent source keeps alpha target", params(2, 0, 2, 255), 0x80402010u, 0x00FFFFFFu, 0x80402010u},
        {"opacity 1 of alpha 100 is sa' 0", params(2, 2, 2, 1), 0x80402010u, grey(0, 100), 0x80402010u},
    };
    // Each case goes through blend_pixel_reference first and then through a one-pixel row of each
    // vector implementation. A wrong hand value therefore shows up as a reference failure, not
    // only a vector one.
    for (const auto& c : cases) {
        EXPECT_EQ(blend_pixel_reference(c.dst, c.src, c.p), c.expected) << c.what;
        for (CompositeImpl impl : vector_impls())
            EXPECT_EQ(blend_one(c.dst, c.src, c.p, impl), c.expected)
                << c.what << " (" << composite_impl_name(impl) << ")";
    }
}

// Random pixels biased toward the values where formulas branch: alpha 0 and 255, equal
// channels, the colour key.
uint32_t random_pixel(std::mt19937& rng, uint32_t key) {
    // Picks 0 to 3 each take an eighth of the pixels: alpha 0, alpha 255, the key colour under a
    // random alpha, or a grey whose three channels copy the low byte (0x12345678 becomes
    // 0x12787878). Picks 4 to 7 leave the word fully random.
    const int pick = int(rng() % 8);
    uint32_t px = rng();
    if (pick == 0) px &= 0x00FFFFFF;
    if (pick == 1) px |= 0xFF000000;
    if (pick == 2) px = (px & 0xFF000000) | key;
    if (pick == 3) px = (px & 0xFF000000) | (px & 0xFF) * 0x010101u;
    return px;
}

// Every mode, both source kinds and both targets, at the opacities with their own code
// paths; row lengths that exercise whole vectors and padded tails.
TEST(CompositeBlend, VectorPathsMatchReference) {
    // The fixed seed makes failures reproducible. One generator feeds every loop, so each
    // parameter set gets its own pixels.
    std::mt19937 rng(1234);
    // Opacities 0, 1, 254 and 255 sit at the ends of the range, with middle values between them.
    const int alphas[] = {0, 1, 2, 77, 128, 200, 254, 255};
    // The lengths sit just below, at and just above 4, 8, 16 and 32. This runs both whole blocks
    // and the leftover tails.
    const int lengths[] = {1, 3, 4, 7, 8, 9, 15, 16, 17, 33, 64};
    for (CompositeImpl impl : vector_impls()) {
        for (int target = 1; target <= 2; ++target)
            for (int mode = 0; mode <= 4; ++mode)
                for (int kind = 1; kind <= 2; ++kind)
                    for (int alpha : alphas) {
                        // The key 0x336699 is the same one random_pixel plants, so key-coloured
                        // sources really occur.
                        const CBlendParams p = params(target, mode, kind, alpha, 0x336699);
                        // Mismatches are counted per parameter set across all lengths and
                        // repetitions. Only the first three are reported, so one broken path
                        // cannot flood the log.
                        int mismatches = 0;
                        for (int n : lengths) {
                            for (int rep = 0; rep < 4; ++rep) {
                                std::vector<uint32_t> src(n), dst(n);
                                for (auto& v : src) v = random_pixel(rng, 0x336699);
                                for (auto& v : dst) v = random_pixel(rng, 0x336699);
                                // Both rows start from the same target, so any difference comes
                                // from the implementation alone.
                                std::vector<uint32_t> ref = dst, fast = dst;
                                get_blend_row(p, CompositeImpl::Reference)(
                                    reinterpret_cast<uint8_t*>(ref.data()),
                                    reinterpret_cast<const uint8_t*>(src.data()), n, p);
                                get_blend_row(p, impl)(reinterpret_cast<uint8_t*>(fast.data()),
                                                       reinterpret_cast<const uint8_t*>(src.data()), n, p);
                                // Comparison is on whole 32-bit words, so a difference in any one
                                // channel counts.
                                for (int i = 0; i < n; ++i)
                                    if (ref[i] != fast[i] && ++mismatches <= 3)
                                        ADD_FAILURE() << composite_impl_name(impl) << " target " << target
                                                      << " mode " << mode << " kind " << kind << " alpha "
                                                      << alpha << ": d " << std::hex << dst[i] << " s "
                                                      << src[i] << " ref " << ref[i] << " fast " << fast[i];
                            }
                        }
                    }
    }
}

// Blending over another row gives what a copy of that row and a blend onto it give, for
// every implementation, into a separate row and in place; the rows around stay untouched.
TEST(CompositeBlend, BlendOverEqualsCopyThenBlend) {
    std::mt19937 rng(99);
    const int alphas[] = {0, 1, 128, 200, 254, 255};
    const int lengths[] = {1, 5, 8, 9, 16, 17, 40};
    std::vector<CompositeImpl> impls = vector_impls();
    // The reference is added here because blend-over is judged against the reference blend row,
    // not against itself.
    impls.push_back(CompositeImpl::Reference);
    for (CompositeImpl impl : impls)
        for (int target = 1; target <= 2; ++target)
            for (int mode = 0; mode <= 4; ++mode)
                for (int kind = 1; kind <= 2; ++kind)
                    for (int alpha : alphas)
                        for (int n : lengths) {
                            const CBlendParams p = params(target, mode, kind, alpha, 0x336699);
                            std::vector<uint32_t> src(n), under(n);
                            for (auto& v : src) v = random_pixel(rng, 0x336699);
                            for (auto& v : under) v = random_pixel(rng, 0x336699);
                            // The expected row: under copied, then blended in place by the
                            // reference row.
                            std::vector<uint32_t> ref = under;
                            get_blend_row(p, CompositeImpl::Reference)(reinterpret_cast<uint8_t*>(ref.data()),
                                                                       reinterpret_cast<const uint8_t*>(src.data()), n, p);
                            // One guard pixel on each side of the output.
                            std::vector<uint32_t> out(size_t(n) + 2, 0x12345678u), in_place = under;
                            // Output starts one word into out. The guard words at both ends catch
                            // any write before or after the n pixels.
                            get_blend_over(p, impl)(reinterpret_cast<uint8_t*>(out.data() + 1),
                                                    reinterpret_cast<const uint8_t*>(under.data()),
                                                    reinterpret_cast<const uint8_t*>(src.data()), n, p);
                            // Target and under are the same buffer here. Each pixel must be read
                            // before it is written.
                            get_blend_over(p, impl)(reinterpret_cast<uint8_t*>(in_place.data()),
                                                    reinterpret_cast<const uint8_t*>(in_place.data()),
                                                    reinterpret_cast<const uint8_t*>(src.data()), n, p);
                            // Applies to each assertion below, so a failure names the exact
                            // parameter set.
                            SCOPED_TRACE(testing::Message() << composite_impl_name(impl) << " target " << target
                                                            << " mode " << mode << " kind " << kind << " alpha "
                                                            << alpha << " n " << n);
                            // The guard word before the output must still hold 0x12345678.
                            ASSERT_EQ(out.front(), 0x12345678u);
                            ASSERT_EQ(out.back(), 0x12345678u);
                            // Only the n words between the guards are compared with the reference.
                            ASSERT_EQ(std::vector<uint32_t>(out.begin() + 1, out.end() - 1), ref);
                            ASSERT_EQ(in_place, ref);
                        }
}

// Exhaustive over the alpha-target division for one channel: every (da, sa) pair with a
// few colours, so that a single rounding difference anywhere would show.
TEST(CompositeBlend, AlphaTargetDivisionExhaustive) {
    // 65536 pixels, one for each pair of target alpha da and source alpha sa, ordered by da and
    // then sa.
    std::vector<uint32_t> src, dst;
    for (int da = 0; da < 256; ++da)
        for (int sa = 0; sa < 256; ++sa) {
            // v mixes both alphas so the colours change from pair to pair. For da 1 and sa 2, v =
            // 7 + 26 = 33, so the target is 0x0121DE10 and the source is 0x02DE21FF.
            const int v = (da * 7 + sa * 13) & 255;
            dst.push_back(uint32_t(da) << 24 | uint32_t(v) << 16 | uint32_t(255 - v) << 8 | uint32_t(v / 2));
            src.push_back(uint32_t(sa) << 24 | uint32_t(255 - v) << 16 | uint32_t(v) << 8 | 255u);
        }
    // n is 256 x 256 = 65536.
    const int n = int(src.size());
    for (CompositeImpl impl : vector_impls())
        for (int mode : {0, 1, 2, 4})
            for (int alpha : {255, 180}) {
                // Target format 2 is the one whose hand cases divide by the output alpha.
                const CBlendParams p = params(2, mode, 2, alpha);
                std::vector<uint32_t> ref = dst, fast = dst;
                get_blend_row(p, CompositeImpl::Reference)(reinterpret_cast<uint8_t*>(ref.data()),
                                                           reinterpret_cast<const uint8_t*>(src.data()), n, p);
                get_blend_row(p, impl)(reinterpret_cast<uint8_t*>(fast.data()),
                                       reinterpret_cast<const uint8_t*>(src.data()), n, p);
                EXPECT_EQ(ref, fast) << composite_impl_name(impl) << " mode " << mode << " alpha " << alpha;
            }
}

// Every pair of colour values under a cross-fade's constant output alpha: an opaque page
// at each opacity over a target whose alpha is one value per row (as under a background,
// where the vector path reuses its reciprocal) or changes every pixel. Whole quotients,
// where the division-free path must defer to the division, come up in every row.
TEST(CompositeBlend, AlphaTargetQuotientsExhaustive) {
    // Row index i is d x 256 + s, so every pair of values d and s occurs once.
    std::vector<uint32_t> src, uniform;
    for (int d = 0; d < 256; ++d)
        for (int s = 0; s < 256; ++s) {
            src.push_back(uint32_t(s) << 16 | uint32_t(255 - s) << 8 | uint32_t(s ^ d) | 0xFF000000u);
            // The alpha byte is left 0 here so each da case can OR its own alpha in.
            uniform.push_back(uint32_t(d) << 16 | uint32_t(d ^ 0x5A) << 8 | uint32_t(255 - d));
        }
    const int n = int(src.size());
    for (CompositeImpl impl : vector_impls())
        for (int alpha = 1; alpha < 255; alpha = alpha == 243 ? 254 : alpha + 11)
            for (int da : {255, 254, 200, 128, 1, -1}) {
                std::vector<uint32_t> dst = uniform;
                // OR is enough because uniform's top byte is zero.
                for (int i = 0; i < n; ++i) dst[size_t(i)] |= uint32_t(da < 0 ? (i * 37) & 255 : da) << 24;
                // Mode 0 with an opaque source at reduced opacity, the cross-fade described above.
                const CBlendParams p = params(2, 0, 1, alpha);
                std::vector<uint32_t> ref = dst, fast = dst;
                get_blend_row(p, CompositeImpl::Reference)(reinterpret_cast<uint8_t*>(ref.data()),
                                                           reinterpret_cast<const uint8_t*>(src.data()), n, p);
                get_blend_row(p, impl)(reinterpret_cast<uint8_t*>(fast.data()),
                                       reinterpret_cast<const uint8_t*>(src.data()), n, p);
                // ASSERT ends the test at the first bad combination, because printing two
                // 65536-word rows per failure would bury the rest.
                ASSERT_EQ(ref, fast) << composite_impl_name(impl) << " alpha " << alpha << " da " << da;
            }
}

TEST(CompositeBlend, CopyRowMakesOpaqueSourceOpaque) {
    const uint32_t src[3] = {0x00102030u, 0x7F405060u, 0xFF000000u};
    uint32_t dst[3] = {};
    // Under Opaque, each word comes out with its top byte at 255 and its colour bytes unchanged.
    copy_row(reinterpret_cast<uint8_t*>(dst), reinterpret_cast<const uint8_t*>(src), 3, PixelFormat::Opaque);
    EXPECT_EQ(dst[0], 0xFF102030u);
    EXPECT_EQ(dst[1], 0xFF405060u);
    // Under Alpha, the words are copied unchanged, including a zero top byte.
    copy_row(reinterpret_cast<uint8_t*>(dst), reinterpret_cast<const uint8_t*>(src), 3, PixelFormat::Alpha);
    EXPECT_EQ(dst[0], 0x00102030u);
    EXPECT_EQ(dst[1], 0x7F405060u);
}

TEST(CompositeBlend, BlendRectTouchesOnlyItsRectangleAndBumpsSerial) {
    // The target is 8 x 6 opaque black. The source is 4 x 4 opaque white, so any covered pixel
    // turns white at full opacity.
    auto target = make_surface(8, 6, PixelFormat::Opaque);
    auto source = make_surface(4, 4, PixelFormat::Alpha);
    ASSERT_TRUE(target && source);
    target->fill(0xFF000000u);
    source->fill(0xFFFFFFFFu);
    // The serial is read before blending, so the change can be seen afterwards.
    const uint32_t serial = target->get_serial();
    // The expectations below place the covered area at target x 2 to 4 and y 1 to 2, which is 3
    // pixels wide and 2 high.
    blend_rect(*target, 2, 1, *source, 1, 1, 3, 2, params(1, 0, 1, 255));
    EXPECT_NE(target->get_serial(), serial);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(target->get_pixel(x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
}

// ---- resampling ----

struct Image {
    // Owns the pixel and mask bytes and the row-pointer arrays. src points into these vectors, so
    // they must not be resized after make_image.
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> mask;
    std::vector<const uint8_t*> rows, mask_rows;
    CResampleSource src;
};

// Fills a w x h image and optional mask with random bytes and points im.src at them. Rows are
// packed w x 4 bytes apart, and the mask has one byte per pixel.
void make_image(Image& im, std::mt19937& rng, int w, int h, int format, bool masked, bool interpolate) {
    im.pixels.resize(size_t(w) * h * 4);
    for (auto& b : im.pixels) b = uint8_t(rng());
    im.rows.clear();
    for (int y = 0; y < h; ++y) im.rows.push_back(im.pixels.data() + size_t(y) * w * 4);
    im.mask_rows.clear();
    if (masked) {
        im.mask.resize(size_t(w) * h);
        for (auto& b : im.mask) b = uint8_t(rng());
        for (int y = 0; y < h; ++y) im.mask_rows.push_back(im.mask.data() + size_t(y) * w);
    }
    // Resets src so that fields not set below keep their defaults, not values from an earlier
    // image.
    im.src = CResampleSource();
    im.src.image_rows = im.rows.data();
    im.src.mask_rows = masked ? im.mask_rows.data() : nullptr;
    im.src.image_format = static_cast<PixelFormat>(format);
    im.src.width = w;
    im.src.height = h;
    im.src.interpolate = interpolate;
}

TEST(CompositeResample, BilinearWeightsByHand) {
    // One 2 x 2 grey image; the sample point halfway between all four pixels has
    // fx = fy = 128: weights 64, 65, 64, 65.
    std::mt19937 rng(1);
    Image im;
    make_image(im, rng, 2, 2, 2, false, true);
    // Each pixel gets its value in all four bytes, including the fourth.
    const uint8_t v[4] = {0, 100, 200, 255};  // p00, p10, p01, p11
    for (int i = 0; i < 4; ++i) std::memset(im.pixels.data() + 4 * i, v[i], 4);
    // The reference path is checked too, because the value 139 is worked out by hand.
    for (CompositeImpl impl : {CompositeImpl::Reference, CompositeImpl::Sse2, CompositeImpl::Avx2}) {
        if (!composite_impl_available(impl)) continue;
        uint8_t out[4];
        // Positions and steps are 16.16 fixed point: 0x8000 is half a pixel, so the single sample
        // sits at (0.5, 0.5). The call returns false here, with the sample inside the image.
        EXPECT_FALSE(get_resample_row(impl)(out, 1, 0x8000, 0x8000, 0, 0, im.src));
        // 0 + 100 x 65 / 256 + 200 x 64 / 256 + 255 x 65 / 256 = 0 + 25 + 50 + 64
        for (int c = 0; c < 4; ++c) EXPECT_EQ(out[c], 139) << composite_impl_name(impl);
    }
}

TEST(CompositeResample, NearestMaskAndOutside) {
    std::mt19937 rng(2);
    Image im;
    // A 2 x 1 masked image, read without interpolation.
    make_image(im, rng, 2, 1, 1, true, false);
    // The pixels' own fourth bytes (0 and 7) do not appear in the output. Format 1 gives alpha
    // 255, which is then scaled by the mask.
    const uint8_t px[8] = {10, 20, 30, 0, 40, 50, 60, 7};
    std::memcpy(im.pixels.data(), px, 8);
    im.mask[0] = 255;
    im.mask[1] = 127;
    for (CompositeImpl impl : {CompositeImpl::Reference, CompositeImpl::Sse2, CompositeImpl::Avx2}) {
        if (!composite_impl_available(impl)) continue;
        uint8_t out[12];
        // positions -1, 0, 1: the first lies outside
        EXPECT_TRUE(get_resample_row(impl)(out, 3, -0x10000, 0, 0x10000, 0, im.src));
        const uint8_t expected[12] = {0, 0, 0, 0,
                                      // format 1: alpha 255, masked by 255: 255 x 256 / 256
                                      10, 20, 30, 255,
                                      // 255 x 128 / 256 = 127
                                      40, 50, 60, 127};
        EXPECT_EQ(0, std::memcmp(out, expected, 12)) << composite_impl_name(impl);
    }
}

// Random images through random affine walks (turns, scales, mirrors, far-away starts),
// with and without mask and interpolation, both image formats.
TEST(CompositeResample, VectorPathsMatchReference) {
    std::mt19937 rng(99);
    // The angle covers a full turn. The scale runs from 0.2 to 3, which the steps divide by.
    std::uniform_real_distribution<double> angle(0, 6.2831853), scale(0.2, 3.0);
    for (CompositeImpl impl : vector_impls()) {
        for (int trial = 0; trial < 120; ++trial) {
            const int w = 1 + int(rng() % 40), h = 1 + int(rng() % 30);
            const int format = 1 + int(rng() % 2);
            const bool masked = rng() % 2, interpolate = rng() % 3 != 0;
            Image im;
            make_image(im, rng, w, h, format, masked, interpolate);
            CResampleWalk walk;
            const double t = angle(rng), s = scale(rng);
            const double mirror = rng() % 4 == 0 ? -1.0 : 1.0;
            // The steps are cos t / s and sin t / s in 16.16, with mirror negating dxx and dxy.
            // For t = 0, s = 2 and no mirror, dxx = dyy = 32768 and the other two are 0.
            walk.dxx = int64_t(std::cos(t) / s * mirror * 65536);
            walk.dyx = int64_t(std::sin(t) / s * 65536);
            walk.dxy = int64_t(-std::sin(t) / s * mirror * 65536);
            walk.dyy = int64_t(std::cos(t) / s * 65536);
            // rng() % (2w pixels) minus w/2 puts x0 between -w/2 and 1.5w pixels, so walks start
            // left of, inside and right of the image.
            walk.x0 = int64_t(rng() % (w * 2 * 65536)) - int64_t(w) * 65536 / 2;
            walk.y0 = int64_t(rng() % (h * 2 * 65536)) - int64_t(h) * 65536 / 2;
            // 2^40 in 16.16 is 2^24 pixels to the left. This applies to 12 of the 120 trials.
            if (trial % 10 == 0) walk.x0 -= int64_t(1) << 40;  // wholly outside
            const int ow = 1 + int(rng() % 50), oh = 1 + int(rng() % 40);
            auto ref = make_surface(ow, oh, PixelFormat::Alpha), fast = make_surface(ow, oh, PixelFormat::Alpha);
            ASSERT_TRUE(ref && fast);
            // Both outputs use the same walk and image, and their returned flags must agree as
            // well as their pixels.
            const bool o1 = resample_rect(*ref, im.src, walk, CompositeImpl::Reference);
            const bool o2 = resample_rect(*fast, im.src, walk, impl);
            EXPECT_EQ(o1, o2);
            // bad limits the printed mismatches for one trial.
            int bad = 0;
            for (int y = 0; y < oh; ++y)
                for (int x = 0; x < ow && bad < 3; ++x)
                    if (ref->get_pixel(x, y) != fast->get_pixel(x, y))
                        ADD_FAILURE() << composite_impl_name(impl) << " trial " << trial << " at " << x << ","
                                      << y << ": " << std::hex << ref->get_pixel(x, y) << " vs "
                                      << fast->get_pixel(x, y) << (++bad ? "" : "");
        }
    }
}

} // namespace
