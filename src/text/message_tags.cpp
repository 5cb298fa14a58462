// The message tags: text into the current message layer, line and page breaks, ruby,
// fonts, indentation and prohibited characters, message layer selection, click-wait
// glyphs and the character effect lists; and the `var` functions that read them.
#include "base/debug_log.h"
#include "display/corvane_layer.h"
#include "display/display.h"
#include "engine/corvane.h"
#include "fonts/font_renderer.h"
#include "text/backlog.h"
#include "text/messages.h"
#include "tween/tween.h"
#include "vars/corvane_variables.h"
#include "vars/system_variables.h"

namespace corvane {

namespace {

// A present value is true unless it is "0", so an empty value counts as true. When the key is
// absent, the result is `absent`.
bool flag(const CScriptBlock& b, const char* key, bool absent) {
    const std::string* v = b.find(key);
    return v ? *v != "0" : absent;
}

// Blocks being replayed are not added again, so only blocks run live extend the layer's page
// record.
void record(CMessageLayer& layer, const CScriptBlock& b, bool replay) {
    if (!replay) layer.page_record.push_back(b);
}

// The message is logged at level 2 with the script file, the block's line and the text that was
// dropped.
void report_too_wide(CCorvane& e, const CScriptBlock& b, std::string_view text) {
    debug_log(2, "%s(%d): このシナリオブロックは単体で一行に収まらないため無視されます。(%s)", e.caret().file, b.line,
              std::string(text));
}

// Besides logging, this sets the overflow system variable to 1, where scripts can see it.
void report_overflow(CCorvane& e, const CScriptBlock& b, std::string_view text) {
    debug_log(2, "%s(%d): メッセージレイヤーがあふれました。(%s)", e.caret().file, b.line, std::string(text));
    e.variables().set_int(sysvar::kOverflowed, 1);
}

// Runs `blocks` next, in this order, before the rest of the script.
void insert_next(CCorvane& e, std::vector<CScriptBlock> blocks) {
    // The blocks are pushed to the front in reverse. For {A, B, C}, C goes in first, then B, then
    // A, so they run as A, B, C ahead of anything already inserted.
    auto& inserted = e.caret().inserted;
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) inserted.push_front(std::move(*it));
}

CScriptBlock make_block(const char* name, int32_t line) { return CScriptBlock(name, line); }

CScriptBlock make_print(const std::string& data, int32_t line) {
    CScriptBlock p("print", line);
    p.set("data", data);
    return p;
}

// While a ruby is open, the text is only gathered as its base and is not laid out until `/ruby`.
void tag_print(CMessages& m, CCorvane& e, CScriptBlock& b, bool replay) {
    const std::string& data = b.get("data");
    CMessageLayer& layer = m.current();
    if (m.ruby().collecting) {
        // The base text of a ruby; the record keeps it so that the page can be rebuilt.
        m.ruby().base += data;
        record(layer, b, replay);
        return;
    }
    // `rest` is where `add_text` stopped. On a too-wide text, everything from there on is logged
    // and dropped, and nothing is recorded.
    size_t rest = 0;
    const int result = layer.text->add_text(data, &rest);
    if (result == CTextLayer::kTooWide) {
        report_too_wide(e, b, std::string_view(data).substr(rest));
        return;
    }
    if (result == CTextLayer::kOverflow) {
        // On overflow, the unplaced rest is printed again after `@` and `rp`. This page records
        // only the placed part, so its record rebuilds what it shows. For "abcdef" with `rest` 4,
        // "abcd" is recorded here and "ef" goes to the next page. When `rest` is 0, nothing is
        // recorded.
        const std::string remaining = data.substr(rest);
        report_overflow(e, b, remaining);
        insert_next(e, {make_block("@", b.line), make_block("rp", b.line), make_print(remaining, b.line)});
        if (!replay && rest > 0) layer.page_record.push_back(make_print(data.substr(0, rest), b.line));
        return;
    }
    record(layer, b, replay);
}

void tag_rt(CMessages& m, CCorvane&, CScriptBlock& b, bool replay) {
    CMessageLayer& layer = m.current();
    layer.text->new_line();
    record(layer, b, replay);
}

// The tag's own `backlog` attribute decides whether the finished page is written to the backlog;
// without it, the layer-wide write setting decides.
void tag_rp(CMessages& m, CCorvane&, CScriptBlock& b, bool replay) {
    m.end_page(m.current(), replay, flag(b, "backlog", m.backlog_settings().write));
}

// A nested `ruby` is logged and ignored. Otherwise collection starts with an empty base and the
// tag's `text` as the ruby.
void tag_ruby(CMessages& m, CCorvane& e, CScriptBlock& b, bool replay) {
    if (m.ruby().collecting) {
        debug_log(1, "%s(%d): [%s] rubyタグは二重にできません。", e.caret().file, b.line, b.name);
        return;
    }
    m.ruby() = CMessages::CRuby{true, std::string(), b.get("text")};
    record(m.current(), b, replay);
}

void tag_end_ruby(CMessages& m, CCorvane& e, CScriptBlock& b, bool replay) {
    CMessages::CRuby& ruby = m.ruby();
    if (!ruby.collecting) {
        debug_log(1, "%s(%d): [%s] 対になるrubyタグが見つかりません。", e.caret().file, b.line, b.name);
        return;
    }
    CMessageLayer& layer = m.current();
    // The gathered base and its ruby are placed as one unit, so they land on the same line or not
    // at all.
    const int result = layer.text->add_unit(ruby.base, ruby.text);
    if (result == CTextLayer::kTooWide) {
        report_too_wide(e, b, ruby.base);
        ruby = CMessages::CRuby();
        return;
    }
    if (result == CTextLayer::kOverflow) {
        report_overflow(e, b, ruby.base);
        // The whole ruby goes to the next page: its opening tag and base text too, so
        // that page's record can rebuild it; this page's record forgets it.
        if (!replay) {
            auto& rec = layer.page_record;
            // The search runs backwards to the last `ruby`, so only the open ruby and the base
            // prints after it are cut. `i-- > 0` ends at index 0 without wrapping the unsigned
            // counter.
            for (size_t i = rec.size(); i-- > 0;) {
                if (rec[i].name == "ruby") {
                    rec.erase(rec.begin() + static_cast<std::ptrdiff_t>(i), rec.end());
                    break;
                }
            }
        }
        CScriptBlock open("ruby", b.line);
        open.set("text", ruby.text);
        // This `/ruby` block itself goes last. The reinserted `ruby` and `print` then gather the
        // same base again on the new page, and it closes them there.
        insert_next(e, {make_block("@", b.line), make_block("rp", b.line), std::move(open),
                        make_print(ruby.base, b.line), b});
        // The state is reset before the reinserted `ruby` runs, otherwise that tag would be
        // refused as nested.
        ruby = CMessages::CRuby();
        return;
    }
    ruby = CMessages::CRuby();
    record(layer, b, replay);
}

// The tag's parameters are applied over the current property, so any attribute it leaves out keeps
// its present value.
void tag_font(CMessages& m, CCorvane&, CScriptBlock& b, bool replay) {
    CMessageLayer& layer = m.current();
    CTextProperty property = layer.text->property();
    property.apply(b.params);
    layer.text->set_property(property);
    // A `stack` of "0" overwrites the top entry instead of pushing. An empty stack always gets a
    // push, so there is always a top to overwrite or return to.
    if (layer.font_stack.empty() || flag(b, "stack", true))
        layer.font_stack.push_back(property);
    else
        layer.font_stack.back() = property;
    record(layer, b, replay);
}

void tag_end_font(CMessages& m, CCorvane& e, CScriptBlock& b, bool replay) {
    CMessageLayer& layer = m.current();
    // The bottom entry is never popped; an unmatched `/font` is logged and not recorded.
    if (layer.font_stack.size() <= 1) {
        debug_log(3, "%s(%d): [%s] 対になるfontタグが見つかりません。", e.caret().file, b.line, b.name);
        return;
    }
    layer.font_stack.pop_back();
    layer.text->set_property(layer.font_stack.back());
    record(layer, b, replay);
}

// Only the default changes; the current layer keeps its properties until `fontinit`, and nothing
// is recorded.
void tag_fontdefault(CMessages& m, CCorvane&, CScriptBlock& b, bool) { m.default_property().apply(b.params); }

void tag_fontinit(CMessages& m, CCorvane&, CScriptBlock& b, bool replay) {
    CMessageLayer& layer = m.current();
    // The stack is cut down to a single entry, the default, so a later `/font` finds nothing to
    // pop.
    layer.font_stack.assign(1, m.default_property());
    layer.text->set_property(m.default_property());
    record(layer, b, replay);
}

void tag_indent(CMessages& m, CCorvane&, CScriptBlock& b, bool replay) {
    CMessageLayer& layer = m.current();
    const std::vector<std::string> chars = split_characters(b.get("pair"), m.code_mode());
    std::vector<std::pair<std::string, std::string>> pairs;
    // The characters are taken two by two as opening and closing pairs; an odd last one is
    // ignored. For "()[" the pairs are only ("(", ")").
    for (size_t i = 0; i + 1 < chars.size(); i += 2) pairs.emplace_back(chars[i], chars[i + 1]);
    const std::string* nest = b.find("nest");
    layer.text->set_indent(pairs, b.get_int("range", 0), nest && *nest != "0");
    if (!replay) {
        layer.page_record.push_back(b);
        // Outside replay, the block is also kept as the layer's current indent setting, besides
        // being recorded.
        layer.indent = b;
    }
}

void tag_prohibit(CMessages& m, CCorvane&, CScriptBlock& b, bool replay) {
    CMessageLayer& layer = m.current();
    layer.text->set_prohibit(split_characters(b.get("head"), m.code_mode()),
                             split_characters(b.get("foot"), m.code_mode()));
    if (!replay) {
        layer.page_record.push_back(b);
        layer.prohibit = b;
    }
}

void report_selected(CMessages& m, CCorvane& e, const CScriptBlock& b) {
    e.variables().set_string(sysvar::kCurrentMessageLayer, m.current_name());
    debug_log(3, "%s(%d): [%s] メッセージレイヤーが %s に変更されました。", e.caret().file, b.line, b.name,
              m.current_name());
}

// The current name is saved for `/chgmsg` unless `stack` is "0". Without `id`, a random number
// becomes the name. `layered` is -1 when absent, 1 for a value other than "0", and 0 for "0".
void tag_chgmsg(CMessages& m, CCorvane& e, CScriptBlock& b, bool) {
    if (flag(b, "stack", true)) m.chgmsg_stack().push_back(m.current_name());
    const std::string name = b.has("id") ? b.get("id") : std::to_string(e.random()());
    int layered = -1;
    if (const std::string* v = b.find("layered")) layered = *v != "0" ? 1 : 0;
    m.select(name, layered);
    report_selected(m, e, b);
}

void tag_end_chgmsg(CMessages& m, CCorvane& e, CScriptBlock& b, bool) {
    auto& stack = m.chgmsg_stack();
    if (stack.empty()) {
        debug_log(3, "%s(%d): [%s] 対になるchgmsgタグが見つかりません。現在のメッセージレイヤーは %s です。",
                  e.caret().file, b.line, b.name, m.current_name());
        return;
    }
    // The name is moved out before `pop_back` destroys the entry.
    const std::string name = std::move(stack.back());
    stack.pop_back();
    m.select(name, -1);
    report_selected(m, e, b);
}

void tag_glyph(CMessages& m, CCorvane& e, CScriptBlock& b, bool) {
    CMessageLayer& layer = m.current();
    CGlyphInfo& g = layer.glyph;
    // Each use resets the line glyph: any absent attribute becomes empty or 0.
    g.line_given = b.has("layer");
    g.line_layer = b.get("layer");
    g.line_left = b.get_int("left", 0);
    g.line_top = b.get_int("top", 0);
    if (b.has("rplayer")) {
        g.page_given = true;
        g.page_layer = b.get("rplayer");
        g.page_left = b.get_int("rpleft", 0);
        g.page_top = b.get_int("rptop", 0);
    } else {
        // Without `rplayer`, the page glyph copies the line glyph's settings.
        g.page_given = g.line_given;
        g.page_layer = g.line_layer;
        g.page_left = g.line_left;
        g.page_top = g.line_top;
    }
    if (const std::string* v = b.find("homing")) g.homing = *v != "0";
    // The glyphs show only at click waits.
    CDisplay& display = display_of(e);
    // Empty names and names not found under the root are skipped.
    for (const std::string* id : {&g.line_layer, &g.page_layer})
        if (!id->empty())
            if (NodePtr node = display.root()->find(*id)) node->set_visible(false);
}

void tag_scein(CMessages& m, CCorvane&, CScriptBlock& b, bool replay, bool show) {
    CMessageLayer& layer = m.current();
    // Running effects are stopped first, so that show and hide never run over each other.
    layer.text->stop_effects();
    layer.text->start_effect(show ? layer.show : layer.hide, false);
    record(layer, b, replay);
}

// The list of `type` for the current message layer or the backlog; null for another type.
CTextTweenList* effect_list(CMessages& m, const std::string& type) {
    CMessageLayer& layer = m.current();
    if (type == "in") return &layer.in;
    if (type == "out") return &layer.out;
    if (type == "show") return &layer.show;
    if (type == "hide") return &layer.hide;
    const int backlog = backlog_effect_index(type);
    return backlog >= 0 ? &m.backlog().effects(backlog) : nullptr;
}

bool parse_tween_param(std::string_view param, CTextTween& t) {
    static const char* const kNames[] = {"left", "top", "alpha", "xscale", "yscale", "rotate"};
    // An "entire" prefix is stripped and sets `entire`; the rest must then be a property name,
    // whose index becomes `property`. "entirealpha" gives `entire` with property 2, and "entire"
    // alone matches nothing.
    t.entire = param.substr(0, 6) == "entire";
    if (t.entire) param.remove_prefix(6);
    for (int i = 0; i < 6; ++i)
        if (param == kNames[i]) {
            t.property = i;
            return true;
        }
    return false;
}

void tag_scetween(CMessages& m, CCorvane&, CScriptBlock& b, bool) {
    const std::string& mode = b.get("mode");
    const std::string& type = b.get("type");
    CTextTweenList* list = effect_list(m, type);
    if (!list) return;
    // `init` empties the list; any mode other than `init` or `add` is ignored.
    if (mode == "init") {
        list->clear();
        return;
    }
    if (mode != "add") return;
    CTextTween t;
    if (!parse_tween_param(b.get("param"), t)) return;
    t.ease = ease_type_from_name(b.get("ease"));
    t.diff = b.get_int("diff", 0);
    t.delay = b.get_int("delay", 0);
    // `time` takes precedence over `msec` when both are given; with neither, the time is 0.
    t.time = b.has("time") ? b.get_int("time", 0) : b.get_int("msec", 0);
    t.randomdelay = flag(b, "randomdelay", false);
    // The effects of the `in`, `show` and both backlog "in" lists are marked as entering effects.
    t.in = type == "in" || type == "show" || type == "backlog_down_in" || type == "backlog_up_in";
    list->push_back(t);
}

void var_message_tags(CMessages& m, CCorvane& e, const CScriptBlock& b, const std::string& name) {
    // An unknown `id` writes nothing. Otherwise, with `allfont`, the page's fonts come first, then
    // the recorded tags.
    CMessageLayer* layer = m.find(b.get("id"));
    if (!layer) return;
    std::vector<std::string> items;
    if (flag(b, "allfont", false))
        for (const CTextProperty& p : layer->page_fonts) items.push_back(p.to_text());
    for (const CScriptBlock& tag : layer->page_record) items.push_back(tag_text_form(tag));
    write_var_array(e.variables(), name, items);
}

} // namespace

// The handlers capture `this`, so these messages must outlive the engine's use of them. `scein`
// and `sceout` share one handler, which runs the show or the hide list.
void CMessages::register_tags(CCorvane& engine) {
    register_message_tags(*this, engine, {
        {"print", tag_print},       {"rt", tag_rt},           {"rp", tag_rp},
        {"ruby", tag_ruby},         {"/ruby", tag_end_ruby},  {"font", tag_font},
        {"/font", tag_end_font},    {"fontdefault", tag_fontdefault}, {"fontinit", tag_fontinit},
        {"indent", tag_indent},     {"prohibit", tag_prohibit}, {"chgmsg", tag_chgmsg},
        {"/chgmsg", tag_end_chgmsg}, {"glyph", tag_glyph},    {"scetween", tag_scetween},
    });
    engine.register_tag("scein", [this](CCorvane& e, CScriptBlock& b, bool replay) { tag_scein(*this, e, b, replay, true); });
    engine.register_tag("sceout", [this](CCorvane& e, CScriptBlock& b, bool replay) { tag_scein(*this, e, b, replay, false); });

    register_link_tags(*this, engine);

    CVarFunctions& vars = engine.var_functions();
    // The width and height are read from the current layer at each call, so they follow `chgmsg`.
    vars.add("get_message_layer_width", [this](CCorvane& e, const CScriptBlock&, const std::string& name) {
        e.variables().set_int(name, current().text->property().width);
    });
    vars.add("get_message_layer_height", [this](CCorvane& e, const CScriptBlock&, const std::string& name) {
        e.variables().set_int(name, current().text->property().height);
    });
    register_backlog_tags(*this, engine);
    vars.add("get_message_tags", [this](CCorvane& e, const CScriptBlock& b, const std::string& name) {
        var_message_tags(*this, e, b, name);
    });
}

} // namespace corvane
