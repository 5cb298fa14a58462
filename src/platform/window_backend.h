#pragma once
// The window layer the engine talks to. Two backends: SDL2 (a real window) and headless
// (no window: a memory frame buffer, scripted input). Engine code never includes SDL.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gl_context.h"
#include "platform/key_table.h"
#include "platform/presenter.h"

namespace corvane {

// Window messages, already translated into the engine's terms.
struct WindowEvent {
    enum class Type {
        Close,       // the close button
        Resized,     // a = client width, b = client height
        Minimized,
        Maximized,
        Restored,
        Exposed,     // the window's picture was lost and must be presented again
        Wheel,       // a = +120 (away from the user) or -120
        KeyDown,     // a = virtual-key code; the key table already holds it
        KeyUp,
        ButtonDown,  // a = 1 left, 2 right, 4 middle
        ButtonUp,
        MouseMove,   // a, b = client coordinates
        FocusIn,
        FocusOut,
        Text,        // text = typed UTF-8 text
        Compose,     // text = the IME composition string, empty when it ends
    };
    WindowEvent() = default;
    WindowEvent(Type t, int a_ = 0, int b_ = 0, std::string text_ = {})
        : type(t), a(a_), b(b_), text(std::move(text_)) {}

    Type type = Type::Close;
    int a = 0;
    int b = 0;
    std::string text;
};

struct WindowConfig {
    int x = 0;            // outer position on the desktop
    int y = 0;
    int client_width = 800;
    int client_height = 600;
    bool frameless = false;
    bool resizable = false;
    std::string title;    // UTF-8
};

struct Size {
    int width = 0;
    int height = 0;
};

class IWindowBackend : public IGlProvider {
public:
    ~IWindowBackend() override = default;

    // The desktop size that window placement sees.
    virtual Size desktop_size() const = 0;
    // True on failure.
    [[nodiscard]] virtual bool create(const WindowConfig& config) = 0;
    virtual void destroy() = 0;
    // Takes the next waiting event; false when none is waiting.
    virtual bool poll_event(WindowEvent& event) = 0;
    // Called once per frame before the frame's events are taken (scripted input counts
    // frames by it). `frame` counts frame updates from 0.
    virtual void begin_frame(long frame) { (void)frame; }
    // Sleeps until an event is waiting or `timeout_ms` passed; false when this backend
    // cannot sleep on its events (the loop then paces frames as usual). Headless runs
    // count frames for their scripted input, so they never sleep here.
    virtual bool wait_event(uint32_t timeout_ms) {
        (void)timeout_ms;
        return false;
    }
    // After the frame's picture was presented (scripted screenshots).
    virtual void end_frame(long frame) { (void)frame; }

    virtual const CKeyTable& keys() const = 0;
    virtual bool has_focus() const = 0;
    // Pointer position in client coordinates.
    virtual void pointer(int& x, int& y) const = 0;
    virtual void set_pointer(int x, int y) = 0;
    virtual Size client_size() const = 0;
    virtual void set_client_size(int width, int height) = 0;

    virtual void set_title(const std::string& utf8) = 0;
    virtual void set_fullscreen(bool on) = 0;
    // Lets the user resize the window by its border (not a frameless one).
    virtual void set_resizable(bool on) { (void)on; }
    virtual void minimize() = 0;
    virtual void restore() = 0;
    virtual bool is_minimized() const = 0;
    // Keeps the screen saver off while a game runs; on again for screen-saver games.
    virtual void allow_screen_saver(bool allow) = 0;

    virtual IPresenter& presenter() = 0;
};

// Writes a B, G, R, A picture as an 8-bit RGB PNG; true on failure.
using PngWriter = std::function<bool(const std::string& path, const uint8_t* bgra, int width, int height, int stride)>;

struct HeadlessOptions {
    Size desktop{1920, 1080};
    std::string input_file; // scripted input, empty for none
    std::string base_dir;   // relative input and screenshot names start here
    PngWriter write_png;    // for the scripted "shot" event
};

std::unique_ptr<IWindowBackend> make_headless_backend(const HeadlessOptions& options);
// Null when no display can be opened.
[[nodiscard]] std::unique_ptr<IWindowBackend> make_sdl_backend(Size desktop_override);

} // namespace corvane
