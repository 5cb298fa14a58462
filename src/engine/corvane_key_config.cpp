/*
 * Fills the engine's key roles with their default keys and tests whether a role fires this frame.
 * The test is a down edge of any key in the role, except that Alt held with Enter's down edge
 * makes every role containing Enter report false for that frame.
 */
#include "engine/corvane_key_config.h"

#include "input/input.h"
#include "platform/key_table.h"

namespace corvane {

void CCorvane::CCorvaneKeyConfig::set_defaults() {
    // The twelve default keys. Roles 4, 10 and 13 each take all of them, and role 11 takes all but
    // role 0's three. Role 4 leaves the hidden status, role 10 or 11 stops automode, and role 13
    // stops command skip.
    const int32_t all[] = {vk::LButton, vk::WheelDown, vk::Return, vk::RButton, vk::Escape, vk::Space,
                           vk::WheelUp, vk::Up,        vk::Down,   'A',         vk::Shift,  vk::Control};
    auto role = [this](int32_t r, std::initializer_list<int32_t> keys) {
        clear_role(r);
        for (int32_t k : keys) add_key(r, k);
    };
    role(0, {vk::LButton, vk::WheelDown, vk::Return});
    role(1, {vk::RButton, vk::Escape});
    role(2, {vk::RButton, vk::Escape});
    role(3, {vk::Space});
    role(4, {});
    // role() clears the role first, so role 4 is empty before every key is added.
    for (int32_t k : all) add_key(4, k);
    role(5, {vk::WheelUp, vk::Up});
    role(6, {vk::RButton, vk::Escape});
    role(7, {vk::WheelUp, vk::Up});
    role(8, {vk::WheelDown, vk::Down});
    role(9, {'A'});
    role(10, {});
    role(11, {});
    role(13, {});
    for (int32_t k : all) {
        add_key(10, k);
        add_key(13, k);
        // Role 11 ends automode when automode_stop_by_click is off, so the advance keys (LButton,
        // WheelDown, Return) leave automode running then.
        if (k != vk::LButton && k != vk::WheelDown && k != vk::Return) add_key(11, k);
    }
    role(12, {vk::Shift});
    role(14, {vk::Control});
}

bool CCorvane::CCorvaneKeyConfig::is_role_triggered(int32_t role) {
    if (!m_input) return false;
    auto it = m_keys.find(role);
    // The whole role is refused for that frame, even if another of its keys also had a down edge.
    if (it != m_keys.end() && it->second.count(vk::Return) && m_input->is_down(vk::Menu) &&
        m_input->is_down_edge(vk::Return))
        return false;
    return is_role_down_edge(role);
}

} // namespace corvane
