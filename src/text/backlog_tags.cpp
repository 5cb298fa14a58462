// The backlog tags (`backlog`, `backloglayer`, `writebacklog`) and the `var` functions
// that read the backlog.
#include "display/corvane_layer.h"
#include "display/display.h"
#include "engine/corvane.h"
#include "text/backlog.h"
#include "text/messages.h"
#include "vars/corvane_variables.h"

namespace corvane {

namespace {

// A flag read only when present: a non-empty value other than "0".
bool true_value(const std::string& v) { return !v.empty() && v != "0"; }

std::vector<std::string> split_names(const std::string& text) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == ',') out.emplace_back();
        else out.back() += c;
    }
    if (out.size() == 1 && out[0].empty()) out.clear();
    return out;
}

// A missing `mode` turns backlog writing off, and any value other than "0" turns it on. An empty
// value counts as on here, unlike `true_value`.
void tag_writebacklog(CMessages& m, CCorvane&, CScriptBlock& b, bool) {
    const std::string* mode = b.find("mode");
    m.backlog_settings().write = mode && *mode != "0";
}

// A missing `allow` leaves the backlog allowed. The other attributes change their settings only
// when present, except `layer`, which is applied on every use.
void tag_backlog(CMessages& m, CCorvane&, CScriptBlock& b, bool) {
    CBacklogSettings& s = m.backlog_settings();
    const std::string* allow = b.find("allow");
    s.allowed = !allow || *allow != "0";
    if (const std::string* v = b.find("includefont")) s.include_font = *v != "0";
    if (const std::string* v = b.find("messagelayer")) {
        s.layer = *v;
        // Made when missing, without changing the current message layer.
        if (!m.find(*v)) {
            // The name is copied, not referenced, because the first `select` changes what
            // `current_name` returns; the second `select` then goes back to it.
            const std::string current = m.current_name();
            m.select(*v, -1);
            m.select(current, -1);
        }
    }
    // Every use names the current message layer's window layer (none without `layer`).
    m.current().window_layer = b.get("layer");
    // `hide` replaces the whole list; see `split_names` for how empty pieces are kept.
    if (const std::string* v = b.find("hide")) s.hide = split_names(*v);
    // The result is ignored: while pages are displayed or browsed, `clear` leaves the backlog as
    // it is.
    if (const std::string* v = b.find("clear"); v && *v != "0") (void)m.backlog().clear();
}

// The attributes are handled in a fixed order that matters. `id` comes first, so `bind` in the
// same tag uses the new name. The getters come after `clear`, so they read the state it left.
void tag_backloglayer(CMessages& m, CCorvane& e, CScriptBlock& b, bool) {
    CBacklogSettings& s = m.backlog_settings();
    CBackLog& log = m.backlog();
    CCorvaneVariables& vars = e.variables();
    CDisplay& display = display_of(e);
    if (const std::string* v = b.find("id")) s.layer = *v;
    if (const std::string* v = b.find("write")) s.write = true_value(*v);
    if (const std::string* v = b.find("includefont")) s.include_font = true_value(*v);
    // `set_margins` always takes all three margins, so each attribute passes the current values of
    // the other two.
    if (const std::string* v = b.find("set_margin_top")) log.set_margins(script_atoi(*v), log.margin_middle(), log.margin_bottom());
    if (const std::string* v = b.find("set_margin_middle")) log.set_margins(log.margin_top(), script_atoi(*v), log.margin_bottom());
    if (const std::string* v = b.find("set_margin_bottom")) log.set_margins(log.margin_top(), log.margin_middle(), script_atoi(*v));
    // A true `bind` with an empty backlog changes nothing, not even a node already bound. A false
    // one removes the child under that name and forgets what was displayed.
    if (const std::string* v = b.find("bind")) {
        if (true_value(*v)) {
            if (log.page_count() > 0) {
                // The display is forgotten before the node is made, so that binding starts with
                // the newest page in view.
                log.reset_display();
                auto node = std::make_shared<CCorvaneLayer>(display.renderer(), display.surfaces(),
                                                            m.backlog_ptr());
                node->set_no_back_page(true);
                display.root()->set_child(s.layer, node);
            }
        } else {
            display.root()->set_child(s.layer, nullptr);
            log.reset_display();
        }
    }
    // Any `clear` attribute clears, even "0", unlike the `backlog` tag's `clear`.
    if (b.has("clear")) (void)log.clear();
    if (const std::string* v = b.find("get_page_size")) vars.set_int(*v, int32_t(log.page_count()));
    if (const std::string* v = b.find("get_displayed_page_min")) vars.set_int(*v, log.first_displayed());
    if (const std::string* v = b.find("get_displayed_page_max")) vars.set_int(*v, log.last_displayed());
    if (const std::string* v = b.find("get_scroll_max")) vars.set_int(*v, log.scroll_max());
    // With `page` out of range, neither page variable is written and the old values stay.
    if (const std::string* v = b.find("page")) {
        const int index = script_atoi(*v);
        if (index >= 0 && size_t(index) < log.page_count()) {
            if (const std::string* a = b.find("get_page_annotation")) vars.set_string(*a, log.page(size_t(index)).annotation);
            // The offset is where the page sits in the bound display, so it is only meaningful
            // while pages are displayed.
            if (const std::string* o = b.find("get_page_offset")) vars.set_int(*o, log.page(size_t(index)).offset);
        }
    }
}

} // namespace

// The tags and the `var` functions hold `m` by reference, so it must outlive every use of them
// through the engine.
void register_backlog_tags(CMessages& m, CCorvane& engine) {
    register_message_tags(m, engine, {
        {"writebacklog", tag_writebacklog}, {"backlog", tag_backlog}, {"backloglayer", tag_backloglayer}});

    CVarFunctions& vars = engine.var_functions();
    vars.add("get_backlog_size", [&m](CCorvane& e, const CScriptBlock&, const std::string& name) {
        e.variables().set_int(name, int32_t(m.backlog().page_count()));
    });
    // When `page` is out of range, nothing is written. Otherwise, with `allfont` set, the page's
    // starting fonts come first, followed by each recorded tag in its text form.
    vars.add("get_backlog_tags", [&m](CCorvane& e, const CScriptBlock& b, const std::string& name) {
        const int index = script_atoi(b.get("page"));
        CBackLog& log = m.backlog();
        if (index < 0 || size_t(index) >= log.page_count()) return;
        std::vector<std::string> items;
        const std::string* all = b.find("allfont");
        if (all && *all != "0")
            for (const CTextProperty& p : log.fonts(size_t(index))) items.push_back(p.to_text());
        for (const CScriptBlock& tag : log.record(size_t(index))) items.push_back(tag_text_form(tag));
        write_var_array(e.variables(), name, items);
    });
}

} // namespace corvane
