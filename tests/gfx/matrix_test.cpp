#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "display/display_object.h"
#include "gfx/matrix.h"

using namespace corvane;

namespace {

void expect_maps(const CMatrix2D& m, double x, double y, double ex, double ey) {
    double ox, oy;
    m.transform(x, y, ox, oy);
    EXPECT_NEAR(ox, ex, 1e-4) << "(" << x << "," << y << ")";
    EXPECT_NEAR(oy, ey, 1e-4) << "(" << x << "," << y << ")";
}

TEST(Matrix, OperationsMultiplyOnTheRight) {
    // translate then scale: the scale applies to points first
    CMatrix2D m;
    m.translate(10, 20).scale(2, 3);
    expect_maps(m, 1, 1, 12, 23);
    // translate after scale moves in scaled units
    CMatrix2D n;
    n.scale(2, 3).translate(10, 20);
    expect_maps(n, 0, 0, 20, 60);
    // a quarter turn clockwise on screen (y grows downward): x axis -> y axis
    CMatrix2D r;
    r.rotate(90.0f / 180.0f * 3.1415927f);
    expect_maps(r, 1, 0, 0, 1);
}

TEST(Matrix, SnapsTinyCoefficientsToZero) {
    CMatrix2D r;
    r.rotate(90.0f / 180.0f * 3.1415927f);
    // cos of the single-precision pi / 2 is about -4.4e-8: snapped, so the matrix is an
    // exact axis swap
    EXPECT_EQ(r.a, 0.0f);
    EXPECT_EQ(r.d, 0.0f);
    EXPECT_EQ(r.b, -1.0f);
    EXPECT_EQ(r.c, 1.0f);
    EXPECT_TRUE(r.has_rotation_or_scale());
    EXPECT_FALSE(CMatrix2D().translate(5, 5).has_rotation_or_scale());
}

TEST(Matrix, InverseAndEquality) {
    CMatrix2D m;
    m.translate(30, -7).rotate(0.7f).scale(1.5f, 0.5f);
    CMatrix2D inv;
    ASSERT_FALSE(m.invert(inv));
    double x, y, bx, by;
    m.transform(3, 4, x, y);
    inv.transform(x, y, bx, by);
    EXPECT_NEAR(bx, 3, 1e-4);
    EXPECT_NEAR(by, 4, 1e-4);

    CMatrix2D singular;
    singular.scale(0, 1);
    EXPECT_TRUE(singular.invert(inv));

    // The cheap test agrees with invert, whatever the coefficients.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const CMatrix2D& t : {m, singular, CMatrix2D(), CMatrix2D(inf, 0, 0, 0, 1, 0), CMatrix2D(1, nan, 0, 0, 1, 0),
                               CMatrix2D(3e38f, 0, 0, 0, 3e38f, 0), CMatrix2D(1e-30f, 0, 0, 0, 1e-30f, 0)})
        EXPECT_EQ(t.is_invertible(), !t.invert(inv));

    CMatrix2D a, b;
    b.tx = 1e-8f;  // below 2^-23
    EXPECT_TRUE(a == b);
    b.tx = 1e-3f;
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a.equal_linear(b));
    b.a = 1.001f;
    EXPECT_FALSE(a.equal_linear(b));
}

TEST(DisplayObject, LocalTransformTurnsAroundTheAnchor) {
    CDisplayObject o;
    o.set_anchorx(100);
    o.set_anchory(50);
    o.set_rotate(180);
    CMatrix2D m;
    o.apply_transform(m);
    // the anchor stays, the origin goes to the other side of it
    expect_maps(m, 100, 50, 100, 50);
    expect_maps(m, 0, 0, 200, 100);

    CDisplayObject p;
    p.set_left(10);
    p.set_xscale(0x20000);
    p.set_reversey(true);
    p.set_anchory(5);
    CMatrix2D q;
    p.apply_transform(q);
    expect_maps(q, 1, 0, 12, 10);  // (1, 0): x doubled, y mirrored about 5
    expect_maps(q, 0, 5, 10, 5);
}

TEST(DisplayObject, SettersSetTheirChangeFlags) {
    struct Case {
        const char* what;
        void (*apply)(CDisplayObject&);
        int flags;
    };
    const Case cases[] = {
        {"left", [](CDisplayObject& o) { o.set_left(3); }, 1},
        {"anchory", [](CDisplayObject& o) { o.set_anchory(3); }, 1},
        {"xscale", [](CDisplayObject& o) { o.set_xscale(5); }, 3},
        {"rotate", [](CDisplayObject& o) { o.set_rotate(5); }, 3},
        {"reversex", [](CDisplayObject& o) { o.set_reversex(true); }, 3},
        {"alpha", [](CDisplayObject& o) { o.set_alpha(3); }, 0},
        {"visible", [](CDisplayObject& o) { o.set_visible(false); }, 0},
        {"clip", [](CDisplayObject& o) { o.set_clip(CRect::from_size(0, 0, 4, 4)); }, 2},
        {"layermode colour key", [](CDisplayObject& o) { o.set_layermode(LayerMode::ColorKey); }, 4},
        {"layermode add", [](CDisplayObject& o) { o.set_layermode(LayerMode::Add); }, 0},
        {"same left", [](CDisplayObject& o) { o.set_left(0); }, 0},
    };
    for (const auto& c : cases) {
        CDisplayObject o;
        o.draw(CMatrix2D(), 255);  // clears the initial flags
        ASSERT_EQ(o.get_change_flags(), 0);
        const uint64_t sig = o.get_content_signature();
        c.apply(o);
        EXPECT_EQ(o.get_change_flags(), c.flags) << c.what;
        // Every real change shows in the signature, even those without a flag.
        EXPECT_EQ(o.get_content_signature() != sig, std::string(c.what) != "same left") << c.what;
    }
}

TEST(DisplayObject, RotateKeepsTheRemainderSign) {
    const int cases[][2] = {{450, 90}, {-90, -90}, {370, 10}, {-30, -30}, {-370, -10}, {720, 0}};
    for (const auto& c : cases) {
        CDisplayObject o;
        o.set_rotate(c[0]);
        EXPECT_EQ(o.get_rotate(), c[1]) << c[0];
    }
}

// Records which hooks ran.
class CProbe : public CDisplayObject {
public:
    std::vector<int> seen_flags;
    int prepared = 0, drawn = 0;
    float last_opacity = -1;

protected:
    void on_prepare(const CMatrix2D&, float o, int flags) override {
        ++prepared;
        last_opacity = o;
        seen_flags.push_back(flags);
    }
    void on_draw(const CMatrix2D&, float o, int flags) override {
        ++drawn;
        last_opacity = o;
        seen_flags.push_back(flags);
    }
};

TEST(DisplayObject, RenderRules) {
    CProbe o;
    o.set_alpha(128);
    o.prepare(CMatrix2D(), 255);
    o.draw(CMatrix2D(), 255);
    EXPECT_EQ(o.prepared, 1);
    EXPECT_EQ(o.drawn, 1);
    EXPECT_FLOAT_EQ(o.last_opacity, 128.0f);
    // hooks see the flags from before the matrix update; the draw clears bit 1
    EXPECT_EQ(o.seen_flags[0], 3);
    EXPECT_EQ(o.seen_flags[1], 2);
    EXPECT_EQ(o.get_change_flags(), 0);

    // a parent moved only: bit 0; a parent scaled: bits 0 and 1
    CMatrix2D moved;
    moved.translate(5, 0);
    o.draw(moved, 255);
    EXPECT_EQ(o.seen_flags.back(), 1);
    CMatrix2D scaled = moved;
    scaled.scale(2, 2);
    o.draw(scaled, 255);
    EXPECT_EQ(o.seen_flags.back(), 3);
    EXPECT_NEAR(o.get_world_matrix().a, 2.0f, 1e-6);

    // alpha 0 still prepares (pointer events) but does not draw
    o.set_alpha(0);
    const int drawn = o.drawn;
    o.prepare(scaled, 255);
    o.draw(scaled, 255);
    EXPECT_EQ(o.prepared, 2);
    EXPECT_EQ(o.drawn, drawn);

    // invisible or zero/negative scale: neither
    o.set_alpha(255);
    o.set_visible(false);
    o.prepare(scaled, 255);
    EXPECT_EQ(o.prepared, 2);
    o.set_visible(true);
    o.set_xscale(0);
    o.prepare(scaled, 255);
    o.set_xscale(-0x10000);
    o.prepare(scaled, 255);
    EXPECT_EQ(o.prepared, 2);
}

} // namespace
