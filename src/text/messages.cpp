#include "text/messages.h"

#include "text/backlog.h"

#include "base/charset.h"
#include "display/corvane_layer.h"
#include "display/display.h"
#include "engine/corvane.h"
#include "fonts/font_renderer.h"
#include "vars/corvane_variables.h"
#include "vars/system_variables.h"

namespace corvane {

std::vector<std::string> split_characters(std::string_view text, CodeMode mode) {
    const CodePage page = code_page_of(mode);
    std::vector<std::string> out;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const size_t n = char_length(page, p, end);  // at least 1, never past the end
        out.emplace_back(p, n);
        p += n;
    }
    return out;
}

CMessages::CMessages(CCorvane& engine, CDisplay& display, FontChainMaker make_fonts)
    : m_engine(engine), m_display(display), m_make_fonts(std::move(make_fonts)) {
    m_backlog = make_backlog();
    m_engine.set_reading_view(this);
}

std::shared_ptr<CTextLayer> CMessages::make_page_layer() {
    auto fonts = std::make_shared<CFontRenderer>(m_make_fonts(), m_display.renderer());
    // Linkable, so that voiced text plays its voice again in the bound display too.
    auto layer = std::make_shared<CLinkableTextLayer>(fonts, m_display.renderer(), m_engine.tweens(),
                                                      m_engine.random(), m_display.pointer());
    layer->set_code_mode(m_code_mode);
    if (CMessageLayer* browsing = find(m_backlog_settings.layer)) layer->set_property(browsing->text->property());
    return layer;
}

CMessages::~CMessages() {
    if (m_engine.reading_view() == this) m_engine.set_reading_view(nullptr);
    for (auto& [name, layer] : m_layers) m_display.planes().erase(name);
}

CMessageLayer* CMessages::find(std::string_view name) {
    auto it = m_layers.find(name);
    return it == m_layers.end() ? nullptr : &it->second;
}

CMessageLayer& CMessages::current() {
    // After a reset the current name always has its layer; before one, it is made.
    auto it = m_layers.find(m_current);
    return it != m_layers.end() ? it->second : select(m_current, -1);
}

std::shared_ptr<CBackLog> CMessages::make_backlog() {
    auto backlog = std::make_shared<CBackLog>(m_display.renderer(), [this] { return make_page_layer(); });
    backlog->set_default_property(&m_default);
    // Voiced text in a rebuilt page plays its voice again as an effect, replayed so that
    // nothing is recorded.
    backlog->set_voice_player([this](const CScriptBlock& voice) {
        CScriptBlock play = voice;
        play.name = "seplay";
        m_engine.execute_block(play, true);
    });
    return backlog;
}

CMessageLayer& CMessages::select(const std::string& name, int layered) {
    auto it = m_layers.find(name);
    if (it == m_layers.end()) {
        CMessageLayer layer;
        layer.fonts = std::make_shared<CFontRenderer>(m_make_fonts(), m_display.renderer());
        layer.text = std::make_shared<CLinkableTextLayer>(layer.fonts, m_display.renderer(), m_engine.tweens(),
                                                          m_engine.random(), m_display.pointer());
        layer.text->set_code_mode(m_code_mode);
        it = m_layers.emplace(name, std::move(layer)).first;
    }
    CMessageLayer& layer = it->second;
    CPlane& plane = m_display.planes()[name];
    plane.object = layer.text;
    if (layered == 1) {
        // A new wrapper replaces an old one.
        layer.wrapper = std::make_shared<CCorvaneLayer>(m_display.renderer(), m_display.surfaces(), layer.text);
        // One text layer for both pages: it cannot be copied into a back page.
        layer.wrapper->set_no_back_page(true);
        m_display.root()->set_child(name, layer.wrapper);
    } else if (layered == 0 && layer.wrapper) {
        if (m_display.root()->find(name) == layer.wrapper) m_display.root()->set_child(name, nullptr);
        layer.wrapper.reset();
    }
    plane.in_tree = layer.wrapper != nullptr;
    if (layer.font_stack.empty()) {
        layer.font_stack.push_back(m_default);
        layer.page_fonts = layer.font_stack;
        layer.text->set_property(m_default);
    }
    m_current = name;
    return layer;
}

void CMessages::end_page(CMessageLayer& layer, bool replay, bool to_backlog) {
    if (!replay) {
        if (to_backlog)
        {
            const CVariant* annotation = m_engine.variables().find(sysvar::kBacklogAnnotation);
            m_backlog->add_page(*layer.text, layer.page_record, layer.page_fonts, m_backlog_settings.include_font,
                                annotation ? annotation->to_string() : std::string());
        }
        layer.page_record.clear();
        layer.page_fonts = layer.font_stack;
        layer.page_indent = layer.indent;
        layer.page_prohibit = layer.prohibit;
    }
    // Skipping shows no effect; without an "out" list the page goes at once.
    if (m_engine.is_skipping() || layer.out.empty())
        layer.text->page_clear_now();
    else
        layer.text->page_clear(layer.out);
}

void CMessages::reset() {
    leave_wait();
    for (auto& [name, layer] : m_layers) {
        layer.text->stop_effects();
        m_display.planes().erase(name);
    }
    m_layers.clear();
    m_chgmsg_stack.clear();
    m_ruby = CRuby();
    m_default = CTextProperty();
    m_backlog = make_backlog();
    m_backlog_settings = CBacklogSettings();
    // What the reading modes took off the screen went with the old layers and tree.
    m_hidden = CConcealed();
    m_browsing = CConcealed();
    m_browse_layer.clear();
    m_code_mode = code_mode_of(m_engine.code_page());
    // Scripts start writing into the message layer with the empty name; "backlog" is the
    // backlog's own.
    select("backlog", 0);
    select("", 0);
    m_engine.variables().set_string(sysvar::kCurrentMessageLayer, m_current);
}

void CMessages::frame_step() {
    finish_fading(m_hidden);
    finish_fading(m_browsing);
    // An action only moves the script (a jump, a call, a queued handler); it never makes
    // or drops a message layer, so the table stays as it is during the walk.
    for (auto& [name, layer] : m_layers) layer.text->update();
    m_backlog->update_links();
}

void CMessages::show_glyph(CMessageLayer& layer, bool page_end) {
    const CGlyphInfo& g = layer.glyph;
    const bool given = page_end ? g.page_given : g.line_given;
    if (!given) return;
    const std::string& id = page_end ? g.page_layer : g.line_layer;
    NodePtr node = m_display.root()->find(id);
    if (!node) return;
    if (g.homing) {
        // Placed as one more character after the text, in the tree's coordinates.
        CTextLayer& text = *layer.text;
        text.place_glyph(*node, node->get_width(), node->get_height());
        node->set_left(node->get_left() + text.get_left());
        node->set_top(node->get_top() + text.get_top());
    } else {
        node->set_left(page_end ? g.page_left : g.line_left);
        node->set_top(page_end ? g.page_top : g.line_top);
    }
    node->set_visible(true);
    m_shown_glyph = node;
}

void CMessages::enter_wait(CCorvane& engine, bool glyph) {
    // Every message layer shows what was written into it (a name plate as well as the
    // current one); skipping shows it at once.
    for (auto& [name, entry] : m_layers)
        entry.text->start_effect(engine.is_skipping() ? CTextTweenList{} : entry.in, true);
    CMessageLayer& layer = current();
    if (!glyph) return;
    const CScriptBlock* next = engine.peek_next_block();
    show_glyph(layer, next && next->name == "rp");
}

bool CMessages::complete_reveal() {
    bool revealing = false;
    for (auto& [name, entry] : m_layers) {
        if (entry.text->effects_complete()) continue;
        entry.text->finish_effects();
        revealing = true;
    }
    return revealing;
}

void CMessages::leave_wait() {
    if (auto node = m_shown_glyph.lock()) node->set_visible(false);
    m_shown_glyph.reset();
}

bool CMessages::holds_wait(const CCorvane& engine) const {
    auto it = m_layers.find(m_current);
    if (it == m_layers.end()) return false;
    const CCorvane::CCaret& c = engine.caret();
    if (c.wait_message && !it->second.text->effects_complete()) return true;
    if (c.wait_mode2 && !it->second.text->outgoing_complete()) return true;
    return false;
}

std::string CMessages::debug_line() const {
    return "text: " + std::to_string(m_layers.size()) + " message layers, current \"" + m_current + "\"";
}

void register_message_tags(CMessages& messages, CCorvane& engine,
                           std::initializer_list<std::pair<const char*, MessageTagHandler>> tags) {
    for (const auto& entry : tags) {
        const MessageTagHandler handler = entry.second;
        engine.register_tag(entry.first, [&messages, handler](CCorvane& e, CScriptBlock& b, bool replay) {
            handler(messages, e, b, replay);
        });
    }
}

CMessages* find_messages(CCorvane& engine) { return engine.find_subsystem<CMessages>(); }

} // namespace corvane
