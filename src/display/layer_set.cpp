/*
 * Holds a tree of named nodes, each a group of children, an image layer or another display object,
 * with two pages for both its display object and its children: the front that is shown and the
 * back that edits go to. The first change after a commit copies the front into the back
 * (get_back_display, set_child), and commit_back walks the tree making each back page the front
 * and dropping the old one. Getters read the front page's layer, and setters go through
 * both_layers. A group draws its children through a property holder, either directly or flattened
 * into an intermediate layer that is reused while the children's signature is unchanged.
 * m_back_active, set around every back-page walk, makes the children of that walk use their back
 * pages too.
 */
#include "display/layer_set.h"

#include <cmath>

#include "display/layer.h"
#include "gfx/renderer.h"
#include "gfx/surface.h"

namespace corvane {

// A group's display object: its properties transform the children, which it draws. It
// reaches its set through a token that the set clears when it goes, so a holder kept
// elsewhere (a tween's target, a clone) never touches a destroyed set.
class CLayerSet::CPropertyHolder : public CDisplayObject {
public:
    // Every holder made from a set, clones included, shares the set's token.
    explicit CPropertyHolder(std::shared_ptr<CLayerSet*> set) : m_set(std::move(set)) {}
    std::shared_ptr<IDisplayObject> clone(bool copy_state) const override {
        // With state, the copy constructor copies the transform state and the token; without it, a
        // new holder with default state gets the same token.
        if (copy_state) return std::shared_ptr<CPropertyHolder>(new CPropertyHolder(*this));
        return std::make_shared<CPropertyHolder>(m_set);
    }
    // With `skip` the holder's own transform is left out, so the children's quads are in the
    // parent's space; a destroyed set adds none.
    void collect_bounds(std::vector<CQuad>& list, const CMatrix2D& parent, bool skip) override {
        CMatrix2D m = parent;
        if (!skip) apply_transform(m);
        if (CLayerSet* set = *m_set) set->collect_children_bounds(list, m);
    }

protected:
    CPropertyHolder(const CPropertyHolder&) = default;
    void on_prepare(const CMatrix2D& world, float opacity, int) override {
        if (CLayerSet* set = *m_set) set->prepare_children(world, opacity);
    }
    void on_draw(const CMatrix2D& world, float opacity, int) override {
        if (CLayerSet* set = *m_set) set->draw_children(world, opacity);
    }

private:
    std::shared_ptr<CLayerSet*> m_set;
};

CLayerSet::CLayerSet(std::shared_ptr<IGraphicsRenderer> renderer)
    : m_renderer(std::move(renderer)), m_self(std::make_shared<CLayerSet*>(this)) {
    // A group has no ILayer, so every image getter returns its default.
    m_kind = kGroup;
    m_display[0] = std::make_shared<CPropertyHolder>(m_self);
}

CLayerSet::CLayerSet(std::shared_ptr<IGraphicsRenderer> renderer, DisplayObjectPtr object)
    : m_renderer(std::move(renderer)), m_self(std::make_shared<CLayerSet*>(this)) {
    // A null object becomes a plain display object, so the front page is never null. The kind is
    // kImage only when the object implements ILayer.
    if (!object) object = std::make_shared<CDisplayObject>();
    m_layer[0] = std::dynamic_pointer_cast<ILayer>(object);
    m_kind = m_layer[0] ? kImage : kDisplay;
    m_display[0] = std::move(object);
}

CLayerSet::~CLayerSet() {
    *m_self = nullptr;
    // The tree below goes a node at a time: the children of a node that goes with this
    // one are taken out of it first, so no node's destructor runs inside another's and a
    // deep tree cannot exhaust the stack. Nodes held elsewhere keep their children.
    std::vector<NodePtr> doomed;
    auto take_children = [&doomed](CLayerSet& set) {
        for (ChildMap& page : set.m_children) {
            for (auto& entry : page) doomed.push_back(std::move(entry.second));
            page.clear();
        }
    };
    take_children(*this);
    while (!doomed.empty()) {
        NodePtr node = std::move(doomed.back());
        doomed.pop_back();
        // A use count of one means only this vector holds the node, so it is destroyed at the end
        // of the iteration; its children were taken out first, so its own destructor finds them
        // empty.
        if (node && node.use_count() == 1) take_children(*node);
    }
}

uint64_t CLayerSet::get_content_signature() const {
    // For a group the front children are mixed in, so adding, removing or changing a child changes
    // the group's signature.
    uint64_t h = front()->get_content_signature();
    if (m_kind == kGroup) h = mix_signature(h, children_signature(m_children[m_front_children]));
    return h;
}

// ---- image-layer forwarding ----

std::shared_ptr<ISurface> CLayerSet::get_image() const {
    // Non-image nodes give null, 0, false or an empty handler in every getter below.
    const auto& l = m_layer[m_front_display];
    return m_kind == kImage && l ? l->get_image() : nullptr;
}
std::shared_ptr<ISurface> CLayerSet::get_mask() const {
    const auto& l = m_layer[m_front_display];
    return m_kind == kImage && l ? l->get_mask() : nullptr;
}
int CLayerSet::get_colorkey() const {
    const auto& l = m_layer[m_front_display];
    return m_kind == kImage && l ? l->get_colorkey() : 0;
}
int CLayerSet::get_clickablethreshold() const {
    const auto& l = m_layer[m_front_display];
    return m_kind == kImage && l ? l->get_clickablethreshold() : 0;
}
bool CLayerSet::get_draggable() const {
    const auto& l = m_layer[m_front_display];
    return m_kind == kImage && l && l->get_draggable();
}
EventHandler CLayerSet::get_event_handler(int kind) const {
    const auto& l = m_layer[m_front_display];
    return m_kind == kImage && l ? l->get_event_handler(kind) : EventHandler();
}
bool CLayerSet::get_event_enabled(int kind) const {
    const auto& l = m_layer[m_front_display];
    return m_kind == kImage && l && l->get_event_enabled(kind);
}
void CLayerSet::set_image(std::shared_ptr<ISurface> image) {
    both_layers([&](ILayer& l) { l.set_image(image); });
}
void CLayerSet::set_mask(std::shared_ptr<ISurface> mask) {
    both_layers([&](ILayer& l) { l.set_mask(mask); });
}
void CLayerSet::set_colorkey(int rgb) {
    both_layers([&](ILayer& l) { l.set_colorkey(rgb); });
}
void CLayerSet::set_clickablethreshold(int v) {
    both_layers([&](ILayer& l) { l.set_clickablethreshold(v); });
}
void CLayerSet::set_draggable(bool v) {
    both_layers([&](ILayer& l) { l.set_draggable(v); });
}
void CLayerSet::set_event_handler(int kind, EventHandler handler) {
    both_layers([&](ILayer& l) { l.set_event_handler(kind, handler); });
}
void CLayerSet::set_event_enabled(int kind, bool enabled) {
    both_layers([&](ILayer& l) { l.set_event_enabled(kind, enabled); });
}
void CLayerSet::start_drag(bool announce) {
    // Both pages follow the pointer; the layer's dragin runs once.
    both_layers([&](ILayer& l) {
        // Only the first layer called can run dragin, since `announce` is false for every later
        // one.
        l.start_drag(announce);
        announce = false;
    });
}

// ---- pages ----

void CLayerSet::prepare_back(const CMatrix2D& parent, float opacity) {
    const bool was = m_back_active;
    // The previous value is restored rather than cleared, so a back walk nested in another back
    // walk stays a back walk.
    m_back_active = true;
    m_display[m_back_display]->prepare(parent, opacity);
    m_back_active = was;
}

void CLayerSet::draw_back(const CMatrix2D& parent, float opacity) {
    const bool was = m_back_active;
    m_back_active = true;
    m_display[m_back_display]->draw(parent, opacity);
    m_back_active = was;
}

NodePtr CLayerSet::find(std::string_view path) {
    // A loop, not a recursion: the path comes from a script and may be very long.
    CLayerSet* set = this;
    for (;;) {
        std::string_view head, rest;
        bool has_rest = false;
        split_path(path, head, rest, has_rest);
        // Each level searches its back children, so a node set but not yet committed is found. For
        // a path of two parts, the first must be a group among this set's back children, and the
        // second is then looked up in that group's back children.
        const ChildMap& children = set->m_children[set->m_back_children];
        const auto it = children.find(head);
        if (it == children.end()) return nullptr;
        if (!has_rest) return it->second;
        // A non-group in the middle of the path ends the search with null.
        if (it->second->get_kind() != kGroup) return nullptr;
        set = it->second.get();
        path = rest;
    }
}

DisplayObjectPtr CLayerSet::get_back_display() {
    // On the first call after a commit the front object is cloned with its state into the other
    // slot; later calls return the same clone.
    if (m_back_display == m_front_display) {
        const int back = 1 - m_front_display;
        m_display[back] = m_display[m_front_display]->clone(true);
        m_layer[back] = m_kind == kImage ? std::dynamic_pointer_cast<ILayer>(m_display[back]) : nullptr;
        m_back_display = back;
    }
    return m_display[m_back_display];
}

// A group returns its children in map order; any other node returns its single display object.
std::vector<DisplayObjectPtr> CLayerSet::get_child_range(bool back) const {
    std::vector<DisplayObjectPtr> out;
    if (m_kind == kGroup) {
        for (const auto& [name, node] : m_children[back ? m_back_children : m_front_children]) out.push_back(node);
    } else {
        out.push_back(m_display[back ? m_back_display : m_front_display]);
    }
    return out;
}

NodePtr CLayerSet::make_group() const { return std::make_shared<CLayerSet>(m_renderer); }

void CLayerSet::set_child(std::string_view path, NodePtr node) {
    // The depth of the tree is bounded here, where paths make groups: every walk of the
    // tree (drawing, commits, events) follows its depth.
    if (count_path_parts(path) > kMaxPathParts) return;
    CLayerSet* set = this;
    for (;;) {
        // The first write since a commit copies the front map into the other slot; the copy shares
        // the node pointers and does not clone the nodes.
        if (set->m_back_children == set->m_front_children) {
            const int back = 1 - set->m_front_children;
            set->m_children[back] = set->m_children[set->m_front_children];
            set->m_back_children = back;
        }
        ChildMap& children = set->m_children[set->m_back_children];
        std::string_view head, rest;
        bool has_rest = false;
        split_path(path, head, rest, has_rest);
        if (!has_rest) {
            // Removing a missing name does nothing.
            if (!node) {
                const auto it = children.find(head);
                if (it != children.end()) children.erase(it);
            } else {
                children.insert_or_assign(std::string(head), std::move(node));
            }
            return;
        }
        NodePtr child;
        const auto it = children.find(head);
        if (it == children.end()) {
            // A removal through a missing group creates nothing and returns.
            if (!node) return;
            // A missing middle part becomes a new group with the same renderer; its own back page
            // is made on the next turn of the loop.
            child = set->make_group();
            children.emplace(std::string(head), child);
        } else {
            child = it->second;
        }
        // Stopping at a non-group leaves the levels already walked with their back pages copied
        // but their children unchanged.
        if (child->get_kind() != kGroup) return;
        // The map keeps the child alive while the walk goes on inside it.
        set = child.get();
        path = rest;
    }
}

void CLayerSet::set_intermediate_render(bool on) {
    if (!on) {
        // Turning it off releases the intermediate layer and its picture.
        m_intermediate.reset();
        return;
    }
    // Without a renderer nothing is flattened. The new layer has no image, so the next
    // draw_children renders it.
    if (!m_intermediate && m_renderer) {
        m_intermediate = std::make_shared<CLayer>(m_renderer);
        m_intermediate_signature = 0;
    }
}

void CLayerSet::collect_back_bounds(std::vector<CQuad>& list, const CMatrix2D& parent) {
    const bool was = m_back_active;
    m_back_active = true;
    m_display[m_back_display]->collect_bounds(list, parent, false);
    m_back_active = was;
}

void CLayerSet::commit_back() {
    // Children commit first, read from the back map, because the front map may be cleared below.
    for (const auto& [name, node] : m_children[m_back_children]) node->commit_back();
    if (m_front_display != m_back_display) {
        // The old front slots are freed only when a back clone exists; otherwise both indices name
        // the same object.
        m_display[m_front_display].reset();
        m_layer[m_front_display].reset();
    }
    // Clearing drops the old front map's references; nodes also in the back map live on.
    if (m_front_children != m_back_children) m_children[m_front_children].clear();
    m_front_display = m_back_display;
    m_front_children = m_back_children;
}

void CLayerSet::prepare_children(const CMatrix2D& world, float opacity) {
    // Topmost first. A copy of the list: nothing that runs here may change the tree, but
    // a child must not vanish while it is being walked if something does.
    const ChildMap& children = active_children();
    std::vector<NodePtr> order;
    order.reserve(children.size());
    // draw_children draws in map order, so the last entries end up on top; walking in reverse
    // prepares the topmost first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) order.push_back(it->second);
    for (const auto& child : order) {
        if (m_back_active) child->prepare_back(world, opacity);
        else child->prepare(world, opacity);
    }
}

void CLayerSet::draw_children(const CMatrix2D& world, float opacity) {
    const ChildMap& children = active_children();
    if (!m_intermediate) {
        for (const auto& [name, child] : children) {
            if (m_back_active) child->draw_back(world, opacity);
            else child->draw(world, opacity);
        }
        return;
    }
    // The signature mixes each child's address and content signature and the child count, so
    // adding, removing, replacing or changing a child renders the picture again.
    const uint64_t signature = children_signature(children);
    if (!m_intermediate->get_image() || signature != m_intermediate_signature) {
        render_intermediate(children);
        m_intermediate_signature = signature;
    }
    // The group's world matrix and opacity apply once, to the flattened whole.
    if (m_intermediate->get_image()) m_intermediate->draw(world, opacity);
}

uint64_t CLayerSet::children_signature(const ChildMap& children) const {
    uint64_t h = 0x51ED270B27u;
    for (const auto& [name, child] : children) {
        h = mix_signature(h, reinterpret_cast<uintptr_t>(child.get()));
        h = mix_signature(h, child->get_content_signature());
    }
    return mix_signature(h, children.size());
}

// Flattens the children into one picture, so that the group's opacity and mode apply to
// the whole. The picture is aligned to whole pixels of the group's space, so children
// are sampled exactly as they would be when drawn directly.
void CLayerSet::render_intermediate(const ChildMap& children) {
    // The identity matrix gives the bounds in the group's own space.
    std::vector<CQuad> quads;
    const CMatrix2D identity;
    for (const auto& [name, child] : children) {
        if (m_back_active) child->collect_back_bounds(quads, identity);
        else child->collect_bounds(quads, identity, false);
    }
    if (quads.empty()) {
        m_intermediate->set_image(nullptr);
        return;
    }
    double minx = quads[0].x[0], maxx = minx, miny = quads[0].y[0], maxy = miny;
    for (const auto& q : quads)
        for (int i = 0; i < 4; ++i) {
            minx = std::min(minx, q.x[i]);
            maxx = std::max(maxx, q.x[i]);
            miny = std::min(miny, q.y[i]);
            maxy = std::max(maxy, q.y[i]);
        }
    // A child spanning x from 10.3 to 20.6 gives left 10 and width ceil(20.6) - 10 = 11, so every
    // touched pixel is inside the picture.
    const double left = std::floor(minx), top = std::floor(miny);
    const double w = std::ceil(maxx) - left, h = std::ceil(maxy) - top;
    std::shared_ptr<ISurface> image = m_intermediate->get_image();
    // Written as a negation, so NaN bounds fail too.
    if (!(w >= 1 && h >= 1 && w <= kMaxSurfaceSide && h <= kMaxSurfaceSide)) {
        // Too large to flatten (or degenerate): nothing is drawn rather than garbage.
        m_intermediate->set_image(nullptr);
        return;
    }
    // A surface of the same size and format is cleared and reused; otherwise a new one is made,
    // and a nonzero result from create counts as failure.
    if (!image || image->get_width() != int(w) || image->get_height() != int(h) ||
        image->get_format() != PixelFormat::Alpha) {
        image = m_renderer->create_surface();
        if (!image || image->create(int(w), int(h), PixelFormat::Alpha, 0)) {
            m_intermediate->set_image(nullptr);
            return;
        }
        m_intermediate->set_image(image);
    } else {
        image->clear();
    }

    std::shared_ptr<ISurface> saved_target = m_renderer->get_target();
    const int saved_mode = m_renderer->get_composition_mode();
    m_renderer->set_target(image);
    m_renderer->set_composition_mode(kCompositionFirst);
    CMatrix2D shift;
    // The shift puts the group-space point (left, top) at the picture's origin; the layer is moved
    // back to (left, top) below.
    shift.translate(float(-left), float(-top));
    for (const auto& [name, child] : children) {
        // The children are drawn at 255 here, and the group's opacity is applied when the picture
        // is drawn.
        if (m_back_active) child->draw_back(shift, 255.0f);
        else child->draw(shift, 255.0f);
    }
    m_renderer->set_target(saved_target);
    // Restored rather than reset to 0: an outer group may be flattening too.
    m_renderer->set_composition_mode(saved_mode);
    m_intermediate->set_left(int(left));
    m_intermediate->set_top(int(top));
}

std::vector<std::pair<std::string, NodePtr>> CLayerSet::get_children_copy(bool back) const {
    // Name and node pairs are copied, so the caller can walk them while the tree changes; the
    // nodes themselves are shared.
    const ChildMap& children = m_children[back ? m_back_children : m_front_children];
    return {children.begin(), children.end()};
}

void CLayerSet::collect_children_bounds(std::vector<CQuad>& list, const CMatrix2D& world) {
    // Called by the property holder's collect_bounds with the group's transform already applied.
    for (const auto& [name, child] : active_children()) {
        if (m_back_active) child->collect_back_bounds(list, world);
        else child->collect_bounds(list, world, false);
    }
}

std::vector<DisplayObjectPtr> CLayerSet::distinct_displays() const {
    std::vector<DisplayObjectPtr> out;
    // With one page both slots hold the same pointer, so it is listed once; null slots are
    // skipped.
    for (const auto& d : m_display)
        if (d && (out.empty() || out[0] != d)) out.push_back(d);
    return out;
}

} // namespace corvane
