/*
 * Turns the window's key table into per-key edge states, once per frame, and maps the pointer
 * between client and logical coordinates. poll must run each frame before any queries. The two
 * wheel pseudo-keys are left alone by poll; wheel() sets them, and the consuming queries reset
 * them. The pointer is read at most once between polls or layout changes.
 */
#include "input/input.h"

#include <cmath>

#include "platform/window_backend.h"

namespace corvane {

void CInput::poll(uint32_t now) {
    const CKeyTable& keys = m_window.keys();
    // A key pressed from Up or UpEdge becomes DownEdge, and its time is stored. While still held
    // it becomes Held, and Repeat once more than 500 ms have passed. Example: pressed at 1000, it
    // is Held at 1500 and Repeat at 1501. On release, the three down states give UpEdge and
    // everything else gives Up.
    for (int k = 0; k < 256; ++k) {
        // Skipped here, so a notch lasts until a query consumes it.
        if (k == vk::WheelUp || k == vk::WheelDown) continue;
        int32_t& s = m_state[static_cast<std::size_t>(k)];
        if (keys.down(k)) {
            if (s != Up && s != UpEdge) {
                s = Held;
                if (m_pressed_at[static_cast<std::size_t>(k)] + kRepeatDelay < now) s = Repeat;
            } else {
                s = DownEdge;
                m_pressed_at[static_cast<std::size_t>(k)] = now;
            }
        } else {
            s = (s == DownEdge || s == Held || s == Repeat) ? UpEdge : Up;
        }
    }
    m_pointer_sampled = false;
}

int CInput::wheel(bool up) {
    int code = up ? vk::WheelUp : vk::WheelDown;
    m_state[static_cast<std::size_t>(code)] = DownEdge;
    return code;
}

void CInput::clear() {
    m_state.fill(Up);
    m_pressed_at.fill(0);
}

// Keys outside 0..255, and any key while the window lacks focus, never match. Mouse buttons match
// only with the pointer inside the client area. Only wheel keys are reset by a consuming match.
bool CInput::query(int key, bool (*test)(int32_t), bool consume) {
    if (key < 0 || key >= 256 || !m_window.has_focus()) return false;
    if ((key == vk::LButton || key == vk::RButton) && !is_pointer_in_client()) return false;
    int32_t& s = m_state[static_cast<std::size_t>(key)];
    if (!test(s)) return false;
    if (consume && (key == vk::WheelUp || key == vk::WheelDown)) s = Up;
    return true;
}

bool CInput::is_up_edge(int key) {
    return query(key, [](int32_t s) { return s == UpEdge; }, false);
}
bool CInput::is_down_edge(int key) {
    return query(key, [](int32_t s) { return s == DownEdge; }, true);
}
bool CInput::is_down(int key) {
    return query(key, [](int32_t s) { return s == DownEdge || s == Held || s == Repeat; }, true);
}
bool CInput::is_push(int key) {
    return query(key, [](int32_t s) { return s == DownEdge || s == Repeat; }, true);
}

void CInput::sample_pointer() {
    if (m_pointer_sampled) return;
    m_window.pointer(m_client.x, m_client.y);
    // Logical = round((client - offset) * scale). Example: client x 110, offset 10, scale 0.5
    // gives 50.
    m_logical.x = static_cast<int>(std::floor((static_cast<float>(m_client.x) - m_offset_x) * m_scale + 0.5f));
    m_logical.y = static_cast<int>(std::floor((static_cast<float>(m_client.y) - m_offset_y) * m_scale + 0.5f));
    m_pointer_sampled = true;
}

CPoint CInput::get_point() {
    sample_pointer();
    return m_logical;
}

CPoint CInput::get_client_point() {
    sample_pointer();
    return m_client;
}

bool CInput::is_pointer_in_client() {
    sample_pointer();
    Size s = m_window.client_size();
    // Both edges are inclusive, so x equal to the width counts as inside.
    return m_client.x >= 0 && m_client.y >= 0 && m_client.x <= s.width && m_client.y <= s.height;
}

void CInput::set_pointer(int x, int y) {
    // The inverse mapping, floored. Example: 50 with scale 0.5 and offset 10 gives client x 110.
    int cx = static_cast<int>(std::floor(static_cast<float>(x) / m_scale + m_offset_x));
    int cy = static_cast<int>(std::floor(static_cast<float>(y) / m_scale + m_offset_y));
    m_window.set_pointer(cx, cy);
}

void CInput::set_layout(const CScreenLayout& layout) {
    m_scale = layout.input_scale;
    m_offset_x = layout.offset_x;
    m_offset_y = layout.offset_y;
    // Forces the next pointer read to use the new mapping.
    m_pointer_sampled = false;
}

} // namespace corvane
