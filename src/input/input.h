#pragma once
// Keyboard and mouse as the engine asks about them: per-key edge states sampled once per
// frame, and the pointer in logical screen coordinates.
#include <array>
#include <cstddef>
#include <cstdint>

#include "input/screen_layout.h"

namespace corvane {

class IWindowBackend;

struct CPoint {
    int x = 0;
    int y = 0;
};

class CInput {
public:
    enum State : int32_t { Up = 0, DownEdge = 1, Held = 2, Repeat = 3, UpEdge = 4 };
    static constexpr uint32_t kRepeatDelay = 500;

    explicit CInput(IWindowBackend& window) : m_window(window) {}

    // Once per frame with the frame time.
    void poll(uint32_t now);
    // A wheel notch: sets the pseudo-key's state to a down edge; returns its code.
    int wheel(bool up);
    void clear();

    bool is_up_edge(int key);
    bool is_down_edge(int key);
    bool is_down(int key);
    bool is_push(int key);

    CPoint get_point();
    CPoint get_client_point();
    bool is_pointer_in_client();
    void set_pointer(int x, int y);

    // The stage's layout: client-to-logical scale and the picture's offsets.
    void set_layout(const CScreenLayout& layout);
    int32_t state(int key) const { return key >= 0 && key < 256 ? m_state[static_cast<std::size_t>(key)] : Up; }

private:
    // Foreground and in-client rules shared by every key query; consumes wheel notches.
    bool query(int key, bool (*test)(int32_t), bool consume);
    void sample_pointer();

    IWindowBackend& m_window;
    std::array<int32_t, 256> m_state{};
    std::array<uint32_t, 256> m_pressed_at{};
    bool m_pointer_sampled = false;
    CPoint m_client;
    CPoint m_logical;
    float m_scale = 1.0f;
    float m_offset_x = 0.0f;
    float m_offset_y = 0.0f;
};

} // namespace corvane
