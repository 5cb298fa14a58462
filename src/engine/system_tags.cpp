// System tags: the debug log and the tags that are accepted and ignored.
#include "base/debug_log.h"
#include "engine/corvane.h"

namespace corvane {

namespace {

void tag_debugprint(CCorvane& e, CScriptBlock& b, bool) {
    debug_log(b.get_int("level", 0), "%s(%d): %s %s", e.caret().file, b.line, b.name, b.get("data"));
}

void tag_debug(CCorvane&, CScriptBlock& b, bool) {
    CDebugLog& log = CDebugLog::instance();
    if (b.has("mode")) log.set_mode(b.get_int("mode"));
    if (b.has("level")) log.set_level(b.get_int("level"));
}

void tag_ignored(CCorvane&, CScriptBlock&, bool) {}

} // namespace

void register_system_tags(CCorvane& e) {
    e.register_tag("debugprint", tag_debugprint);
    e.register_tag("debug", tag_debug);
    e.register_tag("statusbar", tag_ignored);
    e.register_tag("vibrate", tag_ignored);
}

} // namespace corvane
