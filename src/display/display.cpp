/*
 * Runs the display subsystem's life cycle and its queries over the tree and the planes. The
 * constructor chains its resources: the file factory feeds the image loaders, the loaders and the
 * renderer feed the surface manager, and the root group is built on that manager. reset swaps in a
 * new empty root and clears the state tied to the old tree. The pointer records and tween-tag
 * state are cleared with it, so tween_tags builds its state again on the next call. The planes are
 * walked in name order for pointer events, drawing and the combined signature, skipping those
 * drawn inside the tree or hidden.
 */
#include "display/display.h"

#include "display/corvane_layer.h"
#include "display/layer.h"
#include "display/layer_records.h"
#include "display/pointer.h"
#include "display/tween_tag_state.h"
#include "engine/corvane.h"
#include "fs/file_factory.h"
#include "gfx/image_loader.h"
#include "gfx/renderer.h"
#include "gfx/surface_manager.h"
#include "tween/tween_registry.h"

namespace corvane {

// Members are initialised in the order display.h declares them, which puts m_factory before
// m_loaders and m_loaders before m_surfaces; reordering those declarations would hand a null
// pointer to the loaders or to the manager.
CDisplay::CDisplay(std::shared_ptr<IGraphicsRenderer> renderer, int surface_cache_size)
    : m_renderer(std::move(renderer)), m_factory(std::make_shared<CCorvanePackFileFactory>()),
      m_loaders(make_standard_loaders(m_factory)),
      m_surfaces(std::make_shared<CSurfaceManager>(m_renderer, m_loaders, surface_cache_size)),
      m_pointer(std::make_shared<CPointerContext>()), m_records(std::make_unique<CLayerRecords>()) {
    // Built in the body so that m_surfaces already exists when the root takes a reference to it.
    m_root = std::make_shared<CCorvaneLayer>(m_renderer, m_surfaces);
}

CDisplay::~CDisplay() {
    // The tree releases its images into the manager; it must go first.
    m_root.reset();
}

std::shared_ptr<ILayer> CDisplay::make_layer() const { return std::make_shared<CLayer>(m_renderer, m_pointer); }

// The state is rebuilt when none exists or when its weak root no longer matches m_root: after
// reset, or once the old root has died and lock() yields null. The engine argument is read only
// when a new state is built.
CTweenTagState& CDisplay::tween_tags(CCorvane& engine) {
    if (!m_tween_tags || m_tween_tags->root.lock() != m_root) {
        m_tween_tags = std::make_shared<CTweenTagState>();
        m_tween_tags->engine = &engine;
        m_tween_tags->root = m_root;
    }
    return *m_tween_tags;
}

void CDisplay::register_tags(CCorvane& engine) {
    register_layer_tags(engine);
    register_tween_tags(engine);
    register_layer_event_tags(engine);
}

// The old tree's images go back into m_surfaces, which lives on; planes are left untouched.
void CDisplay::reset() {
    m_root = std::make_shared<CCorvaneLayer>(m_renderer, m_surfaces);
    m_records->clear();
    m_tween_tags.reset();
    m_pointer->clear();
}

namespace {

// Depth-first search that stops at the first CCorvaneLayer with a movie playing; other node types
// are not tested themselves, but their children still are, and null children are skipped.
bool plays_movie(const CLayerSet& node) {
    if (auto* layer = dynamic_cast<const CCorvaneLayer*>(&node); layer && layer->is_movie_playing()) return true;
    for (const auto& [name, child] : node.get_children())
        if (child && plays_movie(*child)) return true;
    return false;
}

} // namespace

// An absent root counts as still.
bool CDisplay::is_still() const { return !m_root || !plays_movie(*m_root); }

std::string CDisplay::debug_line() const {
    return "display: " + std::to_string(m_root->get_children().size()) + " top-level layers";
}

void CPlane::finish_tweens() {
    // End handlers may attach new tweens; they are kept.
    auto running = std::move(tweens);
    // A moved-from vector is valid but its contents are unspecified, so it is emptied before any
    // end handler can attach to it; tweens added during the loop stay for later and are not
    // finished here.
    tweens.clear();
    for (auto& t : running) t->finish();
}

// The transparent std::less<> comparator lets a string_view look up the map without building a
// std::string.
CPlane* CDisplay::find_plane(std::string_view name) {
    auto it = m_planes.find(name);
    return it == m_planes.end() ? nullptr : &it->second;
}

// "~msg" looks up the plane "msg"; an id without the leading "~" gives null.
CPlane* CDisplay::find_plane_by_id(std::string_view id) {
    if (id.empty() || id.front() != '~') return nullptr;
    return find_plane(id.substr(1));
}

// Full opacity 255, in map order, which is byte order of the names.
void CDisplay::prepare_planes(const CMatrix2D& matrix) {
    for (auto& [name, plane] : m_planes)
        if (plane.drawn_by_stage()) plane.object->prepare(matrix, 255.0f);
}

void CDisplay::draw_planes(const CMatrix2D& matrix) {
    for (auto& [name, plane] : m_planes)
        if (plane.drawn_by_stage()) plane.object->draw(matrix, 255.0f);
}

// Seeding with the plane count makes adding or removing a plane change the value even when that
// plane is not drawn; only stage-drawn planes add their content, in name order.
uint64_t CDisplay::planes_signature() const {
    uint64_t h = m_planes.size();
    for (const auto& [name, plane] : m_planes) {
        if (!plane.drawn_by_stage()) continue;
        h = mix_signature(h, plane.object->get_content_signature());
    }
    return h;
}

CDisplay& display_of(CCorvane& engine) { return *engine.find_subsystem<CDisplay>(); }

} // namespace corvane
