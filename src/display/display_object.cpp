/*
 * Gives every display object its shared property set and its two per-frame walks. Each setter
 * ignores an unchanged value and otherwise calls changed with the flags naming what must be
 * redone. changed also bumps the revision, which serves as the content signature. render compares
 * the incoming parent matrix with the stored one and rebuilds the world matrix only when flagged.
 * It then hands the world matrix, the combined opacity and the flags seen on entry to the
 * on_prepare or on_draw hook that subclasses override. collect_bounds maps the object's rectangle
 * through the same transform.
 */
#include "display/display_object.h"

namespace corvane {

namespace {

// The single-precision pi that rotations use.
constexpr float kPi = 3.1415927f;

} // namespace

// std::make_shared cannot reach the protected copy constructor, hence the explicit new; without
// copy_state a default object is returned.
std::shared_ptr<IDisplayObject> CDisplayObject::clone(bool copy_state) const {
    if (copy_state) return std::shared_ptr<CDisplayObject>(new CDisplayObject(*this));
    return std::make_shared<CDisplayObject>();
}

void CDisplayObject::set_left(int v) {
    if (v == m_left) return;
    m_left = v;
    changed(kChangeMatrix);
}

void CDisplayObject::set_top(int v) {
    if (v == m_top) return;
    m_top = v;
    changed(kChangeMatrix);
}

// Flag 0 leaves the matrix and picture flags alone, but the revision still moves, so the signature
// shows the change.
void CDisplayObject::set_alpha(int v) {
    if (v == m_alpha) return;
    m_alpha = v;
    changed(0);
}

void CDisplayObject::set_anchorx(int v) {
    if (v == m_anchorx) return;
    m_anchorx = v;
    changed(kChangeMatrix);
}

void CDisplayObject::set_anchory(int v) {
    if (v == m_anchory) return;
    m_anchory = v;
    changed(kChangeMatrix);
}

// Scaling, rotating and mirroring mark both matrix and picture, whereas left, top and the anchors
// mark only the matrix.
void CDisplayObject::set_xscale(int32_t v) {
    if (v == m_xscale) return;
    m_xscale = v;
    changed(kChangeMatrix | kChangePicture);
}

void CDisplayObject::set_yscale(int32_t v) {
    if (v == m_yscale) return;
    m_yscale = v;
    changed(kChangeMatrix | kChangePicture);
}

void CDisplayObject::set_rotate(int degrees) {
    // The remainder keeps the sign: 370 -> 10, -370 -> -10.
    const int v = degrees % 360;
    // Compared after the reduction, so setting 370 over a stored 10 changes nothing.
    if (v == m_rotate) return;
    m_rotate = v;
    changed(kChangeMatrix | kChangePicture);
}

void CDisplayObject::set_reversex(bool v) {
    if (v == m_reversex) return;
    m_reversex = v;
    changed(kChangeMatrix | kChangePicture);
}

void CDisplayObject::set_reversey(bool v) {
    if (v == m_reversey) return;
    m_reversey = v;
    changed(kChangeMatrix | kChangePicture);
}

void CDisplayObject::set_clip(const CRect& clip) {
    if (clip == m_clip) return;
    m_clip = clip;
    changed(kChangePicture);
}

void CDisplayObject::set_layermode(LayerMode mode) {
    if (mode == m_layermode) return;
    m_layermode = mode;
    // Only a switch into ColorKey asks for the key to be applied again; any other mode only bumps
    // the revision.
    changed(mode == LayerMode::ColorKey ? kChangeColorKey : 0);
}

void CDisplayObject::set_visible(bool v) {
    if (v == m_visible) return;
    m_visible = v;
    changed(0);
}

// Read from the last call back, the anchor is the pivot: with anchor (10, 20), that local point is
// moved to the origin, left there by rotate, scale and mirror, moved back, and so lands at (left +
// 10, top + 20).
void CDisplayObject::apply_transform(CMatrix2D& m) const {
    m.translate(float(m_left), float(m_top));
    m.translate(float(m_anchorx), float(m_anchory));
    // Degrees to radians: 90 becomes about 1.5708.
    m.rotate(float(m_rotate) / 180.0f * kPi);
    // 16.16 to a factor: 0x18000 becomes 1.5, 0x10000 stays 1.
    m.scale(float(m_xscale) / 65536.0f, float(m_yscale) / 65536.0f);
    if (m_reversex) m.scale(-1.0f, 1.0f);
    if (m_reversey) m.scale(1.0f, -1.0f);
    // Negated in 64 bits: the anchor may be INT_MIN.
    m.translate(float(-int64_t(m_anchorx)), float(-int64_t(m_anchory)));
}

void CDisplayObject::update_matrix() {
    // Uses the parent stored by the last render, so a call from outside render rebuilds against
    // the previous frame's parent.
    m_world = m_parent;
    apply_transform(m_world);
    m_flags &= ~kChangeMatrix;
}

void CDisplayObject::render(const CMatrix2D& parent, float opacity, int pass) {
    // Zero or negative scales hide the object (mirroring is reversex/reversey).
    if (m_xscale < 1 || m_yscale < 1) return;
    // Parents that agree per equal_linear only need a new matrix; otherwise the picture is flagged
    // as changed too.
    if (parent != m_parent) {
        m_flags |= parent.equal_linear(m_parent) ? kChangeMatrix : kChangeMatrix | kChangePicture;
        m_parent = parent;
    }
    // Taken before update_matrix clears kChangeMatrix, so the hooks still learn that the matrix
    // moved.
    const int flags = m_flags;
    if (m_flags & kChangeMatrix) update_matrix();
    if (!m_visible) return;
    // Alpha 255 under opacity 128 gives 128; alpha 128 under opacity 255 also gives 128.
    const float o = float(m_alpha) * opacity / 255.0f;
    // The prepare hook runs even at zero opacity, while drawing is skipped below kEpsilon and
    // kChangePicture is cleared only after an actual draw, so a change made while transparent is
    // still reported when the object shows again.
    if (pass == 0) {
        on_prepare(m_world, o, flags);
    } else if (o >= CMatrix2D::kEpsilon) {
        on_draw(m_world, o, flags);
        m_flags &= ~kChangePicture;
    }
}

void CDisplayObject::on_prepare(const CMatrix2D&, float, int) {}
void CDisplayObject::on_draw(const CMatrix2D&, float, int) {}

void CDisplayObject::collect_bounds(std::vector<CQuad>& list, const CMatrix2D& parent,
                                    bool skip_own_transform) {
    const int w = get_width(), h = get_height();
    // The base object reports width and height 0, so by itself it adds no quad.
    if (w <= 0 || h <= 0) return;
    CMatrix2D m = parent;
    if (!skip_own_transform) apply_transform(m);
    CQuad q;
    const double cx[4] = {0, double(w), double(w), 0};
    const double cy[4] = {0, 0, double(h), double(h)};
    for (int i = 0; i < 4; ++i) m.transform(cx[i], cy[i], q.x[i], q.y[i]);
    list.push_back(q);
}

} // namespace corvane
