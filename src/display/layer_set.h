#pragma once
// A node of the layer tree: a group of named children, or one display object, or one
// image layer, each in two pages. The front page is shown; tree operations change the
// back page, which a commit makes the front. Property setters reach both pages at once.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display/child_order.h"
#include "display/layer.h"

namespace corvane {

class CLayerSet;
using NodePtr = std::shared_ptr<CLayerSet>;
using ChildMap = std::map<std::string, NodePtr, CChildOrder>;

class CLayerSet : public ILayer {
public:
    enum Kind : int { kGroup = 0, kDisplay = 1, kImage = 2 };

    // A group.
    explicit CLayerSet(std::shared_ptr<IGraphicsRenderer> renderer);
    // One display object (kind 1), or one image layer (kind 2) when it is an ILayer.
    CLayerSet(std::shared_ptr<IGraphicsRenderer> renderer, DisplayObjectPtr object);
    ~CLayerSet() override;
    CLayerSet(const CLayerSet&) = delete;
    CLayerSet& operator=(const CLayerSet&) = delete;

    // IDisplayObject: getters read the front object, setters reach both pages.
    int get_left() const override { return front()->get_left(); }
    int get_top() const override { return front()->get_top(); }
    int get_right() const override { return front()->get_right(); }
    int get_bottom() const override { return front()->get_bottom(); }
    int get_width() const override { return front()->get_width(); }
    int get_height() const override { return front()->get_height(); }
    // Nodes are not cloned (pages share children); this clones the front object.
    std::shared_ptr<IDisplayObject> clone(bool copy_state) const override { return front()->clone(copy_state); }
    void prepare(const CMatrix2D& parent, float opacity) override { front()->prepare(parent, opacity); }
    void draw(const CMatrix2D& parent, float opacity) override { front()->draw(parent, opacity); }
    int get_alpha() const override { return front()->get_alpha(); }
    int get_anchorx() const override { return front()->get_anchorx(); }
    int get_anchory() const override { return front()->get_anchory(); }
    int32_t get_xscale() const override { return front()->get_xscale(); }
    int32_t get_yscale() const override { return front()->get_yscale(); }
    int get_rotate() const override { return front()->get_rotate(); }
    bool get_reversex() const override { return front()->get_reversex(); }
    bool get_reversey() const override { return front()->get_reversey(); }
    CRect get_clip() const override { return front()->get_clip(); }
    LayerMode get_layermode() const override { return front()->get_layermode(); }
    bool get_visible() const override { return front()->get_visible(); }
    int get_change_flags() const override { return front()->get_change_flags(); }
    void set_left(int v) override { both([&](IDisplayObject& o) { o.set_left(v); }); }
    void set_top(int v) override { both([&](IDisplayObject& o) { o.set_top(v); }); }
    void set_alpha(int v) override { both([&](IDisplayObject& o) { o.set_alpha(v); }); }
    void set_anchorx(int v) override { both([&](IDisplayObject& o) { o.set_anchorx(v); }); }
    void set_anchory(int v) override { both([&](IDisplayObject& o) { o.set_anchory(v); }); }
    void set_xscale(int32_t v) override { both([&](IDisplayObject& o) { o.set_xscale(v); }); }
    void set_yscale(int32_t v) override { both([&](IDisplayObject& o) { o.set_yscale(v); }); }
    void set_rotate(int v) override { both([&](IDisplayObject& o) { o.set_rotate(v); }); }
    void set_reversex(bool v) override { both([&](IDisplayObject& o) { o.set_reversex(v); }); }
    void set_reversey(bool v) override { both([&](IDisplayObject& o) { o.set_reversey(v); }); }
    void set_clip(const CRect& v) override { both([&](IDisplayObject& o) { o.set_clip(v); }); }
    void set_layermode(LayerMode v) override { both([&](IDisplayObject& o) { o.set_layermode(v); }); }
    void set_visible(bool v) override { both([&](IDisplayObject& o) { o.set_visible(v); }); }
    void collect_bounds(std::vector<CQuad>& list, const CMatrix2D& parent, bool skip) override {
        front()->collect_bounds(list, parent, skip);
    }
    uint64_t get_content_signature() const override;

    // ILayer: an image node forwards to its layer on both pages; other kinds do nothing.
    std::shared_ptr<ISurface> get_image() const override;
    std::shared_ptr<ISurface> get_mask() const override;
    int get_colorkey() const override;
    int get_clickablethreshold() const override;
    bool get_draggable() const override;
    EventHandler get_event_handler(int kind) const override;
    bool get_event_enabled(int kind) const override;
    void set_image(std::shared_ptr<ISurface> image) override;
    void set_mask(std::shared_ptr<ISurface> mask) override;
    void set_colorkey(int rgb) override;
    void set_clickablethreshold(int v) override;
    void set_draggable(bool v) override;
    void set_event_handler(int kind, EventHandler handler) override;
    void set_event_enabled(int kind, bool enabled) override;
    void start_drag(bool announce) override;

    // Walks of the back page (transitions show it before it is committed).
    virtual void prepare_back(const CMatrix2D& parent, float opacity);
    virtual void draw_back(const CMatrix2D& parent, float opacity);
    virtual int get_kind() const { return m_kind; }
    // The node at a dotted path below this one, in the back child pages; empty when any
    // name is missing or a name before the last is not a group.
    virtual NodePtr find(std::string_view path);
    virtual const ChildMap& get_children() const { return m_children[m_front_children]; }
    virtual const ChildMap& get_back_children() const { return m_children[m_back_children]; }
    virtual DisplayObjectPtr get_display() const { return m_display[m_front_display]; }
    // The back page's object, cloned from the front one on first use.
    virtual DisplayObjectPtr get_back_display();
    // A page's children (a group) or its object.
    virtual std::vector<DisplayObjectPtr> get_child_range(bool back) const;
    // Stores node at path in the back child pages (empty node: removes it), making the
    // groups on the way.
    virtual void set_child(std::string_view path, NodePtr node);
    virtual void set_intermediate_render(bool on);
    virtual void collect_back_bounds(std::vector<CQuad>& list, const CMatrix2D& parent);
    // Makes the back pages the front ones, children first.
    virtual void commit_back();
    virtual void prepare_children(const CMatrix2D& world, float opacity);
    virtual void draw_children(const CMatrix2D& world, float opacity);
    virtual std::vector<std::pair<std::string, NodePtr>> get_children_copy(bool back) const;
    virtual void collect_children_bounds(std::vector<CQuad>& list, const CMatrix2D& world);

    bool get_intermediate_render() const { return m_intermediate != nullptr; }
    const LayerPtr& get_intermediate_layer() const { return m_intermediate; }
    const std::shared_ptr<IGraphicsRenderer>& get_renderer() const { return m_renderer; }
    // The image layer of a page (kind 2).
    LayerPtr get_layer(bool back) const { return m_layer[back ? m_back_display : m_front_display]; }

protected:
    class CPropertyHolder;
    // The group node that set_child makes on the way to a deeper path.
    virtual NodePtr make_group() const;
    const IDisplayObject* front() const { return m_display[m_front_display].get(); }
    IDisplayObject* front() { return m_display[m_front_display].get(); }
    template <class F>
    void both(F&& f) {
        f(*m_display[m_front_display]);
        if (m_back_display != m_front_display && m_display[m_back_display] != m_display[m_front_display])
            f(*m_display[m_back_display]);
    }
    template <class F>
    void both_layers(F&& f) {
        if (m_kind != kImage) return;
        if (auto& l = m_layer[m_front_display]) f(*l);
        if (m_back_display != m_front_display && m_layer[m_back_display] &&
            m_layer[m_back_display] != m_layer[m_front_display])
            f(*m_layer[m_back_display]);
    }
    const ChildMap& active_children() const {
        return m_children[m_back_active ? m_back_children : m_front_children];
    }
    // Distinct objects of both pages (for releasing what they hold).
    std::vector<DisplayObjectPtr> distinct_displays() const;

    std::shared_ptr<IGraphicsRenderer> m_renderer;
    int m_kind = kGroup;
    DisplayObjectPtr m_display[2];
    LayerPtr m_layer[2];
    ChildMap m_children[2];
    int m_front_display = 0;
    int m_back_display = 0;
    int m_front_children = 0;
    int m_back_children = 0;
    LayerPtr m_intermediate;
    bool m_back_active = false;

private:
    void render_intermediate(const ChildMap& children);
    uint64_t children_signature(const ChildMap& children) const;

    uint64_t m_intermediate_signature = 0;
    std::shared_ptr<CLayerSet*> m_self;  // cleared by the destructor (see CPropertyHolder)
};

} // namespace corvane
