#pragma once
// The 2D affine transform of display objects: x' = a x + b y + tx, y' = c x + d y + ty.
// Every operation multiplies on the right (the new operation applies to points first)
// and then snaps coefficients below 2^-23 to exactly 0, so that a quarter turn gives an
// exact axis-aligned matrix that the compositor can treat as such.
namespace corvane {

class CMatrix2D {
public:
    static constexpr float kEpsilon = 1.0f / 8388608.0f;  // 2^-23

    CMatrix2D() = default;
    CMatrix2D(float a, float b, float tx, float c, float d, float ty)
        : a(a), b(b), tx(tx), c(c), d(d), ty(ty) {}

    CMatrix2D& translate(float dx, float dy);
    CMatrix2D& scale(float sx, float sy);
    CMatrix2D& rotate(float radians);

    // Maps (x, y); computed in double from the single-precision coefficients.
    void transform(double x, double y, double& ox, double& oy) const {
        ox = double(a) * x + double(b) * y + double(tx);
        oy = double(c) * x + double(d) * y + double(ty);
    }
    // The inverse map. True when the matrix is singular (out is then the identity).
    [[nodiscard]] bool invert(CMatrix2D& out) const;
    // Whether invert succeeds, without computing the inverse.
    bool is_invertible() const;

    // Every coefficient within 2^-23.
    bool operator==(const CMatrix2D& o) const;
    bool operator!=(const CMatrix2D& o) const { return !(*this == o); }
    // a, b, c, d within 2^-23.
    bool equal_linear(const CMatrix2D& o) const;
    bool has_rotation_or_scale() const { return a != 1.0f || b != 0.0f || c != 0.0f || d != 1.0f; }

    float a = 1.0f, b = 0.0f, tx = 0.0f;
    float c = 0.0f, d = 1.0f, ty = 0.0f;

private:
    void snap();
};

} // namespace corvane
