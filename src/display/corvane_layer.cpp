/*
 * Implements the script-facing layer node on top of CLayerSet. A node is a group or an image:
 * groups create children with make_group and pass event and drag changes down to them, while image
 * nodes act on their own pages. The node keeps its tweens and movie player, and draw advances the
 * player before drawing. On destruction, live tweens are stopped and an image node returns its
 * surfaces to the surface manager. apply_display_properties turns script parameters into
 * display-object settings.
 */
#include "display/corvane_layer.h"

#include <algorithm>

#include "gfx/mja.h"
#include "gfx/surface_manager.h"
#include "script/script_block.h"

namespace corvane {

CCorvaneLayer::CCorvaneLayer(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CSurfaceManager> surfaces)
    : CLayerSet(std::move(renderer)), m_surfaces(std::move(surfaces)) {}

CCorvaneLayer::CCorvaneLayer(std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CSurfaceManager> surfaces,
                             DisplayObjectPtr object)
    : CLayerSet(std::move(renderer), std::move(object)), m_surfaces(std::move(surfaces)) {}

CCorvaneLayer::~CCorvaneLayer() {
    for (auto& t : m_tweens)
        if (t && t->is_alive()) t->stop();
    if (!m_surfaces || m_kind == kGroup) return;
    // Each surface once, however many pages show it: every page of a node shows the one
    // image that the node's tag got from the manager.
    std::vector<std::shared_ptr<ISurface>> held;
    for (const auto& d : distinct_displays()) {
        auto* layer = dynamic_cast<ILayer*>(d.get());
        if (!layer) continue;
        // Image and mask both count, and a surface used as both is released once.
        for (auto s : {layer->get_image(), layer->get_mask()})
            if (s && std::find(held.begin(), held.end(), s) == held.end()) held.push_back(s);
    }
    for (const auto& s : held) m_surfaces->release(s);
}

// A child group shares this node's renderer and surface manager.
NodePtr CCorvaneLayer::make_group() const { return std::make_shared<CCorvaneLayer>(m_renderer, m_surfaces); }

void CCorvaneLayer::draw(const CMatrix2D& parent, float opacity) {
    // The movie advances before drawing, so the drawn frame is the current one.
    if (m_player) m_player->advance();
    CLayerSet::draw(parent, opacity);
}

void CCorvaneLayer::set_event_enabled(int kind, bool enabled) {
    if (m_kind == kImage) {
        CLayerSet::set_event_enabled(kind, enabled);
        return;
    }
    if (m_kind != kGroup) return;
    for (int page : {m_front_children, m_back_children}) {
        for (const auto& [name, child] : m_children[page]) child->set_event_enabled(kind, enabled);
        // When front and back share one children page, it is walked only once.
        if (m_front_children == m_back_children) break;
    }
}

DisplayObjectPtr CCorvaneLayer::get_back_display() {
    // A node without a back page hands out its front display for back-page changes.
    if (m_no_back_page) return get_display();
    return CLayerSet::get_back_display();
}

void CCorvaneLayer::collect_paths(std::string_view path, std::map<std::string, NodePtr>& out,
                                  const std::string& prefix) {
    // A list of its own instead of recursion: a child may have the empty name, which
    // must name that child and never again "all children".
    std::vector<std::pair<std::string, NodePtr>> pending;
    // An empty path means every child of this node, each named by prefix plus its name.
    if (path.empty()) {
        for (auto& [name, child] : get_children_copy(true)) pending.emplace_back(prefix + name, std::move(child));
    } else if (NodePtr node = find(path)) {
        pending.emplace_back(prefix + std::string(path), std::move(node));
    }
    while (!pending.empty()) {
        auto [full, node] = std::move(pending.back());
        pending.pop_back();
        // Groups push their children under dotted names, so out gets every node below the start.
        // For example, group "a" with child "b" adds "a" and "a.b".
        if (node->get_kind() == kGroup)
            for (auto& [name, child] : node->get_children_copy(true)) pending.emplace_back(full + "." + name, std::move(child));
        out[full] = std::move(node);
    }
}

void CCorvaneLayer::apply_properties(const CScriptBlock::Params& params) {
    apply_display_properties(*this, params);
}

void CCorvaneLayer::add_tween(std::shared_ptr<INodeTween> tween) {
    if (!tween) return;
    // Finished tweens are forgotten as new ones arrive, so the list stays short.
    std::erase_if(m_tweens, [](const auto& t) { return !t->is_alive(); });
    m_tweens.push_back(std::move(tween));
}

void CCorvaneLayer::stop_tweens() {
    // The list is moved out before stopping, so tweens that stop attaches go into the fresh list
    // and are kept.
    auto tweens = std::move(m_tweens);
    m_tweens.clear();
    for (auto& t : tweens) t->stop();
}

void CCorvaneLayer::finish_tweens() {
    // The end handlers may attach new tweens to this node; they are kept.
    auto tweens = std::move(m_tweens);
    m_tweens.clear();
    for (auto& t : tweens) t->finish();
}

bool CCorvaneLayer::is_animating() {
    const auto& back = m_display[m_back_display];
    // A hidden back display counts as not animating, even with live tweens or animating children.
    if (!back || !back->get_visible()) return false;
    for (const auto& t : m_tweens)
        if (t->is_alive()) return true;
    if (m_kind != kGroup) return false;
    // Only children of the back page are checked, recursively.
    for (const auto& [name, child] : m_children[m_back_children]) {
        auto* node = dynamic_cast<CCorvaneLayer*>(child.get());
        if (node && node->is_animating()) return true;
    }
    return false;
}

bool CCorvaneLayer::is_movie_playing() const { return m_player && m_player->is_playing(); }

void CCorvaneLayer::suspend_dragging(bool suspend) {
    if (m_kind == kGroup) {
        for (const auto& [name, child] : get_children_copy(true))
            if (auto* node = dynamic_cast<CCorvaneLayer*>(child.get())) node->suspend_dragging(suspend);
        return;
    }
    if (m_kind != kImage) return;
    for (int page = 0; page < 2; ++page) {
        const auto& layer = m_layer[page];
        if (!layer) continue;
        // A layer shared by both pages is handled once, through page 0's flag.
        if (page == 1 && m_layer[0] == m_layer[1]) break;
        if (suspend) {
            // Only layers that were draggable are marked, so resuming restores exactly those and
            // leaves the others undraggable.
            if (layer->get_draggable()) {
                m_drag_suspended[page] = true;
                layer->set_draggable(false);
            }
        } else if (m_drag_suspended[page]) {
            layer->set_draggable(true);
            m_drag_suspended[page] = false;
        }
    }
}

// ---- property parameters ----

int32_t percent_to_fixed(int percent) {
    // Integer division truncates toward zero and the remainder keeps the sign of p.
    const int64_t p = percent;
    // Scales a percentage so that 100 gives 65536. For example, 150 gives 65536 + 50 * 65536 / 100
    // = 98304, and -150 gives -98304.
    return int32_t(uint32_t((p / 100) * 65536 + ((p % 100) * 65536) / 100));
}

namespace {

// Any value other than exactly "0" is true, including "00" and "false".
bool flag_text(const std::string& v) { return v != "0"; }

} // namespace

void apply_display_properties(IDisplayObject& object, const CScriptBlock::Params& params) {
    auto find = [&](const char* key) -> const std::string* {
        const auto it = params.find(key);
        return it == params.end() ? nullptr : &it->second;
    };
    if (auto* v = find("left")) object.set_left(script_atoi(*v));
    if (auto* v = find("top")) object.set_top(script_atoi(*v));
    if (auto* v = find("alpha")) object.set_alpha(script_atoi(*v));
    if (auto* v = find("anchorx")) object.set_anchorx(script_atoi(*v));
    if (auto* v = find("anchory")) object.set_anchory(script_atoi(*v));
    // Rotation is reduced modulo 360 and keeps its sign: 370 gives 10 and -370 gives -10.
    if (auto* v = find("rotate")) object.set_rotate(script_atoi(*v) % 360);
    if (auto* v = find("xscale")) object.set_xscale(percent_to_fixed(script_atoi(*v)));
    if (auto* v = find("yscale")) object.set_yscale(percent_to_fixed(script_atoi(*v)));
    if (auto* v = find("reversex")) object.set_reversex(flag_text(*v));
    if (auto* v = find("reversey")) object.set_reversey(flag_text(*v));
    if (auto* v = find("visible")) object.set_visible(flag_text(*v));
    if (auto* v = find("clip")) {
        int parts[4];
        int count = 0;
        size_t start = 0;
        for (;;) {
            const size_t comma = v->find(',', start);
            const std::string_view part = std::string_view(*v).substr(
                start, comma == std::string::npos ? std::string::npos : comma - start);
            // Parts beyond the fourth are counted but not kept. The clip applies only with exactly
            // four parts, so "0,0,640" or "0,0,640,480,1" change nothing.
            if (count < 4) parts[count] = script_atoi(part);
            ++count;
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        if (count == 4) object.set_clip(CRect::from_size(parts[0], parts[1], parts[2], parts[3]));
    }
    if (auto* v = find("layermode")) {
        // An unknown mode leaves the layer mode unchanged.
        if (*v == "normal") object.set_layermode(LayerMode::Normal);
        else if (*v == "add") object.set_layermode(LayerMode::Add);
        else if (*v == "screen") object.set_layermode(LayerMode::Screen);
        else if (*v == "multiply") object.set_layermode(LayerMode::Multiply);
    }
}

} // namespace corvane
