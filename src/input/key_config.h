#pragma once
// Numbered input roles, each a set of keys plus the two wheel directions.
#include <cstdint>
#include <map>
#include <set>

namespace corvane {

class CInput;

class CKeyConfig {
public:
    explicit CKeyConfig(CInput* input) : m_input(input) {}
    virtual ~CKeyConfig() = default;

    void clear_role(int32_t role);
    // 136 and 137 set the role's wheel flags; other codes join its key set.
    void add_key(int32_t role, int32_t key);
    bool is_role_down(int32_t role);
    bool is_role_down_edge(int32_t role);

    const std::map<int32_t, std::set<int32_t>>& keys() const { return m_keys; }
    void set_keys(std::map<int32_t, std::set<int32_t>> keys) { m_keys = std::move(keys); }
    void set_input(CInput* input) { m_input = input; }

protected:
    bool role_matches(int32_t role, bool (CInput::*query)(int));

    CInput* m_input;
    std::map<int32_t, std::set<int32_t>> m_keys;
    std::map<int32_t, bool> m_wheel_up;
    std::map<int32_t, bool> m_wheel_down;
};

} // namespace corvane
