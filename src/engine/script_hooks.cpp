#include "engine/script_hooks.h"

#include "base/debug_log.h"

namespace corvane {

const char* CScriptHooks::event_name(Event event) {
    static const char* const kNames[kEventCount] = {"onEnterFrame", "onClickWaitIn", "onClickWaitOut", "onSave",
                                                    "onLoad"};
    return kNames[event];
}

void CScriptHooks::clear_names() {
    for (std::string& n : m_names) n.clear();
}

void CScriptHooks::raise(Event event, const CScriptBlock::Params* params) {
    if (m_names[event].empty() || !m_caller) return;
    // A copy: the function may set another handler for this event while it runs.
    const std::string function = m_names[event];
    std::string error;
    if (!m_caller(function, params, error)) return;
    debug_log(1, "[Lua] %s %s: %s", event_name(event), function, error);
    // Only the handler that failed goes: one the function set meanwhile stays.
    if (m_names[event] == function) m_names[event].clear();
}

} // namespace corvane
