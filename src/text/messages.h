#pragma once
// Message layers: named text layers that receive the script's text, the selection of the
// current one (with the chgmsg stack), what each keeps to rebuild its page (the page
// record and font stacks), its effect lists and click-wait glyphs. The subsystem owns
// them and registers the message tags.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <utility>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reading_view.h"
#include "engine/subsystem.h"
#include "fonts/font.h"
#include "script/script_block.h"
#include "text/linkable_text_layer.h"
#include "text/text_layer.h"
#include "text/text_property.h"

namespace corvane {

class CBackLog;
class CCorvane;
class CCorvaneLayer;
class CDisplay;
class CFont;
class CFontRenderer;
class CLayerSet;

// Where the click-wait glyphs are and whether they follow the text.
struct CGlyphInfo {
    bool homing = false;
    bool line_given = false;
    bool page_given = false;
    std::string line_layer, page_layer;
    int32_t line_left = 0, line_top = 0;
    int32_t page_left = 0, page_top = 0;
};

struct CMessageLayer {
    std::shared_ptr<CFontRenderer> fonts;
    std::shared_ptr<CLinkableTextLayer> text;
    std::shared_ptr<CCorvaneLayer> wrapper;  // set while layered
    std::vector<CTextProperty> font_stack;   // the current entry on top
    std::vector<CTextProperty> page_fonts;   // the font stack the page started with
    std::vector<CScriptBlock> page_record;   // the tags that built the page
    std::optional<CScriptBlock> indent, prohibit;             // the last of each
    std::optional<CScriptBlock> page_indent, page_prohibit;   // as the page started
    CTextTweenList in, out, show, hide;
    CGlyphInfo glyph;
    std::string window_layer;  // hidden while the backlog is browsed
    std::string automode_layer;  // shown while automode is on; empty: none
};

// What the backlog tags set.
struct CBacklogSettings {
    bool allowed = false;
    bool write = true;          // `rp` hands pages to the backlog
    bool include_font = true;   // pages keep the fonts they were written in
    std::string layer = "backlog";  // the message layer pages are browsed in (and bound as)
    std::vector<std::string> hide;  // layers hidden while browsing
};

class CMessages : public ISubsystem, public IReadingView {
public:
    // `make_fonts` gives each new message layer its font chain.
    using FontChainMaker = std::function<std::vector<std::shared_ptr<CFont>>()>;
    CMessages(CCorvane& engine, CDisplay& display, FontChainMaker make_fonts);
    ~CMessages() override;

    // The message layer of that name, or null.
    CMessageLayer* find(std::string_view name);
    const std::string& current_name() const { return m_current; }
    CMessageLayer& current();
    // Makes (when new) and selects the message layer `name`; `layered`: 1 puts it in the
    // layer tree, 0 takes it out, -1 leaves it as it is.
    CMessageLayer& select(const std::string& name, int layered);
    CTextProperty& default_property() { return m_default; }
    std::vector<std::string>& chgmsg_stack() { return m_chgmsg_stack; }
    CBackLog& backlog() { return *m_backlog; }
    const std::shared_ptr<CBackLog>& backlog_ptr() const { return m_backlog; }
    CBacklogSettings& backlog_settings() { return m_backlog_settings; }
    // A text layer for a backlog page, with the browsing message layer's properties.
    std::shared_ptr<CTextLayer> make_page_layer();
    CodeMode code_mode() const { return m_code_mode; }

    // The ruby being collected.
    struct CRuby {
        bool collecting = false;
        std::string base;
        std::string text;
    };
    CRuby& ruby() { return m_ruby; }

    // Adds a tag of another subsystem that marks the page (a voice) to the current
    // message layer's page record.
    void record(const CScriptBlock& block) { current().page_record.push_back(block); }

    // The page ends: the record and the font stack start anew, the text layer clears.
    // With `to_backlog` the page goes to the backlog first.
    void end_page(CMessageLayer& layer, bool replay, bool to_backlog);

    // ISubsystem
    const char* name() const override { return "text"; }
    void register_tags(CCorvane& engine) override;
    void reset() override;
    // The links of every message layer act on what the last pointer pass saw.
    void frame_step() override;
    void enter_wait(CCorvane& engine, bool glyph) override;
    bool complete_reveal() override;
    void leave_wait() override;
    bool holds_wait(const CCorvane& engine) const override;
    // The message layers' fields of the game state (text_save.cpp).
    ISerializable* game_state() override;
    // Clear: the message layers of a new game. Messages: each page rebuilt from its
    // record. Glyphs: the click-wait glyph layers hidden again.
    void restore(CCorvane& engine, RestoreStep step) override;
    std::string debug_line() const override;
    // The names of the message layers the scripts made.
    std::vector<std::string> layer_names() const;
    void set_backlog(std::shared_ptr<CBackLog> backlog) { m_backlog = std::move(backlog); }
    std::shared_ptr<CBackLog> new_backlog() { return make_backlog(); }
    // Effects run as tweens; links act on what the pointer pass noted a frame before, so
    // the window keeps running a few frames after input before it sleeps.
    bool is_still() const override { return true; }

    // IReadingView
    void hide_messages(bool hidden, const std::vector<std::string>& layers) override;
    bool open_backlog() override;
    bool step_backlog() override;
    void close_backlog() override;
    bool is_revealing() const override;
    void set_automode_indicator(const std::string& layer) override;
    void show_automode_indicator(bool shown) override;
    bool backlog_allowed() const override { return m_backlog_settings.allowed; }

private:
    // What a reading mode took off the screen, so that exactly that comes back.
    struct CConcealed {
        bool active = false;
        std::vector<std::string> messages;  // message layers that played their hide list
        std::vector<std::string> fading;    // of those, the ones still drawn while it plays
        std::vector<std::string> planes;    // planes no longer drawn
        std::vector<std::weak_ptr<CLayerSet>> nodes;  // tree nodes made invisible
    };
    // The message layer plays its hide list, then is no longer drawn.
    void conceal_message(CConcealed& c, const std::string& name);
    // A layer of the tree, or a plane by its "~name" id.
    void conceal_layer(CConcealed& c, const std::string& id);
    void conceal_node(CConcealed& c, const std::shared_ptr<CLayerSet>& node);
    // The message layer's plane and wrapper are taken off the screen.
    void take_off(CConcealed& c, const std::string& name);
    // Everything comes back; the message layers play their show list.
    void reveal(CConcealed& c);
    // Message layers whose hide list has ended leave the screen.
    void finish_fading(CConcealed& c);


    void show_glyph(CMessageLayer& layer, bool page_end);
    std::shared_ptr<CBackLog> make_backlog();

    std::unique_ptr<ISerializable> m_record;
    CCorvane& m_engine;
    CDisplay& m_display;
    FontChainMaker m_make_fonts;
    CodeMode m_code_mode = CodeMode::ShiftJis;
    std::map<std::string, CMessageLayer, std::less<>> m_layers;
    std::string m_current;
    std::vector<std::string> m_chgmsg_stack;
    CTextProperty m_default;
    CRuby m_ruby;
    std::shared_ptr<CBackLog> m_backlog;
    CBacklogSettings m_backlog_settings;
    std::weak_ptr<CLayerSet> m_shown_glyph;
    CConcealed m_hidden;    // the hidden window
    CConcealed m_browsing;  // backlog browsing
    std::string m_browse_layer;  // the message layer pages are browsed in, while browsing
};

// A message tag's handler, given the subsystem.
using MessageTagHandler = void (*)(CMessages& messages, CCorvane& engine, CScriptBlock& block, bool replay);
// Registers each (name, handler) pair with the engine.
void register_message_tags(CMessages& messages, CCorvane& engine,
                           std::initializer_list<std::pair<const char*, MessageTagHandler>> tags);

// The backlog tags and `var` functions.
void register_backlog_tags(CMessages& messages, CCorvane& engine);

// The link tags (link, /link, linkreset, linkenable, linkdisable) on the current message
// layer of `messages`.
void register_link_tags(CMessages& messages, CCorvane& engine);

// The engine's message layers, or null when it has none.
CMessages* find_messages(CCorvane& engine);

// The characters of `text` one by one (multibyte characters whole), never reading past it.
std::vector<std::string> split_characters(std::string_view text, CodeMode mode);

} // namespace corvane
