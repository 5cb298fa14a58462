/*
 * Creates the window through the backend and tracks its client size for later resizes.
 * CWindow::create fills a zero size from the desktop, refuses a window that does not fit, centres
 * on request and records size and aspect ratio only after the backend succeeds.
 * CGameWindow::create retries once at the largest size of the same shape, and keep_aspect and
 * toggle_fullscreen work from the recorded size.
 */
#include "app/window.h"

#include <cmath>

namespace corvane {

bool CWindow::create(int x, int y, int client_width, int client_height, const std::string& class_name,
                     const std::string& title, WindowStyle style) {
    destroy_window();
    m_did_not_fit = false;
    m_screen = m_backend.desktop_size();
    if (client_width == 0) client_width = m_screen.width;
    if (client_height == 0) client_height = m_screen.height;
    int outer_w = client_width + frame_extra_width();
    int outer_h = client_height + frame_extra_height();
    // Fails with did_not_fit set, which CGameWindow::create takes as the cue to retry smaller.
    if (outer_w > m_screen.width || outer_h > m_screen.height || client_width <= 0 || client_height <= 0) {
        m_did_not_fit = true;
        return true;
    }
    if (x == kCentre) x = (m_screen.width - outer_w) / 2;
    if (y == kCentre) y = (m_screen.height - outer_h) / 2;
    WindowConfig config;
    config.x = x;
    config.y = y;
    config.client_width = client_width;
    config.client_height = client_height;
    config.frameless = style.frameless;
    config.resizable = style.resizable;
    config.title = title;
    // On backend failure the recorded position and size keep their earlier values.
    if (m_backend.create(config)) return true;
    m_x = x;
    m_y = y;
    m_client_width = client_width;
    m_client_height = client_height;
    m_class_name = class_name;
    m_style = style;
    m_aspect = static_cast<float>(client_width) / static_cast<float>(client_height);
    return false;
}

void CWindow::destroy_window() { m_backend.destroy(); }

bool CGameWindow::create(int x, int y, int client_width, int client_height, const std::string& class_name,
                         const std::string& title, WindowStyle style) {
    if (!CWindow::create(x, y, client_width, client_height, class_name, title, style)) return false;
    // Any other failure, or a requested size that was never positive, is not retried.
    if (!m_did_not_fit || client_width <= 0 || client_height <= 0) return true;
    double ratio = static_cast<double>(client_width) / client_height;
    int avail_w = m_screen.width - frame_extra_width();
    int avail_h = m_screen.height - frame_extra_height();
    if (avail_w <= 0 || avail_h <= 0) return true;
    int w, h;
    // For 800x600 on a 1280x720 desktop the ratio 1.33 is below 1.78, so the window becomes
    // 960x720 at x 160, y 0.
    if (ratio < static_cast<double>(avail_w) / avail_h) {
        h = avail_h;
        w = static_cast<int>(std::lround(h * ratio));
        x = (m_screen.width - w) / 2;
        y = 0;
    } else {
        w = avail_w;
        h = static_cast<int>(std::lround(w / ratio));
        x = 0;
        y = (m_screen.height - h) / 2;
    }
    return CWindow::create(x, y, w, h, class_name, title, style);
}

void CGameWindow::toggle_fullscreen() {
    if (m_backend.is_minimized()) m_backend.restore();
    m_fullscreen = !m_fullscreen;
    m_backend.set_fullscreen(m_fullscreen);
    // Leaving full screen brings back the client size recorded before it.
    if (!m_fullscreen) m_backend.set_client_size(m_client_width, m_client_height);
}

Size CGameWindow::keep_aspect(int width, int height) {
    Size s{width, height};
    if (m_fixed_aspect && m_aspect > 0) {
        bool width_moved = width != m_client_width;
        bool height_moved = height != m_client_height;
        // Once height-driven, the height keeps driving until a resize leaves it unchanged. With
        // 800x600 recorded, a drag to 800x900 moves only the height, so the width becomes 900
        // times 4/3, giving 1200x900.
        bool width_driven = m_height_driven ? !height_moved : width_moved;
        if (width_driven) s.height = static_cast<int>(static_cast<float>(width) / m_aspect);
        else s.width = static_cast<int>(static_cast<float>(height) * m_aspect);
        m_height_driven = !width_driven;
    }
    // The result is recorded even without a fixed aspect, so the next call compares against it.
    m_client_width = s.width;
    m_client_height = s.height;
    return s;
}

} // namespace corvane
