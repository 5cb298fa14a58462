#pragma once
// Image layers: a display object showing a surface, with an optional 8-bit mask, a
// source clip, a colour key, a hit test, pointer events and dragging.
#include <array>
#include <cstdint>
#include <memory>

#include "display/display_object.h"
#include "display/pointer.h"
#include "gfx/surface_draw.h"

namespace corvane {

class IGraphicsRenderer;
class ISurface;

// Pointer event kinds.
enum : int {
    kEventClick = 0,
    kEventRollover = 1,
    kEventRollout = 2,
    kEventDragIn = 3,
    kEventDrag = 4,
    kEventDragOut = 5,
    kEventKinds = 6,
};

class ILayer : public virtual IDisplayObject {
public:
    virtual std::shared_ptr<ISurface> get_image() const = 0;
    virtual std::shared_ptr<ISurface> get_mask() const = 0;
    virtual int get_colorkey() const = 0;
    virtual int get_clickablethreshold() const = 0;
    virtual bool get_draggable() const = 0;
    virtual EventHandler get_event_handler(int kind) const = 0;
    virtual bool get_event_enabled(int kind) const = 0;
    virtual void set_image(std::shared_ptr<ISurface> image) = 0;
    // An empty surface removes the mask; an unacceptable one is ignored.
    virtual void set_mask(std::shared_ptr<ISurface> mask) = 0;
    virtual void set_colorkey(int rgb) = 0;
    virtual void set_clickablethreshold(int v) = 0;
    virtual void set_draggable(bool v) = 0;
    virtual void set_event_handler(int kind, EventHandler handler) = 0;
    virtual void set_event_enabled(int kind, bool enabled) = 0;
    // `announce`: the dragin handler runs (once per layer, not once per page).
    virtual void start_drag(bool announce) = 0;
};

using LayerPtr = std::shared_ptr<ILayer>;

// The image layer: the model (image, mask, clip, events, hit test, drag); the renderer
// draws it and prepares its picture in the layer's draw cache. Pointer handlers are
// queued on the pointer context (never run during the walk); without a context the layer
// has no pointer and fires nothing.
class CLayer : public ILayer, public CDisplayObject {
public:
    explicit CLayer(std::shared_ptr<IGraphicsRenderer> renderer,
                    std::shared_ptr<CPointerContext> pointer = {});

    // IDisplayObject
    int get_right() const override;
    int get_bottom() const override;
    int get_width() const override { return get_source_region().get_width(); }
    int get_height() const override { return get_source_region().get_height(); }
    std::shared_ptr<IDisplayObject> clone(bool copy_state) const override;
    void set_visible(bool v) override;
    uint64_t get_content_signature() const override;

    // ILayer
    std::shared_ptr<ISurface> get_image() const override { return m_image; }
    std::shared_ptr<ISurface> get_mask() const override { return m_mask; }
    int get_colorkey() const override { return m_colorkey; }
    int get_clickablethreshold() const override { return m_threshold; }
    bool get_draggable() const override { return m_draggable; }
    EventHandler get_event_handler(int kind) const override;
    bool get_event_enabled(int kind) const override;
    void set_image(std::shared_ptr<ISurface> image) override;
    void set_mask(std::shared_ptr<ISurface> mask) override;
    void set_colorkey(int rgb) override;
    void set_clickablethreshold(int v) override { m_threshold = v; }
    void set_draggable(bool v) override { m_draggable = v; }
    void set_event_handler(int kind, EventHandler handler) override;
    void set_event_enabled(int kind, bool enabled) override;
    void start_drag(bool announce) override;

    // The picture last prepared for drawing: the resampled surface, or the image itself
    // when the layer is only moved.
    std::shared_ptr<ISurface> get_transformed_image() const { return m_cache.surface(); }
    void set_rollout_handler(EventHandler handler) { set_event_handler(kEventRollout, std::move(handler)); }
    // Whether the pointer is over a pixel of the layer (see hit_test_at).
    bool hit_test();
    // Whether the client pixel (x, y) hits: its centre is mapped into the source region,
    // and the image pixel there must have an alpha byte of at least the threshold.
    bool hit_test_at(int x, int y);

    // The part of the image that is shown: the clip's intersection with the image (a clip
    // reaching beyond the image never reads outside it), or the whole image without a
    // clip; empty without an image.
    CRect get_source_region() const;
    // The target pixels the prepared picture covers (cut to the target when resampled).
    CRect get_box() const { return m_cache.box(); }
    bool is_dragging() const { return m_drag_px != -1 || m_drag_py != -1; }
    void set_pointer_context(std::shared_ptr<CPointerContext> pointer) { m_pointer = std::move(pointer); }
    const std::shared_ptr<CPointerContext>& get_pointer_context() const { return m_pointer; }

protected:
    CLayer(const CLayer&) = default;
    void update_matrix() override;
    void on_prepare(const CMatrix2D& world, float opacity, int flags) override;
    void on_draw(const CMatrix2D& world, float opacity, int flags) override;

private:
    bool is_enabled_handler(int kind) const { return m_handlers[size_t(kind)] && m_enabled[size_t(kind)]; }
    bool has_any_handler() const;
    void fire(int kind);

    std::shared_ptr<IGraphicsRenderer> m_renderer;
    std::shared_ptr<CPointerContext> m_pointer;
    std::shared_ptr<ISurface> m_image;
    std::shared_ptr<ISurface> m_mask;
    int m_colorkey = 0;
    int m_threshold = 0;
    bool m_draggable = false;
    std::array<EventHandler, kEventKinds> m_handlers;
    std::array<bool, kEventKinds> m_enabled{true, true, true, true, true, true};
    bool m_hover = false;
    int m_drag_px = -1, m_drag_py = -1;      // pointer at the press, (-1, -1) = no drag
    int m_drag_left = 0, m_drag_top = 0;     // layer position at the press
    CMatrix2D m_inverse;
    bool m_inverse_valid = true;
    CDrawCache m_cache;                      // what the renderer prepared for drawing
};

} // namespace corvane
