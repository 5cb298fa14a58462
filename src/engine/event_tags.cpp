// Engine event handlers set and removed by script: seton<event> and delon<event>, for
// the events the engine raises itself (the layer and sound events belong to those
// models).
#include "engine/corvane.h"

namespace corvane {

// Named by the event, the handler copies the tag's parameters and line. A label without a file is
// bound to the caret's file when the tag runs, not when the handler later fires.
CScriptBlock make_event_handler(const CCorvane& e, const std::string& event, const CScriptBlock& tag) {
    CScriptBlock handler(event, tag.params, tag.line);
    if (handler.has("label") && !handler.has("file")) handler.set("file", e.caret().file);
    return handler;
}

namespace {

// Each name gets a seton and a delon tag, giving 24 tags, plus setonpush and delonpush.
constexpr const char* kEvents[] = {"automodein",   "automodeout", "commandskipin", "commandskipout",
                                   "controlskipin", "controlskipout", "hidein",     "hideout",
                                   "backlogin",    "backlogout",  "windowbutton", "dirchg"};

// Handlers are keyed by script_atoi of `key`. A second setonpush for the same key replaces the
// first, and a tag without `key` does nothing.
void tag_setonpush(CCorvane& e, CScriptBlock& b, bool) {
    const std::string* key = b.find("key");
    if (!key) return;
    e.reading().key_handlers[script_atoi(*key)] = make_event_handler(e, "push", b);
}

// Removing a key with no handler, or omitting `key`, changes nothing.
void tag_delonpush(CCorvane& e, CScriptBlock& b, bool) {
    const std::string* key = b.find("key");
    if (key) e.reading().key_handlers.erase(script_atoi(*key));
}

} // namespace

void register_event_tags(CCorvane& e) {
    for (const char* event : kEvents) {
        const std::string name = event;
        // The lambda captures its own copy of the name, so each tag keeps its event after the
        // loop's string is gone.
        e.register_tag("seton" + name, [name](CCorvane& engine, CScriptBlock& b, bool) {
            engine.set_event_handler(name, make_event_handler(engine, name, b));
        });
        // The tag's parameters are ignored; the event's handler is simply dropped.
        e.register_tag("delon" + name, [name](CCorvane& engine, CScriptBlock&, bool) { engine.remove_event_handler(name); });
    }
    e.register_tag("setonpush", tag_setonpush);
    e.register_tag("delonpush", tag_delonpush);
}

} // namespace corvane
