#pragma once
// The window objects: CWindow places and creates the one window through the backend;
// CGameWindow adds the aspect-preserving retry, full screen and the fixed aspect ratio.
#include <string>

#include "platform/window_backend.h"

namespace corvane {

struct WindowStyle {
    bool frameless = false;
    bool resizable = false;
};

class CWindow {
public:
    // A coordinate of this value asks for centring on the desktop.
    static constexpr int kCentre = 2147483647;

    explicit CWindow(IWindowBackend& backend) : m_backend(backend) {}
    virtual ~CWindow() = default;
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;

    // True on failure; did_not_fit() tells whether the window was larger than the desktop.
    [[nodiscard]]
    virtual bool create(int x, int y, int client_width, int client_height, const std::string& class_name,
                        const std::string& title, WindowStyle style);
    virtual void destroy_window();

    int x() const { return m_x; }
    int y() const { return m_y; }
    int client_width() const { return m_client_width; }
    int client_height() const { return m_client_height; }
    float aspect_ratio() const { return m_aspect; }
    const std::string& class_name() const { return m_class_name; }
    int screen_width() const { return m_screen.width; }
    int screen_height() const { return m_screen.height; }
    // Outer size minus client size. The backend places the client area and window
    // managers draw their frames outside it, so the extras are 0 on Linux.
    int frame_extra_width() const { return 0; }
    int frame_extra_height() const { return 0; }
    bool did_not_fit() const { return m_did_not_fit; }
    IWindowBackend& backend() { return m_backend; }

protected:
    IWindowBackend& m_backend;
    int m_x = 0;
    int m_y = 0;
    int m_client_width = 0;
    int m_client_height = 0;
    float m_aspect = 1.0f;
    std::string m_class_name;
    WindowStyle m_style;
    Size m_screen;
    bool m_did_not_fit = false;
};

class CGameWindow : public CWindow {
public:
    using CWindow::CWindow;

    // Retries once with the largest client size of the same aspect ratio that fits.
    [[nodiscard]]
    bool create(int x, int y, int client_width, int client_height, const std::string& class_name,
                const std::string& title, WindowStyle style) override;

    virtual void toggle_fullscreen();
    bool is_fullscreen() const { return m_fullscreen; }
    bool fixed_aspect() const { return m_fixed_aspect; }
    void set_fixed_aspect(bool on) { m_fixed_aspect = on; }
    // The user resized the window to this client size: with a fixed aspect ratio, the
    // size that keeps it (width-driven when the width changed, else height-driven).
    Size keep_aspect(int width, int height);

private:
    bool m_fullscreen = false;
    bool m_fixed_aspect = false;
    bool m_height_driven = false;
};

} // namespace corvane
