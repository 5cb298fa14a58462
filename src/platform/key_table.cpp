/*
 * Records presses and releases in the 256-entry table, deriving each generic modifier from its
 * left and right codes.
 */
#include "platform/key_table.h"

namespace corvane {

void CKeyTable::set(int code, bool down) {
    if (code <= 0 || code >= 256) return;
    m_down[static_cast<std::size_t>(code)] = down;
    // Releasing LShift while RShift is down leaves Shift down.
    auto generic = [&](int left, int right, int both) {
        if (code == left || code == right)
            m_down[static_cast<std::size_t>(both)] = m_down[static_cast<std::size_t>(left)] || m_down[static_cast<std::size_t>(right)];
    };
    generic(vk::LShift, vk::RShift, vk::Shift);
    generic(vk::LControl, vk::RControl, vk::Control);
    generic(vk::LMenu, vk::RMenu, vk::Menu);
}

} // namespace corvane
