#pragma once
// The engine's side of the embedded scripting bridge. The bridge lives in a layer above
// the engine, so the engine only holds what it must call and what it must save: the
// function names of the script events, a caller that runs a function by name, and the
// tag filter consulted before each script tag.
#include <array>
#include <functional>
#include <string>

#include "script/script_block.h"

namespace corvane {

class CScriptHooks {
public:
    enum Event { kEnterFrame, kClickWaitIn, kClickWaitOut, kSave, kLoad, kEventCount };

    // Calls the function of that dotted name, with `params` as a table when given; true on
    // failure with `error` set.
    using Caller = std::function<bool(const std::string& function, const CScriptBlock::Params* params, std::string& error)>;
    // True when the tag is consumed and must not run.
    using TagFilter = std::function<bool(const CScriptBlock& block)>;

    // "onEnterFrame", "onClickWaitIn", "onClickWaitOut", "onSave", "onLoad".
    static const char* event_name(Event event);

    // The function name of an event; empty: none. Part of the game state.
    std::string& name(Event event) { return m_names[event]; }
    const std::string& name(Event event) const { return m_names[event]; }
    void clear_names();

    void set_caller(Caller caller) { m_caller = std::move(caller); }
    void set_tag_filter(TagFilter filter) { m_filter = std::move(filter); }

    // Calls the event's function when one is set; a failure is logged and clears the name,
    // so a broken handler runs once, not every frame.
    void raise(Event event, const CScriptBlock::Params* params = nullptr);
    // True when the installed filter consumed the tag.
    bool filter(const CScriptBlock& block) const { return m_filter && m_filter(block); }

private:
    std::array<std::string, kEventCount> m_names;
    Caller m_caller;
    TagFilter m_filter;
};

} // namespace corvane
