// The link tags: text written between `link` and `/link` in the current message layer
// becomes a link that runs an engine event handler when clicked; `linkreset`,
// `linkenable` and `linkdisable` switch all links of the layer on or off.
#include "engine/corvane.h"
#include "text/messages.h"

namespace corvane {

namespace {

void tag_link(CMessages& m, CCorvane& e, CScriptBlock& b, bool replay) {
    CMessageLayer& layer = m.current();
    // The handler of an engine event: a label without a file is a label of the file
    // that holds this tag, wherever the script is when the link is clicked. The page
    // record keeps that file too, so a page rebuilt elsewhere jumps to the same place.
    CScriptBlock target = make_event_handler(e, b.name, b);
    layer.text->begin_link([&e, target] { e.dispatch_handler(target); });
    if (!replay) layer.page_record.push_back(target);
}

void tag_end_link(CMessages& m, CCorvane&, CScriptBlock& b, bool replay) {
    CMessageLayer& layer = m.current();
    layer.text->end_link();
    if (!replay) layer.page_record.push_back(b);
}

void tag_enable_links(CMessages& m, CCorvane&, CScriptBlock&, bool) { m.current().text->enable_links(); }

void tag_disable_links(CMessages& m, CCorvane&, CScriptBlock&, bool) { m.current().text->disable_links(); }

} // namespace

void register_link_tags(CMessages& messages, CCorvane& engine) {
    register_message_tags(messages, engine, {
        {"link", tag_link},
        {"/link", tag_end_link},
        {"linkreset", tag_enable_links},
        {"linkenable", tag_enable_links},
        {"linkdisable", tag_disable_links},
    });
}

} // namespace corvane
