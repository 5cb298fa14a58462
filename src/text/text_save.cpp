// The message layers' part of a saved game, and the rebuilding of each page from its
// record when the game is loaded.
#include <map>
#include <set>
#include <string_view>

#include "display/display.h"
#include "display/corvane_layer.h"
#include "display/layer_set.h"
#include "engine/corvane.h"
#include "save/archive.h"
#include "text/backlog.h"
#include "text/messages.h"
#include "text/tween_record.h"
#include "vars/corvane_variables.h"
#include "vars/system_variables.h"

namespace corvane {

namespace {

// Archive ids of the message record's fields. serialize and deserialize must use the same id for
// each field, and the numbers left out between them are ids this record never writes.
enum : int {
    kCurrentLayer = 11, kChgmsgStack = 12, kInEffects = 13, kOutEffects = 14, kBacklogAllowed = 17,
    kGlyphs = 18, kAutomodeIcons = 19, kBacklogWindows = 20, kPageRecords = 24, kFontStacks = 25,
    kBacklog = 31, kBacklogHide = 37, kBacklogWrite = 52, kShowEffects = 59, kHideEffects = 60,
    kIncludeFont = 61, kBacklogLayer = 62, kDefaultFont = 63, kScriptLayers = 64, kPageProhibit = 66,
    kProhibit = 67, kPageIndent = 75, kIndent = 76, kLayeredLayers = 78,
};

// The tags a page record holds. Nothing else is replayed from a save.
bool is_page_record(std::string_view name) {
    // A linear scan of the fourteen names. "scein" and "sceout" pass this filter, but restore
    // reads them as scene state instead of replaying them.
    for (std::string_view n : {"print", "rt", "ruby", "/ruby", "font", "/font", "fontinit", "indent", "prohibit",
                               "link", "/link", "voice", "scein", "sceout"})
        if (name == n) return true;
    return false;
}

// A layer name with "given" flag: the automode indicator and the backlog window layer.
class CIconInfo : public ISerializable {
public:
    bool given = false;
    std::string name;
    // Ids 1 and 2 are this record's own field ids, separate from the message record's ids.
    void serialize(CArchive& ar) const override {
        ar.write(1, given);
        ar.write(2, name);
    }
    void deserialize(CArchive& ar) override {
        (void)ar.read(1, given);
        (void)ar.read(2, name);
    }
};

// Stores a CGlyphInfo as nine numbered fields, with ids 1 to 9 in the order they are written and
// read.
class CGlyphRecord : public ISerializable {
public:
    CGlyphInfo g;
    void serialize(CArchive& ar) const override {
        ar.write(1, g.homing);
        ar.write(2, g.line_given);
        ar.write(3, g.page_given);
        ar.write(4, g.line_layer);
        ar.write(5, g.page_layer);
        ar.write(6, g.line_left);
        ar.write(7, g.line_top);
        ar.write(8, g.page_left);
        ar.write(9, g.page_top);
    }
    void deserialize(CArchive& ar) override {
        (void)ar.read(1, g.homing);
        (void)ar.read(2, g.line_given);
        (void)ar.read(3, g.page_given);
        (void)ar.read(4, g.line_layer);
        (void)ar.read(5, g.page_layer);
        (void)ar.read(6, g.line_left);
        (void)ar.read(7, g.line_top);
        (void)ar.read(8, g.page_left);
        (void)ar.read(9, g.page_top);
    }
};

// Lets the archive store the backlog by calling the backlog's own write_record and read_record. It
// holds a reference, so it must not outlive the log; serialize uses it as a temporary and
// deserialize as a local.
class CBacklogRecord : public ISerializable {
public:
    explicit CBacklogRecord(CBackLog& log) : m_log(log) {}
    void serialize(CArchive& ar) const override { m_log.write_record(ar); }
    void deserialize(CArchive& ar) override { m_log.read_record(ar); }

private:
    CBackLog& m_log;
};

// The message layers' save record. It keeps references to the messages object and the engine, and
// CMessages::game_state creates it once and keeps it.
class CMessagesRecord : public ISerializable {
public:
    CMessagesRecord(CMessages& m, CCorvane& e) : m_messages(m), m_engine(e) {}
    void serialize(CArchive& ar) const override;
    void deserialize(CArchive& ar) override;

private:
    // Each layer's member, as a map by layer name.
    template <class T, class F>
    void write_map(CArchive& ar, int id, F get) const {
        // The getter adds an entry only for the layers it wants recorded. A map with no entries is
        // still written under its id.
        std::map<std::string, T> out;
        for (const std::string& name : m_messages.layer_names()) {
            const CMessageLayer* layer = m_messages.find(name);
            if (layer) get(*layer, out, name);
        }
        ar.write(id, out);
    }
    template <class T, class F>
    void read_map(CArchive& ar, int id, F set) {
        std::map<std::string, T> in;
        // A true result from ar.read means nothing was read, as in the kBacklogHide read. In that
        // case no layer changes.
        if (ar.read(id, in)) return;
        for (auto& [name, value] : in)
            if (CMessageLayer* layer = m_messages.find(name)) set(*layer, value);
    }

    CMessages& m_messages;
    CCorvane& m_engine;
};

// deserialize reads the layer lists first although they are written near the end, so fields are
// found by id and not by position.
void CMessagesRecord::serialize(CArchive& ar) const {
    CMessages& m = m_messages;
    ar.write(kCurrentLayer, m.current_name());
    ar.write(kChgmsgStack, m.chgmsg_stack());
    ar.write(kDefaultFont, m.default_property());
    using Tweens = std::vector<CTweenRecord>;
    write_map<Tweens>(ar, kInEffects, [](const CMessageLayer& l, auto& o, auto& n) { o[n] = to_records(l.in); });
    write_map<Tweens>(ar, kOutEffects, [](const CMessageLayer& l, auto& o, auto& n) { o[n] = to_records(l.out); });
    write_map<Tweens>(ar, kShowEffects, [](const CMessageLayer& l, auto& o, auto& n) { o[n] = to_records(l.show); });
    write_map<Tweens>(ar, kHideEffects, [](const CMessageLayer& l, auto& o, auto& n) { o[n] = to_records(l.hide); });
    const CBacklogSettings& b = m.backlog_settings();
    ar.write(kBacklogLayer, b.layer);
    ar.write(kBacklogWrite, b.write);
    ar.write(kIncludeFont, b.include_font);
    ar.write(kBacklogAllowed, b.allowed);
    // The std::set sorts the hidden names and drops duplicates. On load they are assigned back in
    // that sorted order.
    ar.write(kBacklogHide, std::set<std::string>(b.hide.begin(), b.hide.end()));
    // Only layers with a window layer get an entry, with given set. A layer without one is missing
    // from the map, and read_map then leaves that layer unchanged on load.
    write_map<CIconInfo>(ar, kBacklogWindows, [](const CMessageLayer& l, auto& o, auto& n) {
        if (!l.window_layer.empty()) o[n].given = true, o[n].name = l.window_layer;
    });
    write_map<CIconInfo>(ar, kAutomodeIcons, [](const CMessageLayer& l, auto& o, auto& n) {
        if (!l.automode_layer.empty()) o[n].given = true, o[n].name = l.automode_layer;
    });
    write_map<CGlyphRecord>(ar, kGlyphs, [](const CMessageLayer& l, auto& o, auto& n) { o[n].g = l.glyph; });
    write_map<std::vector<CScriptBlock>>(ar, kPageRecords,
                                         [](const CMessageLayer& l, auto& o, auto& n) { o[n] = l.page_record; });
    write_map<std::vector<CTextProperty>>(ar, kFontStacks,
                                          [](const CMessageLayer& l, auto& o, auto& n) { o[n] = l.page_fonts; });
    // Makes a getter for one optional CScriptBlock member. Layers whose member is empty get no
    // entry in that map.
    auto block = [](const std::optional<CScriptBlock> CMessageLayer::*member) {
        return [member](const CMessageLayer& l, auto& o, auto& n) {
            if (l.*member) o[n] = *(l.*member);
        };
    };
    write_map<CScriptBlock>(ar, kPageProhibit, block(&CMessageLayer::page_prohibit));
    write_map<CScriptBlock>(ar, kProhibit, block(&CMessageLayer::prohibit));
    write_map<CScriptBlock>(ar, kPageIndent, block(&CMessageLayer::page_indent));
    write_map<CScriptBlock>(ar, kIndent, block(&CMessageLayer::indent));
    // made lists every layer except the unnamed one and "backlog", and deserialize creates each of
    // them. layered lists every layer with a wrapper, whatever its name.
    std::vector<std::string> made, layered;
    for (const std::string& name : m.layer_names()) {
        if (name != "" && name != "backlog") made.push_back(name);
        if (const CMessageLayer* l = m.find(name); l && l->wrapper) layered.push_back(name);
    }
    ar.write(kScriptLayers, made);
    ar.write(kLayeredLayers, layered);
    // The backlog is written only when the engine is saving it. deserialize checks
    // ar.has(kBacklog) to tell the two kinds of save apart.
    if (m_engine.saving_backlog()) ar.write(kBacklog, CBacklogRecord(m.backlog()));
}

// Layers are created by select before any per-layer map is read, because read_map sets only layers
// it can find by name.
void CMessagesRecord::deserialize(CArchive& ar) {
    CMessages& m = m_messages;
    // The message layers first, so that the maps below find them.
    std::vector<std::string> made, layered;
    (void)ar.read(kScriptLayers, made);
    (void)ar.read(kLayeredLayers, layered);
    const std::set<std::string> in_tree(layered.begin(), layered.end());
    // Each saved layer is selected with 1 if it was in the layered list and 0 otherwise. The
    // unnamed and "backlog" layers are never in made, so the next loop selects them only when they
    // were layered.
    for (const std::string& name : made) m.select(name, in_tree.count(name) ? 1 : 0);
    for (const std::string& name : {std::string(), std::string("backlog")})
        if (in_tree.count(name)) m.select(name, 1);
    // Starting from the current name means a save without kCurrentLayer keeps it. A saved name
    // with no layer falls back to the empty name. For example, a saved "msg2" with no "msg2" layer
    // selects "".
    std::string current = m.current_name();
    (void)ar.read(kCurrentLayer, current);
    if (!m.find(current)) current.clear();
    m.select(current, -1);
    (void)ar.read(kChgmsgStack, m.chgmsg_stack());
    (void)ar.read(kDefaultFont, m.default_property());
    using Tweens = std::vector<CTweenRecord>;
    read_map<Tweens>(ar, kInEffects, [](CMessageLayer& l, Tweens& v) { l.in = from_records(v); });
    read_map<Tweens>(ar, kOutEffects, [](CMessageLayer& l, Tweens& v) { l.out = from_records(v); });
    read_map<Tweens>(ar, kShowEffects, [](CMessageLayer& l, Tweens& v) { l.show = from_records(v); });
    read_map<Tweens>(ar, kHideEffects, [](CMessageLayer& l, Tweens& v) { l.hide = from_records(v); });
    CBacklogSettings& b = m.backlog_settings();
    (void)ar.read(kBacklogLayer, b.layer);
    (void)ar.read(kBacklogWrite, b.write);
    (void)ar.read(kIncludeFont, b.include_font);
    (void)ar.read(kBacklogAllowed, b.allowed);
    std::set<std::string> hide;
    // b.hide is replaced only when the set was read, using the same inverted result as read_map.
    if (!ar.read(kBacklogHide, hide)) b.hide.assign(hide.begin(), hide.end());
    read_map<CIconInfo>(ar, kBacklogWindows,
                        [](CMessageLayer& l, CIconInfo& i) { l.window_layer = i.given ? i.name : std::string(); });
    read_map<CIconInfo>(ar, kAutomodeIcons,
                        [](CMessageLayer& l, CIconInfo& i) { l.automode_layer = i.given ? i.name : std::string(); });
    read_map<CGlyphRecord>(ar, kGlyphs, [](CMessageLayer& l, CGlyphRecord& g) { l.glyph = g.g; });
    read_map<std::vector<CScriptBlock>>(ar, kPageRecords,
                                        [](CMessageLayer& l, std::vector<CScriptBlock>& v) { l.page_record = std::move(v); });
    read_map<std::vector<CTextProperty>>(ar, kFontStacks, [](CMessageLayer& l, std::vector<CTextProperty>& v) {
        // An empty saved stack does not overwrite the layer's page fonts.
        if (!v.empty()) l.page_fonts = std::move(v);
    });
    // A saved block is stored only when its tag name is the expected "prohibit" or "indent". A
    // block with any other name is dropped, and the member keeps its value.
    auto block = [](std::optional<CScriptBlock> CMessageLayer::*member, const char* name) {
        return [member, name](CMessageLayer& l, CScriptBlock& v) {
            if (v.name == name) l.*member = std::move(v);
        };
    };
    read_map<CScriptBlock>(ar, kPageProhibit, block(&CMessageLayer::page_prohibit, "prohibit"));
    read_map<CScriptBlock>(ar, kProhibit, block(&CMessageLayer::prohibit, "prohibit"));
    read_map<CScriptBlock>(ar, kPageIndent, block(&CMessageLayer::page_indent, "indent"));
    read_map<CScriptBlock>(ar, kIndent, block(&CMessageLayer::indent, "indent"));
    // A save without the backlog leaves the new game's empty one.
    if (ar.has(kBacklog)) {
        CBacklogRecord log(m.backlog());
        (void)ar.read(kBacklog, log);
    }
}

} // namespace

// Builds the record on the first call and returns the same object after that. m_record keeps
// ownership.
ISerializable* CMessages::game_state() {
    if (!m_record) m_record = std::make_unique<CMessagesRecord>(*this, m_engine);
    return m_record.get();
}

// Returns a copy of the names in m_layers' order. restore walks this copy while calling select,
// which can create layers, as deserialize shows.
std::vector<std::string> CMessages::layer_names() const {
    std::vector<std::string> names;
    for (const auto& [name, layer] : m_layers) names.push_back(name);
    return names;
}

// Runs one step of a load. Only kRestoreClear, kRestoreGlyphs and kRestoreMessages do anything;
// any other step returns at once.
void CMessages::restore(CCorvane& engine, RestoreStep step) {
    if (step == kRestoreClear) {
        reset();
        return;
    }
    if (step == kRestoreGlyphs) {
        // The glyph layers wait hidden until a click wait shows them.
        const auto& root = m_display.root();
        // For each layer, the line and page glyph ids are looked up from the display root. Empty
        // ids and ids with no node are skipped.
        for (const auto& [name, layer] : m_layers)
            for (const std::string* id : {&layer.glyph.line_layer, &layer.glyph.page_layer})
                if (!id->empty())
                    if (NodePtr node = root->find(*id)) node->set_visible(false);
        return;
    }
    if (step != kRestoreMessages) return;
    // The loops below call select, which moves m_current. The name saved here is selected again at
    // the end.
    const std::string current = m_current;
    // execute_block takes a non-const block, so each record is copied before it runs.
    auto replay = [&engine](const CScriptBlock& record) {
        CScriptBlock tag = record;
        engine.execute_block(tag, true);
    };
    // Each page starts with the fonts it started with.
    for (auto& [name, layer] : m_layers) {
        // Each layer with saved page fonts gets its font stack reset to them, and its text takes
        // the last property in that stack.
        if (layer.page_fonts.empty()) continue;
        select(name, -1);
        layer.font_stack = layer.page_fonts;
        layer.text->set_property(layer.font_stack.back());
    }
    // Every layer's prohibit block runs, then every layer's indent block, and only then is any
    // page record replayed.
    for (const auto& name : layer_names())
        if (CMessageLayer* l = find(name); l && l->page_prohibit) {
            select(name, -1);
            replay(*l->page_prohibit);
        }
    for (const auto& name : layer_names())
        if (CMessageLayer* l = find(name); l && l->page_indent) {
            select(name, -1);
            replay(*l->page_indent);
        }
    for (const auto& name : layer_names()) {
        CMessageLayer* l = find(name);
        if (!l || l->page_record.empty()) continue;
        select(name, -1);
        // The loop walks a copy of the saved records, so replayed tags that change l->page_record
        // do not change what is walked.
        const std::vector<CScriptBlock> records = l->page_record;
        bool hidden = false;
        for (const CScriptBlock& r : records) {
            // Only the last scene tag decides the end state. For example, scein, print, sceout,
            // print leaves hidden true.
            if (!is_page_record(r.name)) continue;
            if (r.name == "scein" || r.name == "sceout") {
                hidden = r.name == "sceout";
                continue;
            }
            replay(r);
        }
        // The layer ends as the last scene change left it, without playing it again.
        CMessageLayer& layer = *find(name);
        // Stopping first drops any effects the replays started. finish_effects then brings the
        // chosen list to its end in this same call.
        layer.text->stop_effects();
        layer.text->start_effect(hidden ? layer.hide : layer.show, false);
        layer.text->finish_effects();
    }
    select(current, -1);
    // m_current is read after the reselect, so the variable holds whatever layer select left
    // current.
    engine.variables().set_string(sysvar::kCurrentMessageLayer, m_current);
}

} // namespace corvane
