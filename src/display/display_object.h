#pragma once
// Display objects: everything on screen (image layers, text layers, animations, groups)
// carries the same property set, composes it into an affine matrix and is walked twice a
// frame: `prepare` (pointer events) and `draw`.
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/geometry.h"
#include "gfx/layer_mode.h"
#include "gfx/matrix.h"

namespace corvane {

// Change flags.
enum : int {
    kChangeMatrix = 1,    // the world matrix must be recomputed
    kChangePicture = 2,   // the picture changed (cleared after a draw pass)
    kChangeColorKey = 4,  // the colour key must be applied again
};

// One transformed rectangle: four corners in target coordinates, in the order
// (0, 0), (w, 0), (w, h), (0, h) of the object's own space.
struct CQuad {
    double x[4];
    double y[4];
};

class IDisplayObject : public IRect {
public:
    // A new object of the same class bound to the same resources; with copy_state it
    // also copies every property, the matrices, the images and the event handlers.
    virtual std::shared_ptr<IDisplayObject> clone(bool copy_state) const = 0;
    // The two walks of a frame; opacity is 0..255.
    virtual void prepare(const CMatrix2D& parent, float opacity) = 0;
    virtual void draw(const CMatrix2D& parent, float opacity) = 0;

    virtual int get_alpha() const = 0;
    virtual int get_anchorx() const = 0;
    virtual int get_anchory() const = 0;
    virtual int32_t get_xscale() const = 0;  // 16.16 fixed point
    virtual int32_t get_yscale() const = 0;
    virtual int get_rotate() const = 0;      // whole degrees, -359..359
    virtual bool get_reversex() const = 0;
    virtual bool get_reversey() const = 0;
    virtual CRect get_clip() const = 0;
    virtual LayerMode get_layermode() const = 0;
    virtual bool get_visible() const = 0;
    virtual int get_change_flags() const = 0;

    virtual void set_left(int v) = 0;
    virtual void set_top(int v) = 0;
    virtual void set_alpha(int v) = 0;
    virtual void set_anchorx(int v) = 0;
    virtual void set_anchory(int v) = 0;
    virtual void set_xscale(int32_t v) = 0;
    virtual void set_yscale(int32_t v) = 0;
    virtual void set_rotate(int degrees) = 0;
    virtual void set_reversex(bool v) = 0;
    virtual void set_reversey(bool v) = 0;
    virtual void set_clip(const CRect& clip) = 0;
    virtual void set_layermode(LayerMode mode) = 0;
    virtual void set_visible(bool v) = 0;

    // Appends one quadrilateral per drawn rectangle (a group: its children's), mapped by
    // parent and, unless skip_own_transform, by the object's own transform.
    virtual void collect_bounds(std::vector<CQuad>& list, const CMatrix2D& parent,
                                bool skip_own_transform) = 0;

    // A value that changes whenever anything that affects the object's picture changed:
    // any property, an image's pixels, for a group any child or the child list. Groups
    // that cache a flattened picture compare it; the change flags cannot serve, because
    // the prepare pass consumes them and alpha and visibility set none.
    virtual uint64_t get_content_signature() const = 0;
};

using DisplayObjectPtr = std::shared_ptr<IDisplayObject>;

class CDisplayObject : public virtual IDisplayObject {
public:
    CDisplayObject() = default;

    int get_left() const override { return m_left; }
    int get_top() const override { return m_top; }
    int get_right() const override { return 0; }
    int get_bottom() const override { return 0; }
    int get_width() const override { return 0; }
    int get_height() const override { return 0; }
    std::shared_ptr<IDisplayObject> clone(bool copy_state) const override;
    void prepare(const CMatrix2D& parent, float opacity) override { render(parent, opacity, 0); }
    void draw(const CMatrix2D& parent, float opacity) override { render(parent, opacity, 1); }

    int get_alpha() const override { return m_alpha; }
    int get_anchorx() const override { return m_anchorx; }
    int get_anchory() const override { return m_anchory; }
    int32_t get_xscale() const override { return m_xscale; }
    int32_t get_yscale() const override { return m_yscale; }
    int get_rotate() const override { return m_rotate; }
    bool get_reversex() const override { return m_reversex; }
    bool get_reversey() const override { return m_reversey; }
    CRect get_clip() const override { return m_clip; }
    LayerMode get_layermode() const override { return m_layermode; }
    bool get_visible() const override { return m_visible; }
    int get_change_flags() const override { return m_flags; }

    void set_left(int v) override;
    void set_top(int v) override;
    void set_alpha(int v) override;
    void set_anchorx(int v) override;
    void set_anchory(int v) override;
    void set_xscale(int32_t v) override;
    void set_yscale(int32_t v) override;
    void set_rotate(int degrees) override;
    void set_reversex(bool v) override;
    void set_reversey(bool v) override;
    void set_clip(const CRect& clip) override;
    void set_layermode(LayerMode mode) override;
    void set_visible(bool v) override;

    void collect_bounds(std::vector<CQuad>& list, const CMatrix2D& parent,
                        bool skip_own_transform) override;
    uint64_t get_content_signature() const override { return m_revision; }

    // Multiplies the local transform onto m: translate (left, top), translate (anchor),
    // rotate, scale, mirror, translate (-anchor).
    virtual void apply_transform(CMatrix2D& m) const;
    // Common body of prepare (pass 0) and draw (pass 1).
    virtual void render(const CMatrix2D& parent, float opacity, int pass);
    // World matrix = last parent matrix x local transform; clears change bit 0.
    virtual void update_matrix();
    virtual void on_prepare(const CMatrix2D& world, float opacity, int flags);
    virtual void on_draw(const CMatrix2D& world, float opacity, int flags);

    const CMatrix2D& get_world_matrix() const { return m_world; }
    const CMatrix2D& get_parent_matrix() const { return m_parent; }
    // For owners whose picture changes without a property change (text, animations).
    void add_change_flags(int flags) {
        m_flags |= flags;
        ++m_revision;
    }

protected:
    CDisplayObject(const CDisplayObject&) = default;
    CDisplayObject& operator=(const CDisplayObject&) = default;
    void changed(int flags) {
        m_flags |= flags;
        ++m_revision;
    }
    void clear_change_flags(int flags) { m_flags &= ~flags; }

private:
    int m_left = 0;
    int m_top = 0;
    int m_alpha = 255;
    int m_anchorx = 0;
    int m_anchory = 0;
    int32_t m_xscale = 0x10000;
    int32_t m_yscale = 0x10000;
    int m_rotate = 0;
    bool m_reversex = false;
    bool m_reversey = false;
    CRect m_clip;
    LayerMode m_layermode = LayerMode::Normal;
    bool m_visible = true;
    int m_flags = kChangeMatrix | kChangePicture;
    CMatrix2D m_world;
    CMatrix2D m_parent;
    uint64_t m_revision = 1;
};

// Mixes a value into a running signature (for get_content_signature of compounds).
inline uint64_t mix_signature(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h * 0xBF58476D1CE4E5B9ull;
}

} // namespace corvane
