/*
 * A process-wide registry of named settings held in one map of variants and reached through a
 * function-local static instance. Each getter returns the stored value only when it has the
 * requested type. A missing name or a different type gives false, 0, or a reference to a static
 * empty string or map that stays valid.
 */
#include "app/dynamic_variables.h"

namespace corvane {

CDynamicVariables& CDynamicVariables::instance() {
    static CDynamicVariables registry;
    return registry;
}

// Only the values are cleared; the instance lives on, so later set calls fill it again.
void CDynamicVariables::destroy() { instance().m_values.clear(); }

bool CDynamicVariables::get_bool(const std::string& name) const {
    auto it = m_values.find(name);
    if (it == m_values.end()) return false;
    const bool* v = std::get_if<bool>(&it->second);
    return v && *v;
}

int32_t CDynamicVariables::get_int(const std::string& name) const {
    auto it = m_values.find(name);
    if (it == m_values.end()) return 0;
    const int32_t* v = std::get_if<int32_t>(&it->second);
    return v ? *v : 0;
}

const std::string& CDynamicVariables::get_string(const std::string& name) const {
    static const std::string empty;
    auto it = m_values.find(name);
    if (it == m_values.end()) return empty;
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : empty;
}

const CDynamicVariables::Map& CDynamicVariables::get_map(const std::string& name) const {
    static const Map empty;
    auto it = m_values.find(name);
    if (it == m_values.end()) return empty;
    const Map* v = std::get_if<Map>(&it->second);
    return v ? *v : empty;
}

} // namespace corvane
