// The reading-mode tags: automode, skip, alreadyread, hide, rclick and exec.
#include "engine/corvane.h"

namespace corvane {

namespace {

// A boolean of these tags is false only when it is exactly "0".
bool truth(const std::string& value) { return value != "0"; }

// `allow` counts as true when absent; other absent booleans leave their setting alone.
bool allow(const CScriptBlock& b) {
    const std::string* v = b.find("allow");
    return !v || truth(*v);
}

void set_if_given(const CScriptBlock& b, const char* key, bool& setting) {
    if (const std::string* v = b.find(key)) setting = truth(*v);
}

// Disallowing automode switches it off at once. The stop conditions change only when their keys
// are given, and syncse replaces the whole sound list. The indicator layer is passed to the view
// only when one exists, so without message layers the `layer` parameter is dropped.
void tag_automode(CCorvane& e, CScriptBlock& b, bool) {
    CReadingModes& r = e.reading();
    r.automode_allowed = allow(b);
    if (!r.automode_allowed) e.set_automode(false, true);
    set_if_given(b, "stopbyclick", r.automode_stop_by_click);
    set_if_given(b, "stopbystop", r.automode_stop_by_stop);
    if (const std::string* sounds = b.find("syncse")) r.automode_sounds = split_list(*sounds);
    if (IReadingView* view = e.reading_view()) view->set_automode_indicator(b.get("layer"));
}

// Disallowing skip turns both skips off immediately. `unread` keeps its previous value when
// absent, so a bare `skip` only re-enables skipping.
void tag_skip(CCorvane& e, CScriptBlock& b, bool) {
    CReadingModes& r = e.reading();
    r.skip_allowed = allow(b);
    if (!r.skip_allowed) {
        e.set_command_skip(false, true);
        e.set_control_skip(false, true);
    }
    set_if_given(b, "unread", r.skip_unread);
}

// Unlike set_if_given, a missing mode turns tracking on. Only "0" turns it off.
void tag_alreadyread(CCorvane& e, CScriptBlock& b, bool) {
    const std::string* mode = b.find("mode");
    e.reading().read_tracking = !mode || truth(*mode);
}

// The window list is replaced as a whole and only when given, so `hide allow=0` keeps the list for
// a later `hide` that allows hiding again.
void tag_hide(CCorvane& e, CScriptBlock& b, bool) {
    CReadingModes& r = e.reading();
    r.hide_allowed = allow(b);
    if (const std::string* window = b.find("window")) r.hide_list = split_list(*window);
}

void tag_rclick(CCorvane& e, CScriptBlock& b, bool) {
    CReadingModes& r = e.reading();
    r.rclick_allowed = allow(b);
    if (const std::string* file = b.find("file")) r.rclick_script = *file;
}

// The command goes to exec_command unchanged; the tag itself checks no permission.
void tag_exec(CCorvane& e, CScriptBlock& b, bool) { e.exec_command(b.get("command")); }

} // namespace

// Each name maps to one handler; every handler here ignores its replay flag.
void register_reading_tags(CCorvane& e) {
    e.register_tag("automode", tag_automode);
    e.register_tag("skip", tag_skip);
    e.register_tag("alreadyread", tag_alreadyread);
    e.register_tag("hide", tag_hide);
    e.register_tag("rclick", tag_rclick);
    e.register_tag("exec", tag_exec);
}

} // namespace corvane
