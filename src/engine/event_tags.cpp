// Engine event handlers set and removed by script: seton<event> and delon<event>.
#include "engine/corvane.h"

namespace corvane {

CScriptBlock make_event_handler(const CCorvane& e, const std::string& event, const CScriptBlock& tag) {
    CScriptBlock handler(event, tag.params, tag.line);
    if (handler.has("label") && !handler.has("file")) handler.set("file", e.caret().file);
    return handler;
}

namespace {

// seton<event>: the tag itself is the handler (file, label, call, handler); a label
// without a file means the file of the seton tag.
template <const char* Event>
void tag_seton(CCorvane& e, CScriptBlock& b, bool) {
    e.set_event_handler(Event, make_event_handler(e, Event, b));
}

template <const char* Event>
void tag_delon(CCorvane& e, CScriptBlock&, bool) {
    e.remove_event_handler(Event);
}

constexpr char kWindowButton[] = "windowbutton";

} // namespace

void register_event_tags(CCorvane& e) {
    // Only the events the engine can raise so far have their tags.
    e.register_tag("setonwindowbutton", tag_seton<kWindowButton>);
    e.register_tag("delonwindowbutton", tag_delon<kWindowButton>);
}

} // namespace corvane
