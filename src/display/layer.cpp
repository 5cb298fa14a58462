/*
 * Shows one surface on screen, optionally with a grey mask, a clip region and a colour key, and
 * reacts to the pointer. Drawing hands the world matrix, source region and flags to the renderer
 * together with the layer's own cache. Pointer handling uses the inverse of the world matrix,
 * which update_matrix keeps in step, to map the pointer back into image pixels. It then compares
 * the alpha there with a threshold. During the prepare pass on_prepare turns hit results into
 * click, rollover, rollout and drag events and posts their handlers through the shared pointer
 * context instead of calling them. m_hover carries the previous frame's hit into the next
 * comparison.
 */
#include "display/layer.h"

#include <algorithm>
#include <cmath>

#include "gfx/renderer.h"
#include "gfx/surface.h"

namespace corvane {

CLayer::CLayer(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CPointerContext> pointer)
    : m_renderer(std::move(renderer)), m_pointer(std::move(pointer)) {}

// Inclusive last column, summed in 64 bits and clamped: left 10 and width 5 give 14; width 0 gives
// left - 1.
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

// Besides the property revision it mixes in the identity and serial of the image and the mask, so
// swapping a surface or editing its pixels changes the value without a setter.
uint64_t CLayer::get_content_signature() const {
    uint64_t h = CDisplayObject::get_content_signature();
    h = mix_signature(h, reinterpret_cast<uintptr_t>(m_image.get()));
    h = mix_signature(h, m_image ? m_image->get_serial() : 0);
    h = mix_signature(h, reinterpret_cast<uintptr_t>(m_mask.get()));
    h = mix_signature(h, m_mask ? m_mask->get_serial() : 0);
    // Widened through uint32_t so that a key of -1 becomes 0xFFFFFFFF rather than being
    // sign-extended.
    return mix_signature(h, uint64_t(uint32_t(m_colorkey)));
}

CRect CLayer::get_source_region() const {
    if (!m_image) return CRect();
    const CRect whole = CRect::from_size(0, 0, m_image->get_width(), m_image->get_height());
    const CRect clip = get_clip();
    // A clip with zero width or height means the whole image; otherwise only its overlap with the
    // image is used.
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
    // The old mask is dropped along with the old image, and the cached drawing is forgotten.
    m_mask.reset();
    m_cache.forget();
    changed(kChangePicture | (get_layermode() == LayerMode::ColorKey ? kChangeColorKey : 0));
}

void CLayer::set_mask(std::shared_ptr<ISurface> mask) {
    if (!mask) {
        m_mask.reset();
        changed(kChangePicture);
        return;
    }
    // A non-null mask is accepted only over an Opaque or Alpha image and only when it is Grey and
    // exactly the image's size; otherwise the call is ignored and any earlier mask stays.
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
    // invert's result is negated here, so a valid inverse is recorded only when invert returns
    // false; while it is not valid every hit test misses.
    m_inverse_valid = !get_world_matrix().invert(m_inverse);
    // Marks the cache's box for recomputation because the placement moved.
    m_cache.box_stale = true;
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
    // Adding 0.5 samples the centre of the screen pixel; flooring the mapped point picks the image
    // pixel under it.
    m_inverse.transform(double(x) + 0.5, double(y) + 0.5, lx, ly);
    lx = std::floor(lx);
    ly = std::floor(ly);
    if (!(lx >= 0 && ly >= 0 && lx < region.get_width() && ly < region.get_height())) return false;
    CSurfaceLock lock(*m_image);
    // The local point is offset by the region's origin, so with a clip starting at (8, 8) local
    // (0, 0) reads image pixel (8, 8).
    const uint32_t px = m_image->get_pixel(region.get_left() + int(lx), region.get_top() + int(ly));
    // The top byte is the alpha: with threshold 128, a pixel 0x80RRGGBB is a hit and 0x7FRRGGBB is
    // not.
    return int(px >> 24) >= m_threshold;
}

void CLayer::fire(int kind) {
    // The handler is posted, not called, and only when enabled.
    if (is_enabled_handler(kind) && m_pointer) m_pointer->post(m_handlers[size_t(kind)]);
}

void CLayer::start_drag(bool announce) {
    if (!m_draggable) return;
    IPointerInput* in = m_pointer ? m_pointer->input() : nullptr;
    if (!in) return;
    if (announce) fire(kEventDragIn);
    // Remembers the press point and the layer's position, the base from which each drag frame is
    // measured.
    in->get_client_point(m_drag_px, m_drag_py);
    m_drag_left = get_left();
    m_drag_top = get_top();
}

void CLayer::on_prepare(const CMatrix2D&, float, int) {
    // With no dragging and no enabled click, rollover or rollout handler the layer does no hit
    // test at all.
    if (!m_draggable && !is_enabled_handler(kEventClick) && !is_enabled_handler(kEventRollover) &&
        !is_enabled_handler(kEventRollout))
        return;
    IPointerInput* in = m_pointer ? m_pointer->input() : nullptr;
    if (!in) return;
    const bool hit = hit_test();
    // A draggable layer gives no click; its press starts a drag instead.
    if (hit && !m_draggable && in->is_left_down_edge()) fire(kEventClick);
    if (hit && !m_hover) fire(kEventRollover);
    if (!hit && m_hover) fire(kEventRollout);
    if (m_draggable) {
        if (is_dragging()) {
            int px = 0, py = 0;
            in->get_client_point(px, py);
            // New place = start + pointer movement: start left 100, pressed at x 50, pointer now
            // at 70 gives 120; the sum runs in 64 bits before the cast.
            set_left(int(int64_t(m_drag_left) + px - m_drag_px));
            set_top(int(int64_t(m_drag_top) + py - m_drag_py));
            // Show the new place in this very frame: the world matrix is rebuilt from the
            // parent (a plain translation would be wrong under a scaled parent).
            if (get_change_flags() & kChangeMatrix) update_matrix();
            if (!in->is_left_down()) {
                fire(kEventDragOut);
                // On release the remembered press point is reset to -1 after DragOut is posted.
                m_drag_px = m_drag_py = -1;
            } else {
                fire(kEventDrag);
            }
        } else if (hit && in->is_left_down_edge()) {
            start_drag(true);
        }
    }
    // Stored last so the next frame compares its hit against this one.
    m_hover = hit;
}

// ---- drawing ----

void CLayer::on_draw(const CMatrix2D& world, float opacity, int flags) {
    // Nothing is drawn without an image or renderer; draw.changed passes the picture bit of the
    // flags seen on entry to render.
    if (!m_image || !m_renderer) return;
    CSurfaceDraw draw;
    draw.image = m_image;
    draw.mask = m_mask;
    draw.source = get_source_region();
    draw.transform = world;
    draw.mode = get_layermode();
    draw.opacity = opacity;
    draw.colorkey = uint32_t(m_colorkey);
    draw.smooth = true;
    draw.changed = (flags & kChangePicture) != 0;
    m_renderer->draw_surface(draw, m_cache);
}

} // namespace corvane
