// The message layers in the engine's reading modes: the hidden window, browsing the
// backlog one page at a time, whether text is still being revealed, and the automode
// indicator. Whatever a mode takes off the screen is noted, so that leaving it gives back
// exactly that and nothing the script had hidden itself.
#include <algorithm>

#include "display/corvane_layer.h"
#include "display/display.h"
#include "engine/corvane.h"
#include "engine/corvane_key_config.h"
#include "text/backlog.h"
#include "text/messages.h"

namespace corvane {

namespace {

// Roles of the key configuration that turn the browsed pages.
constexpr int32_t kRoleOlder = 7;
constexpr int32_t kRoleNewer = 8;

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

void CMessages::conceal_node(CConcealed& c, const std::shared_ptr<CLayerSet>& node) {
    if (!node || !node->get_visible()) return;
    node->set_visible(false);
    c.nodes.push_back(node);
}

void CMessages::take_off(CConcealed& c, const std::string& name) {
    if (CPlane* plane = m_display.find_plane(name); plane && !plane->hidden) {
        plane->hidden = true;
        c.planes.push_back(name);
    }
    // A layered message layer is drawn by the tree.
    if (CMessageLayer* layer = find(name); layer && layer->wrapper) conceal_node(c, layer->wrapper);
}

void CMessages::conceal_message(CConcealed& c, const std::string& name) {
    CMessageLayer* layer = find(name);
    if (!layer || contains(c.messages, name)) return;
    c.messages.push_back(name);
    layer->text->stop_effects();
    if (m_engine.is_skipping() || layer->hide.empty()) {
        take_off(c, name);
        return;
    }
    // Drawn until the effect has played.
    layer->text->start_effect(layer->hide, false);
    c.fading.push_back(name);
}

void CMessages::conceal_layer(CConcealed& c, const std::string& id) {
    const bool plane = !id.empty() && id[0] == '~';
    const std::string name = plane ? id.substr(1) : id;
    // The page being browsed stays, and a message layer that plays its own effect is
    // left to it.
    if (&c == &m_browsing && name == m_browse_layer) return;
    if (plane) {
        if (!contains(c.messages, name)) take_off(c, name);
        return;
    }
    conceal_node(c, m_display.root()->find(id));
}

void CMessages::finish_fading(CConcealed& c) {
    std::erase_if(c.fading, [&](const std::string& name) {
        CMessageLayer* layer = find(name);
        if (layer && !layer->text->effects_complete()) return false;
        take_off(c, name);
        return true;
    });
}

void CMessages::reveal(CConcealed& c) {
    if (!c.active) return;
    for (const auto& weak : c.nodes)
        if (auto node = weak.lock()) node->set_visible(true);
    for (const std::string& name : c.planes)
        if (CPlane* plane = m_display.find_plane(name)) plane->hidden = false;
    for (const std::string& name : c.messages) {
        CMessageLayer* layer = find(name);
        if (!layer) continue;
        layer->text->stop_effects();
        // Without a show list the characters are back as they were laid out at once.
        layer->text->start_effect(m_engine.is_skipping() ? CTextTweenList{} : layer->show, false);
    }
    c = CConcealed();
}

void CMessages::hide_messages(bool hidden, const std::vector<std::string>& layers) {
    if (!hidden) {
        reveal(m_hidden);
        return;
    }
    if (m_hidden.active) return;
    m_hidden.active = true;
    for (const auto& [name, layer] : m_layers) conceal_message(m_hidden, name);
    // The click-wait glyph belongs to the window that goes.
    conceal_node(m_hidden, m_shown_glyph.lock());
    for (const std::string& id : layers) conceal_layer(m_hidden, id);
}

bool CMessages::open_backlog() {
    if (m_browsing.active) return true;
    const std::string& name = m_backlog_settings.layer;
    CMessageLayer* browse = find(name);
    // Browsing in the layer being read would rebuild over the page it shows.
    if (!browse || name == m_current) return false;
    if (!m_backlog->open_browsing(*browse->text)) return false;
    m_browsing.active = true;
    m_browse_layer = name;
    conceal_message(m_browsing, m_current);
    conceal_node(m_browsing, m_shown_glyph.lock());
    for (const std::string& id : m_backlog_settings.hide) conceal_layer(m_browsing, id);
    const std::string& window = current().window_layer;
    if (!window.empty()) conceal_layer(m_browsing, window);
    return true;
}

bool CMessages::step_backlog() {
    CMessageLayer* browse = m_browsing.active ? find(m_browse_layer) : nullptr;
    if (!browse) return true;
    CCorvane::CCorvaneKeyConfig& keys = m_engine.key_config();
    if (keys.is_role_triggered(kRoleOlder)) return m_backlog->scroll_browsing(*browse->text, true);
    if (keys.is_role_triggered(kRoleNewer)) return m_backlog->scroll_browsing(*browse->text, false);
    return false;
}

void CMessages::close_backlog() {
    if (!m_browsing.active) return;
    if (CMessageLayer* browse = find(m_browse_layer)) m_backlog->close_browsing(*browse->text);
    reveal(m_browsing);
    m_browse_layer.clear();
}

bool CMessages::is_revealing() const {
    return std::any_of(m_layers.begin(), m_layers.end(),
                       [](const auto& entry) { return !entry.second.text->effects_complete(); });
}

void CMessages::set_automode_indicator(const std::string& layer) { current().automode_layer = layer; }

void CMessages::show_automode_indicator(bool shown) {
    auto it = m_layers.find(m_current);
    if (it == m_layers.end() || it->second.automode_layer.empty()) return;
    if (NodePtr node = m_display.root()->find(it->second.automode_layer)) node->set_visible(shown);
}

} // namespace corvane
