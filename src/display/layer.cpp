#include "display/layer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gfx/composite.h"
#include "gfx/renderer.h"
#include "gfx/surface.h"

namespace corvane {

CLayer::CLayer(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CPointerContext> pointer)
    : m_renderer(std::move(renderer)), m_pointer(std::move(pointer)) {}

int CLayer::get_right() const {
    return int(std::clamp<int64_t>(int64_t(get_left()) + get_width() - 1, INT32_MIN, INT32_MAX));
}

int CLayer::get_bottom() const {
    return int(std::clamp<int64_t>(int64_t(get_top()) + get_height() - 1, INT32_MIN, INT32_MAX));
}

std::shared_ptr<IDisplayObject> CLayer::clone(bool copy_state) const {
    if (copy_state) return std::shared_ptr<CLayer>(new CLayer(*this));
    return std::make_shared<CLayer>(m_renderer, m_pointer);
}

uint64_t CLayer::get_content_signature() const {
    uint64_t h = CDisplayObject::get_content_signature();
    h = mix_signature(h, reinterpret_cast<uintptr_t>(m_image.get()));
    h = mix_signature(h, m_image ? m_image->get_serial() : 0);
    h = mix_signature(h, reinterpret_cast<uintptr_t>(m_mask.get()));
    h = mix_signature(h, m_mask ? m_mask->get_serial() : 0);
    return mix_signature(h, uint64_t(uint32_t(m_colorkey)));
}

CRect CLayer::get_source_region() const {
    if (!m_image) return CRect();
    const CRect whole = CRect::from_size(0, 0, m_image->get_width(), m_image->get_height());
    const CRect clip = get_clip();
    if (clip.get_width() == 0 || clip.get_height() == 0) return whole;
    return clip.intersect(whole);
}

EventHandler CLayer::get_event_handler(int kind) const {
    if (kind < 0 || kind >= kEventKinds) return {};
    return m_handlers[size_t(kind)];
}

bool CLayer::get_event_enabled(int kind) const {
    return kind >= 0 && kind < kEventKinds && m_enabled[size_t(kind)];
}

bool CLayer::has_any_handler() const {
    for (const auto& h : m_handlers)
        if (h) return true;
    return false;
}

void CLayer::set_event_handler(int kind, EventHandler handler) {
    if (kind < 0 || kind >= kEventKinds) return;
    // A rollout handler given to a layer that already lies under the pointer must not
    // report a rollover first: the hover state starts from a fresh hit test.
    if (kind == kEventRollout && get_visible() && !m_draggable && !has_any_handler()) m_hover = hit_test();
    m_handlers[size_t(kind)] = std::move(handler);
}

void CLayer::set_event_enabled(int kind, bool enabled) {
    if (kind >= 0 && kind < kEventKinds) m_enabled[size_t(kind)] = enabled;
}

void CLayer::set_visible(bool v) {
    // Likewise for a layer that appears under the pointer.
    if (v && !get_visible() && m_handlers[kEventRollout] && !m_draggable) m_hover = hit_test();
    CDisplayObject::set_visible(v);
}

void CLayer::set_image(std::shared_ptr<ISurface> image) {
    m_image = std::move(image);
    m_mask.reset();
    m_picture = CPicture();
    m_picture_valid = false;
    changed(kChangePicture | (get_layermode() == LayerMode::ColorKey ? kChangeColorKey : 0));
}

void CLayer::set_mask(std::shared_ptr<ISurface> mask) {
    if (!mask) {
        m_mask.reset();
        changed(kChangePicture);
        return;
    }
    if (!m_image) return;
    const PixelFormat f = m_image->get_format();
    if (f != PixelFormat::Opaque && f != PixelFormat::Alpha) return;
    if (mask->get_format() != PixelFormat::Grey || mask->get_width() != m_image->get_width() ||
        mask->get_height() != m_image->get_height())
        return;
    m_mask = std::move(mask);
    changed(kChangePicture);
}

void CLayer::set_colorkey(int rgb) {
    if (rgb == m_colorkey) return;
    m_colorkey = rgb;
    changed(kChangeColorKey);
}

void CLayer::update_matrix() {
    CDisplayObject::update_matrix();
    m_inverse_valid = !get_world_matrix().invert(m_inverse);
    m_matrix_new = true;
}

// ---- pointer ----

bool CLayer::hit_test() {
    IPointerInput* in = m_pointer ? m_pointer->input() : nullptr;
    if (!in) return false;
    int x = 0, y = 0;
    in->get_client_point(x, y);
    return hit_test_at(x, y);
}

bool CLayer::hit_test_at(int x, int y) {
    if (!m_image || !m_inverse_valid) return false;
    const CRect region = get_source_region();
    double lx, ly;
    m_inverse.transform(double(x) + 0.5, double(y) + 0.5, lx, ly);
    lx = std::floor(lx);
    ly = std::floor(ly);
    if (!(lx >= 0 && ly >= 0 && lx < region.get_width() && ly < region.get_height())) return false;
    m_image->lock();
    const uint32_t px = m_image->get_pixel(region.get_left() + int(lx), region.get_top() + int(ly));
    m_image->unlock();
    return int(px >> 24) >= m_threshold;
}

void CLayer::fire(int kind) {
    if (is_enabled_handler(kind) && m_pointer) m_pointer->post(m_handlers[size_t(kind)]);
}

void CLayer::start_drag() {
    if (!m_draggable) return;
    IPointerInput* in = m_pointer ? m_pointer->input() : nullptr;
    if (!in) return;
    fire(kEventDragIn);
    in->get_client_point(m_drag_px, m_drag_py);
    m_drag_left = get_left();
    m_drag_top = get_top();
}

void CLayer::on_prepare(const CMatrix2D&, float, int) {
    if (!m_draggable && !is_enabled_handler(kEventClick) && !is_enabled_handler(kEventRollover) &&
        !is_enabled_handler(kEventRollout))
        return;
    IPointerInput* in = m_pointer ? m_pointer->input() : nullptr;
    if (!in) return;
    const bool hit = hit_test();
    if (hit && !m_draggable && in->is_left_down_edge()) fire(kEventClick);
    if (hit && !m_hover) fire(kEventRollover);
    if (!hit && m_hover) fire(kEventRollout);
    if (m_draggable) {
        if (is_dragging()) {
            int px = 0, py = 0;
            in->get_client_point(px, py);
            set_left(int(int64_t(m_drag_left) + px - m_drag_px));
            set_top(int(int64_t(m_drag_top) + py - m_drag_py));
            // Show the new place in this very frame: the world matrix is rebuilt from the
            // parent (a plain translation would be wrong under a scaled parent).
            if (get_change_flags() & kChangeMatrix) update_matrix();
            if (!in->is_left_down()) {
                fire(kEventDragOut);
                m_drag_px = m_drag_py = -1;
            } else {
                fire(kEventDrag);
            }
        } else if (hit && in->is_left_down_edge()) {
            start_drag();
        }
    }
    m_hover = hit;
}

// ---- drawing ----

namespace {

constexpr double kFar = 1e9;

int to_int(double v) { return int(std::clamp(v, -kFar, kFar)); }

// The target pixels whose centres fall inside the transformed w x h rectangle's bounding
// box: [ceil(min - 0.5), ceil(max - 0.5)). Sampling at pixel centres keeps mirrored and
// turned pictures whole and in place, and a layer crossing x = 0 does not jump.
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
    const int l = to_int(std::ceil(minx - 0.5)), r = to_int(std::ceil(maxx - 0.5));
    const int t = to_int(std::ceil(miny - 0.5)), b = to_int(std::ceil(maxy - 0.5));
    return CRect::from_size(l, t, r - l, b - t);
}

int64_t fixed(double v) {
    return int64_t(std::llround(std::clamp(v * 65536.0, -1099511627776.0, 1099511627776.0)));
}

bool is_integral(double v) { return std::fabs(v - std::round(v)) < 1e-6; }

} // namespace

bool CLayer::content_changed(const CRect& region, bool smooth) const {
    const CPicture& p = m_picture;
    return p.image != m_image.get() || p.mask != m_mask.get() ||
           p.image_serial != (m_image ? m_image->get_serial() : 0) ||
           p.mask_serial != (m_mask ? m_mask->get_serial() : 0) || p.region != region ||
           p.smooth != smooth;
}

void CLayer::remember_sources(CPicture& pic, const CRect& region, const CMatrix2D& world, bool smooth) const {
    pic.image = m_image.get();
    pic.mask = m_mask.get();
    pic.image_serial = m_image ? m_image->get_serial() : 0;
    pic.mask_serial = m_mask ? m_mask->get_serial() : 0;
    pic.region = region;
    pic.matrix = world;
    pic.smooth = smooth;
}

// A pure move by whole pixels keeps the resampled picture: the same pixels land on
// shifted target positions. Anything else (a fractional move, a picture that had been
// clipped to the target) resamples again.
bool CLayer::reuse_moved_picture(const CRect& full_box, const CMatrix2D& world) {
    CPicture& p = m_picture;
    if (!m_picture_valid || !p.resampled || m_rebuild || !world.equal_linear(p.matrix)) return false;
    const double dx = double(world.tx) - double(p.matrix.tx);
    const double dy = double(world.ty) - double(p.matrix.ty);
    if (!is_integral(dx) || !is_integral(dy)) return false;
    const int ix = int(std::lround(dx)), iy = int(std::lround(dy));
    if (full_box.get_width() != p.full_box.get_width() || full_box.get_height() != p.full_box.get_height() ||
        full_box.get_left() != p.full_box.get_left() + ix || full_box.get_top() != p.full_box.get_top() + iy)
        return false;
    p.full_box = full_box;
    p.box = CRect::from_size(p.box.get_left() + ix, p.box.get_top() + iy, p.box.get_width(), p.box.get_height());
    p.matrix = world;
    return true;
}

void CLayer::prepare_transformed(const CMatrix2D& world, int flags, bool smooth) {
    if (!m_image || !get_visible()) return;
    const CRect region = get_source_region();
    const PixelFormat format = m_image->get_format();
    if (region.is_empty() || (format != PixelFormat::Opaque && format != PixelFormat::Alpha) || !m_inverse_valid) {
        m_picture_valid = false;
        return;
    }
    const bool changed_content = content_changed(region, smooth);
    if (!m_matrix_new && !(flags & kChangePicture) && !changed_content && m_picture_valid) return;

    const CRect full_box = centre_box(world, region.get_width(), region.get_height());
    m_matrix_new = false;
    const bool rotscale = world.has_rotation_or_scale();

    // Only moved, no mask: blend straight from the image (the clip is an offset).
    if (!rotscale && !m_mask) {
        CPicture p;
        p.surface = m_image;
        p.box = p.full_box = full_box;
        p.origin_x = region.get_left();
        p.origin_y = region.get_top();
        p.kind = format;
        remember_sources(p, region, world, smooth);
        m_picture = std::move(p);
        m_picture_valid = true;
        m_rebuild = false;
        return;
    }
    if (!(flags & kChangePicture) && !changed_content && reuse_moved_picture(full_box, world)) return;

    // Clip the box to the target: only what can be seen is resampled.
    std::shared_ptr<ISurface> target = m_renderer ? m_renderer->get_target() : nullptr;
    CRect box = full_box;
    if (target) box = full_box.intersect(CRect::from_size(0, 0, target->get_width(), target->get_height()));
    m_rebuild = box != full_box;
    m_picture_valid = false;
    if (box.is_empty()) return;

    auto surface = m_renderer ? m_renderer->create_surface() : std::make_shared<CSurface>();
    if (!surface || surface->create(box.get_width(), box.get_height(), PixelFormat::Alpha, 0)) return;

    // Row tables of the source region.
    std::vector<const uint8_t*> rows(size_t(region.get_height())), mask_rows;
    m_image->lock();
    if (m_mask) {
        m_mask->lock();
        mask_rows.resize(rows.size());
    }
    bool readable = true;
    for (int y = 0; y < region.get_height() && readable; ++y) {
        const uint8_t* r = m_image->get_row(region.get_top() + y);
        if (!r) readable = false;
        else rows[size_t(y)] = r + size_t(region.get_left()) * 4;
        if (m_mask) {
            const uint8_t* m = m_mask->get_row(region.get_top() + y);
            if (!m) readable = false;
            else mask_rows[size_t(y)] = m + size_t(region.get_left());
        }
    }
    bool outside = false;
    if (readable) {
        CResampleSource src;
        src.image_rows = rows.data();
        src.mask_rows = m_mask ? mask_rows.data() : nullptr;
        src.image_format = format;
        src.width = region.get_width();
        src.height = region.get_height();
        src.interpolate = smooth && rotscale;
        // Source position of the centre of the box's top-left pixel, in pixel-index space
        // (integer = pixel centre).
        double sx, sy;
        m_inverse.transform(box.get_left() + 0.5, box.get_top() + 0.5, sx, sy);
        CResampleWalk walk;
        walk.x0 = fixed(sx - 0.5);
        walk.y0 = fixed(sy - 0.5);
        walk.dxx = fixed(m_inverse.a);
        walk.dyx = fixed(m_inverse.c);
        walk.dxy = fixed(m_inverse.b);
        walk.dyy = fixed(m_inverse.d);
        outside = resample_rect(*surface, src, walk);
    }
    if (m_mask) m_mask->unlock();
    m_image->unlock();
    if (!readable) return;

    CPicture p;
    p.surface = std::move(surface);
    p.box = box;
    p.full_box = full_box;
    p.kind = format == PixelFormat::Opaque && !m_mask && !outside ? PixelFormat::Opaque : PixelFormat::Alpha;
    p.resampled = true;
    remember_sources(p, region, world, smooth);
    m_picture = std::move(p);
    m_picture_valid = true;
}

void CLayer::on_draw(const CMatrix2D& world, float opacity, int flags) {
    if (!m_image || !m_renderer) return;
    std::shared_ptr<ISurface> target = m_renderer->get_target();
    if (!target) return;
    const PixelFormat tf = target->get_format();
    if (tf != PixelFormat::Opaque && tf != PixelFormat::Alpha) return;
    prepare_transformed(world, flags, true);
    if (!m_picture_valid) return;

    const CRect whole = CRect::from_size(0, 0, target->get_width(), target->get_height());
    const CRect area = m_picture.box.intersect(whole);
    if (area.is_empty()) return;
    const int sx = m_picture.origin_x + area.get_left() - m_picture.box.get_left();
    const int sy = m_picture.origin_y + area.get_top() - m_picture.box.get_top();

    CBlendParams p;
    p.mode = get_layermode();
    p.source_format = m_picture.kind;
    p.target_format = tf;
    p.alpha = int(std::clamp(std::floor(double(opacity) + 0.5), 0.0, 255.0));
    p.colorkey = uint32_t(m_colorkey) & 0xFFFFFF;

    ISurface& src = *m_picture.surface;
    if (m_renderer->get_composition_mode() == kCompositionFirst) {
        // The first picture of an off-screen group replaces the target. A plain picture
        // is copied as it is; one with its own opacity or mode is blended onto the
        // cleared target so that neither is lost.
        const bool copy = p.mode == LayerMode::Normal && p.alpha == 255;
        if (!copy || area != whole) target->clear();
        if (copy) copy_rect(*target, area.get_left(), area.get_top(), src, sx, sy, area.get_width(),
                            area.get_height(), p.source_format);
        else blend_rect(*target, area.get_left(), area.get_top(), src, sx, sy, area.get_width(),
                        area.get_height(), p);
        m_renderer->set_composition_mode(kCompositionBlend);
        return;
    }
    blend_rect(*target, area.get_left(), area.get_top(), src, sx, sy, area.get_width(), area.get_height(), p);
}

} // namespace corvane
