#pragma once
// The asynchronous key state: 256 entries in Windows virtual-key codes, fed by the
// window backend's key and button events. Modifiers set the sided and the generic code;
// the generic code stays down while either side is.
#include <array>
#include <cstddef>
#include <cstdint>

namespace corvane {

namespace vk {
constexpr int LButton = 1, RButton = 2, MButton = 4;
constexpr int Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18, Escape = 27, Space = 32;
constexpr int Up = 38, Down = 40, F5 = 116;
constexpr int WheelUp = 136, WheelDown = 137;
constexpr int LShift = 160, RShift = 161, LControl = 162, RControl = 163, LMenu = 164, RMenu = 165;
} // namespace vk

class CKeyTable {
public:
    bool down(int code) const { return code >= 0 && code < 256 && m_down[static_cast<std::size_t>(code)]; }
    void press(int code) { set(code, true); }
    void release(int code) { set(code, false); }
    void release_all() { m_down.fill(false); }

private:
    void set(int code, bool down);
    std::array<bool, 256> m_down{};
};

} // namespace corvane
