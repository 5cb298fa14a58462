/*
 * Maps numbered roles to key sets and wheel flags and answers role queries through CInput. A role
 * matches when any of its wheel directions or keys matches the given CInput query.
 */
#include "input/key_config.h"

#include "input/input.h"
#include "platform/key_table.h"

namespace corvane {

void CKeyConfig::clear_role(int32_t role) {
    // operator[] creates empty entries for an unknown role.
    m_keys[role].clear();
    m_wheel_up[role] = false;
    m_wheel_down[role] = false;
}

void CKeyConfig::add_key(int32_t role, int32_t key) {
    // Wheel codes set flags and never join the key set.
    if (key == vk::WheelUp) m_wheel_up[role] = true;
    else if (key == vk::WheelDown) m_wheel_down[role] = true;
    else m_keys[role].insert(key);
}

// With no input, nothing matches. The first matching wheel direction or key returns at once, so
// later ones are not queried. Both queries used consume a matched notch, so wheel flags are
// checked before keys.
bool CKeyConfig::role_matches(int32_t role, bool (CInput::*query)(int)) {
    if (!m_input) return false;
    auto flag = [role](const std::map<int32_t, bool>& m) {
        auto it = m.find(role);
        return it != m.end() && it->second;
    };
    // Wheel first: a notch is consumed by the query that sees it.
    if (flag(m_wheel_up) && (m_input->*query)(vk::WheelUp)) return true;
    if (flag(m_wheel_down) && (m_input->*query)(vk::WheelDown)) return true;
    auto it = m_keys.find(role);
    if (it == m_keys.end()) return false;
    for (int32_t k : it->second)
        if ((m_input->*query)(k)) return true;
    return false;
}

bool CKeyConfig::is_role_down(int32_t role) { return role_matches(role, &CInput::is_down); }
bool CKeyConfig::is_role_down_edge(int32_t role) { return role_matches(role, &CInput::is_down_edge); }

} // namespace corvane
