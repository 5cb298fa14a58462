/*
 * Each operation folds the new step into the coefficients as a right-multiplication and then snaps
 * near-zero values. Inversion and the determinant test work in double, and the comparisons use an
 * absolute 2^-23 tolerance.
 */
#include "gfx/matrix.h"

#include <cmath>

namespace corvane {

namespace {

inline float snapped(float v) { return std::fabs(v) < CMatrix2D::kEpsilon ? 0.0f : v; }
// The tolerance is absolute. For translations near 1000, the float spacing of about 6e-5 exceeds
// it, so such values compare exactly.
inline bool near(float x, float y) { return std::fabs(x - y) < CMatrix2D::kEpsilon; }
inline bool usable_determinant(double det) { return det != 0.0 && std::isfinite(det); }

} // namespace

// Example: rotate(pi/2) in float gives a cosine of about -4.4e-8, which is below 2^-23 (about
// 1.19e-7), so a and d become exactly 0.
void CMatrix2D::snap() {
    a = snapped(a);
    b = snapped(b);
    tx = snapped(tx);
    c = snapped(c);
    d = snapped(d);
    ty = snapped(ty);
}

CMatrix2D& CMatrix2D::translate(float dx, float dy) {
    // A right-multiplied translation moves the origin in the current frame. After scale(2, 2),
    // translate(1, 0) adds 2 to tx.
    tx += a * dx + b * dy;
    ty += c * dx + d * dy;
    snap();
    return *this;
}

CMatrix2D& CMatrix2D::scale(float sx, float sy) {
    a *= sx;
    c *= sx;
    b *= sy;
    d *= sy;
    snap();
    return *this;
}

CMatrix2D& CMatrix2D::rotate(float radians) {
    const float s = std::sin(radians);
    const float k = std::cos(radians);
    const float na = a * k + b * s, nb = b * k - a * s;
    const float nc = c * k + d * s, nd = d * k - c * s;
    a = na;
    b = nb;
    c = nc;
    d = nd;
    snap();
    return *this;
}

bool CMatrix2D::is_invertible() const {
    return usable_determinant(double(a) * double(d) - double(b) * double(c));
}

bool CMatrix2D::invert(CMatrix2D& out) const {
    // Double products cannot overflow for any float coefficients, so only a zero, NaN or infinite
    // determinant is refused, which is the same test is_invertible uses.
    const double det = double(a) * double(d) - double(b) * double(c);
    if (!usable_determinant(det)) {
        out = CMatrix2D();
        return true;
    }
    const double ia = double(d) / det, ib = -double(b) / det;
    const double ic = -double(c) / det, id = double(a) / det;
    out.a = float(ia);
    out.b = float(ib);
    out.c = float(ic);
    out.d = float(id);
    out.tx = float(-(ia * double(tx) + ib * double(ty)));
    out.ty = float(-(ic * double(tx) + id * double(ty)));
    out.snap();
    return false;
}

bool CMatrix2D::operator==(const CMatrix2D& o) const {
    return equal_linear(o) && near(tx, o.tx) && near(ty, o.ty);
}

bool CMatrix2D::equal_linear(const CMatrix2D& o) const {
    return near(a, o.a) && near(b, o.b) && near(c, o.c) && near(d, o.d);
}

} // namespace corvane
