// The SDL2 backend: one real window, SDL events translated into the engine's window
// events and the virtual-key table, frames copied into the window's surface.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <unordered_map>

#include "platform/message_box.h"
#include "platform/window_backend.h"

namespace corvane {

namespace {

// SDL key to Windows virtual-key code; 0 for keys without one.
int virtual_key(const SDL_Keysym& k) {
    SDL_Keycode c = k.sym;
    SDL_Scancode s = k.scancode;
    // Letters go by keycode, which follows the layout, so whichever key types a gives 'A' (65).
    // Digits and everything below go by scancode, the physical key, whatever symbol the layout
    // puts on it.
    if (c >= SDLK_a && c <= SDLK_z) return 'A' + (c - SDLK_a);
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return '1' + (s - SDL_SCANCODE_1);
    if (s == SDL_SCANCODE_0) return '0';
    // F1 gives 112 and F5 gives 116 (vk::F5); F13 to F24 continue from 124 up to 135.
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return 112 + (s - SDL_SCANCODE_F1);
    if (s >= SDL_SCANCODE_F13 && s <= SDL_SCANCODE_F24) return 124 + (s - SDL_SCANCODE_F13);
    // Keypad 1 to 9 give 97 to 105; keypad 0 is handled in the switch because SDL numbers it after
    // keypad 9.
    if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) return 97 + (s - SDL_SCANCODE_KP_1);
    switch (s) {
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_PAUSE: return 19;
    case SDL_SCANCODE_CAPSLOCK: return 20;
    case SDL_SCANCODE_ESCAPE: return 27;
    case SDL_SCANCODE_SPACE: return 32;
    case SDL_SCANCODE_PAGEUP: return 33;
    case SDL_SCANCODE_PAGEDOWN: return 34;
    case SDL_SCANCODE_END: return 35;
    case SDL_SCANCODE_HOME: return 36;
    case SDL_SCANCODE_LEFT: return 37;
    case SDL_SCANCODE_UP: return 38;
    case SDL_SCANCODE_RIGHT: return 39;
    case SDL_SCANCODE_DOWN: return 40;
    case SDL_SCANCODE_PRINTSCREEN: return 44;
    case SDL_SCANCODE_INSERT: return 45;
    case SDL_SCANCODE_DELETE: return 46;
    case SDL_SCANCODE_LGUI: return 91;
    case SDL_SCANCODE_RGUI: return 92;
    case SDL_SCANCODE_APPLICATION: return 93;
    case SDL_SCANCODE_KP_0: return 96;
    case SDL_SCANCODE_KP_MULTIPLY: return 106;
    case SDL_SCANCODE_KP_PLUS: return 107;
    case SDL_SCANCODE_KP_MINUS: return 109;
    case SDL_SCANCODE_KP_PERIOD: return 110;
    case SDL_SCANCODE_KP_DIVIDE: return 111;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 144;
    case SDL_SCANCODE_SCROLLLOCK: return 145;
    case SDL_SCANCODE_SEMICOLON: return 186;
    case SDL_SCANCODE_EQUALS: return 187;
    case SDL_SCANCODE_COMMA: return 188;
    case SDL_SCANCODE_MINUS: return 189;
    case SDL_SCANCODE_PERIOD: return 190;
    case SDL_SCANCODE_SLASH: return 191;
    case SDL_SCANCODE_GRAVE: return 192;
    case SDL_SCANCODE_LEFTBRACKET: return 219;
    case SDL_SCANCODE_BACKSLASH: return 220;
    case SDL_SCANCODE_RIGHTBRACKET: return 221;
    case SDL_SCANCODE_APOSTROPHE: return 222;
    // Only the sided modifier codes are returned; the key table derives the generic Shift, Control
    // and Menu entries from them.
    case SDL_SCANCODE_LSHIFT: return 160;
    case SDL_SCANCODE_RSHIFT: return 161;
    case SDL_SCANCODE_LCTRL: return 162;
    case SDL_SCANCODE_RCTRL: return 163;
    case SDL_SCANCODE_LALT: return 164;
    case SDL_SCANCODE_RALT: return 165;
    default: return 0;
    }
}

// Returns the same 1, 2 and 4 as vk::LButton, RButton and MButton; any other button gives 0 and is
// dropped by translate.
int button_code(Uint8 b) {
    switch (b) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
    }
}

// The window's OpenGL context; the window outlives it.
class CSdlGlContext : public IGlContext {
public:
    CSdlGlContext(SDL_Window* window, SDL_GLContext context) : m_window(window), m_context(context) {}
    ~CSdlGlContext() override { SDL_GL_DeleteContext(m_context); }
    bool make_current() override {
        // False means done: both when the context is already current and when SDL_GL_MakeCurrent
        // succeeds, which it reports as 0.
        if (SDL_GL_GetCurrentContext() == m_context) return false;
        return SDL_GL_MakeCurrent(m_window, m_context) != 0;
    }
    void swap_buffers() override { SDL_GL_SwapWindow(m_window); }
    bool has_window() const override { return true; }
    void drawable_size(int& width, int& height) const override { SDL_GL_GetDrawableSize(m_window, &width, &height); }

private:
    SDL_Window* m_window;
    SDL_GLContext m_context;
};

// Acts as its own presenter, copying finished frames into the window surface unless the window was
// made for OpenGL.
class CSdlBackend : public IWindowBackend, public IPresenter {
public:
    explicit CSdlBackend(Size desktop_override) : m_desktop_override(desktop_override) {}
    ~CSdlBackend() override {
        destroy();
        // The installed message-box presenter captures this, so it is removed before the object
        // goes away; later boxes fall back to standard error.
        set_message_box_presenter(nullptr);
        // SDL_Quit is left to process exit: it unloads the X extension libraries SDL opened
        // at run time, after which their leftovers can no longer be told apart.
    }

    // Returns true on failure. The 0 passed to setenv keeps any class name already set in the
    // environment. Makes no window; create does that.
    [[nodiscard]] bool init() {
        // The window class name that window managers (and tests) see.
        setenv("SDL_VIDEO_X11_WMCLASS", "Corvane", 0);
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return true;
        set_message_box_presenter([this](const std::string& caption, const std::string& text, MessageIcon icon) {
            Uint32 flags = icon == MessageIcon::Error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
            SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), m_window);
        });
        return false;
    }

    Size desktop_size() const override {
        if (m_desktop_override.width > 0) return m_desktop_override;
        SDL_DisplayMode mode;
        // Reads display 0's mode, falling back to 1920 x 1080 when SDL cannot report it.
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return {1920, 1080};
        return {mode.w, mode.h};
    }

    [[nodiscard]] bool create(const WindowConfig& c) override {
        // Kept so that open_window can make the window again, with or without OpenGL, from the
        // same settings.
        m_config = c;
        return open_window(false);
    }

    // An OpenGL window is a different kind of window: the one made by create is made again
    // (same place and size) with OpenGL, and again without when that fails.
    std::unique_ptr<IGlContext> create_gl_context(std::string& error) override {
        if (!m_window) {
            error = "no window";
            return nullptr;
        }
        if (!m_gl_window) {
            // Position and size are read back first, so the OpenGL window replaces the old one
            // where the user left it rather than where create put it.
            SDL_GetWindowPosition(m_window, &m_config.x, &m_config.y);
            SDL_GetWindowSize(m_window, &m_config.client_width, &m_config.client_height);
            // open_window destroys the old window before trying. On failure the error is taken
            // before the software window is reopened, since that reopen could replace SDL's error
            // text.
            if (open_window(true)) {
                error = SDL_GetError();
                (void)open_window(false);
                return nullptr;
            }
        }
        // These attributes must be set before SDL_GL_CreateContext to take effect: they ask for a
        // 3.3 core, double-buffered context.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GLContext context = SDL_GL_CreateContext(m_window);
        if (!context) {
            error = SDL_GetError();
            release_gl();
            return nullptr;
        }
        // Frames follow the display's refresh where the driver allows it.
        SDL_GL_SetSwapInterval(1);
        return std::make_unique<CSdlGlContext>(m_window, context);
    }

    bool may_have_gpu() const override { return has_gpu_device(); }

    // Does nothing for a software window; otherwise it remembers where the OpenGL window is and
    // reopens it without OpenGL.
    void release_gl() override {
        if (!m_window || !m_gl_window) return;
        SDL_GetWindowPosition(m_window, &m_config.x, &m_config.y);
        SDL_GetWindowSize(m_window, &m_config.client_width, &m_config.client_height);
        (void)open_window(false);
    }

    // Returns true on failure. The previous window is always destroyed first, so a failure leaves
    // no window and m_window null.
    [[nodiscard]] bool open_window(bool gl) {
        const WindowConfig& c = m_config;
        destroy();
        m_gl_window = gl;
        Uint32 flags = SDL_WINDOW_SHOWN;
        if (gl) flags |= SDL_WINDOW_OPENGL;
        if (c.frameless) flags |= SDL_WINDOW_BORDERLESS;
        else if (c.resizable) flags |= SDL_WINDOW_RESIZABLE;
        m_window = SDL_CreateWindow(c.title.c_str(), c.x, c.y, c.client_width, c.client_height, flags);
        if (!m_window) return true;
        // The picture is composed in software and copied straight into the window's surface,
        // which must be the X server's own (shared memory), not one SDL uploads through GL
        // each frame: that upload cost several times the composing. No SDL renderer sits
        // between: it would copy every frame twice more (into a texture, then the surface).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // Focus and pointer are seeded from SDL's current state, so has_focus and pointer are
        // meaningful before any event arrives.
        m_focus = (SDL_GetWindowFlags(m_window) & SDL_WINDOW_INPUT_FOCUS) != 0;
        SDL_GetMouseState(&m_x, &m_y);
        SDL_StartTextInput();
        return false;
    }

    void destroy() override {
        if (m_window) SDL_DestroyWindow(m_window);
        m_window = nullptr;
        m_gl_window = false;
    }

    // Each frame starts with no fresh presses and no hold, which lets events held back last frame
    // flow again.
    void begin_frame(long) override {
        m_fresh.fill(false);
        m_holding = false;
    }

    bool poll_event(WindowEvent& out) override {
        // Extra wheel notches from one SDL event come out first, one per call.
        if (!m_queued.empty()) {
            out = std::move(m_queued.front());
            m_queued.pop_front();
            return true;
        }
        // Once a release is held, this frame returns no further events, not even ones already
        // waiting in SDL.
        if (m_holding) return false;
        SDL_Event e;
        while (next_event(e)) {
            // Input is sampled once a frame: a key or button pressed and released between
            // two samples (a quick tap) would never be seen down. Its release, and all
            // that follows it, waits for the next frame.
            if (releases_fresh_press(e)) {
                // Example: a key goes down and up within one frame. The down is delivered and the
                // up is held, arriving after the next begin_frame, so the key is seen down for one
                // frame. push_front keeps order, because the event came either from the front of
                // m_held or from SDL while m_held was empty.
                m_held.push_front(e);
                m_holding = true;
                return false;
            }
            if (translate(e, out)) return true;
        }
        return false;
    }

    bool wait_event(uint32_t timeout_ms) override {
        // Returns true at once when held or queued events are waiting. Otherwise it blocks up to
        // timeout_ms and still reports true on timeout, so the caller polls either way.
        if (m_holding || !m_queued.empty() || !m_held.empty()) return true;
        // Null: the event stays in SDL's queue for poll_event.
        SDL_WaitEventTimeout(nullptr, int(timeout_ms));
        return true;
    }

    const CKeyTable& keys() const override { return m_keys; }
    bool has_focus() const override { return m_focus; }
    void pointer(int& x, int& y) const override {
        x = m_x;
        y = m_y;
    }
    void set_pointer(int x, int y) override {
        if (!m_window) return;
        // The position is stored at once so pointer agrees before SDL's motion event for the warp
        // is read.
        SDL_WarpMouseInWindow(m_window, x, y);
        m_x = x;
        m_y = y;
    }
    Size client_size() const override {
        Size s;
        if (m_window) SDL_GetWindowSize(m_window, &s.width, &s.height);
        return s;
    }
    void set_client_size(int width, int height) override {
        if (m_window) SDL_SetWindowSize(m_window, width, height);
    }
    void set_title(const std::string& utf8) override {
        if (m_window) SDL_SetWindowTitle(m_window, utf8.c_str());
    }
    void set_fullscreen(bool on) override {
        if (m_window) SDL_SetWindowFullscreen(m_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    void set_resizable(bool on) override {
        // Stored so a window remade by open_window keeps the setting; frameless windows ignore it
        // there as here.
        m_config.resizable = on;
        if (m_window && !m_config.frameless) SDL_SetWindowResizable(m_window, on ? SDL_TRUE : SDL_FALSE);
    }
    void minimize() override {
        if (m_window) SDL_MinimizeWindow(m_window);
    }
    void restore() override {
        if (m_window) SDL_RestoreWindow(m_window);
    }
    bool is_minimized() const override {
        return m_window && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MINIMIZED) != 0;
    }
    void allow_screen_saver(bool allow) override {
        if (allow) SDL_EnableScreenSaver();
        else SDL_DisableScreenSaver();
    }
    IPresenter& presenter() override { return *this; }

    uint8_t* frame_memory(int width, int height) override {
        // Returns the surface only when a frame composed there needs no copy: a software window,
        // no locking, the exact size, packed rows and a format whose bytes lie B, G, R, X.
        // Example: 800 x 600 with pitch 3200 qualifies; a padded pitch of 3328 returns null, and
        // present copies row by row instead.
        if (!m_window || m_gl_window) return nullptr;
        SDL_Surface* surface = SDL_GetWindowSurface(m_window);
        if (!surface || SDL_MUSTLOCK(surface) || surface->w != width || surface->h != height ||
            surface->pitch != width * 4)
            return nullptr;
        const Uint32 format = surface->format->format;
        if (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888) return nullptr;
        return static_cast<uint8_t*>(surface->pixels);
    }

    void present(const uint8_t* bgra, int width, int height, int stride) override {
        // An OpenGL window shows what its context swaps in.
        if (!m_window || m_gl_window || width <= 0 || height <= 0) return;
        // The surface is made again after a resize; asking each frame is cheap.
        SDL_Surface* surface = SDL_GetWindowSurface(m_window);
        if (!surface) return;
        // The caller composed straight into frame_memory, so only the flush is needed.
        if (bgra == surface->pixels) {
            // Composed in place.
            SDL_UpdateWindowSurface(m_window);
            return;
        }
        // Clips to both sizes: a 1024 x 768 frame on a surface resized to 800 x 600 copies its
        // top-left 800 x 600, and a larger surface keeps its old pixels outside the frame.
        const int w = std::min(width, surface->w), h = std::min(height, surface->h);
        if (w <= 0 || h <= 0) return;
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
        const Uint32 format = surface->format->format;
        auto* pixels = static_cast<uint8_t*>(surface->pixels);
        if (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) {
            // B, G, R and a fourth byte in memory, as the frame is: the rows as they are.
            for (int y = 0; y < h; ++y)
                std::memcpy(pixels + size_t(y) * size_t(surface->pitch), bgra + size_t(y) * size_t(stride),
                            size_t(w) * 4);
        } else {
            // Other formats are converted, with the frame described as ARGB8888, whose bytes lie
            // B, G, R, A as the frame's do.
            SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, bgra, stride, format, pixels, surface->pitch);
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        SDL_UpdateWindowSurface(m_window);
    }

private:
    bool next_event(SDL_Event& e) {
        // Held events are drained before SDL's queue is read again, so events keep their original
        // order.
        if (m_held.empty()) return SDL_PollEvent(&e) != 0;
        e = m_held.front();
        m_held.pop_front();
        return true;
    }

    bool releases_fresh_press(const SDL_Event& e) const {
        // A key release is matched by scancode to the code it pressed, as translate does; a key
        // never recorded gives 0 and is not held.
        int code = 0;
        if (e.type == SDL_KEYUP) {
            auto it = m_pressed.find(e.key.keysym.scancode);
            if (it != m_pressed.end()) code = it->second;
        } else if (e.type == SDL_MOUSEBUTTONUP) {
            code = button_code(e.button.button);
        }
        // Only releases whose press was seen in this frame are held; the range check guards the
        // array index.
        return code > 0 && code < 256 && m_fresh[size_t(code)];
    }

    // Returns false for events with no engine counterpart, and poll_event reads on.
    bool translate(const SDL_Event& e, WindowEvent& out) {
        using T = WindowEvent::Type;
        switch (e.type) {
        case SDL_QUIT: out = {T::Close}; return true;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE: out = {T::Close}; return true;
            case SDL_WINDOWEVENT_SIZE_CHANGED: out = {T::Resized, e.window.data1, e.window.data2}; return true;
            case SDL_WINDOWEVENT_MINIMIZED: out = {T::Minimized}; return true;
            case SDL_WINDOWEVENT_MAXIMIZED: out = {T::Maximized}; return true;
            case SDL_WINDOWEVENT_RESTORED: out = {T::Restored}; return true;
            case SDL_WINDOWEVENT_EXPOSED: out = {T::Exposed}; return true;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                m_focus = true;
                out = {T::FocusIn};
                return true;
            // Key-ups that happen while another window has focus never arrive, so every key is
            // released and recorded presses are forgotten. The stray key-ups that follow are then
            // dropped below.
            case SDL_WINDOWEVENT_FOCUS_LOST:
                m_focus = false;
                m_keys.release_all();
                m_pressed.clear();
                out = {T::FocusOut};
                return true;
            default: return false;
            }
        case SDL_KEYDOWN: {
            // Auto-repeat is dropped, giving one KeyDown per physical press.
            if (e.key.repeat) return false;
            int code = virtual_key(e.key.keysym);
            if (code == 0) return false;
            m_pressed[e.key.keysym.scancode] = code;
            m_keys.press(code);
            m_fresh[size_t(code)] = true;
            out = {T::KeyDown, code};
            return true;
        }
        case SDL_KEYUP: {
            // A key releases the code it pressed, whatever the layout says now.
            auto it = m_pressed.find(e.key.keysym.scancode);
            // A release without a recorded press, such as a key held while focus came back, is
            // ignored.
            if (it == m_pressed.end()) return false;
            int code = it->second;
            m_pressed.erase(it);
            m_keys.release(code);
            out = {T::KeyUp, code};
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int code = button_code(e.button.button);
            if (code == 0) return false;
            // The pointer is taken from the click too, so a click with no motion before it has the
            // right position.
            m_x = e.button.x;
            m_y = e.button.y;
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            if (down) {
                m_keys.press(code);
                m_fresh[size_t(code)] = true;
            } else {
                m_keys.release(code);
            }
            out = {down ? T::ButtonDown : T::ButtonUp, code};
            return true;
        }
        case SDL_MOUSEMOTION:
            m_x = e.motion.x;
            m_y = e.motion.y;
            out = {T::MouseMove, m_x, m_y};
            return true;
        case SDL_MOUSEWHEEL: {
            int notches = e.wheel.y;
            // Flipped devices report inverted values; negating keeps positive as wheel up.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            if (notches == 0) return false;
            int delta = notches > 0 ? 120 : -120;
            // Each notch becomes one event of ±120: a y of 3 returns one event and queues two more
            // for the following poll_event calls.
            for (int i = 1; i < (notches > 0 ? notches : -notches); ++i) m_queued.push_back({T::Wheel, delta});
            out = {T::Wheel, delta};
            return true;
        }
        case SDL_TEXTINPUT: out = {T::Text, 0, 0, e.text.text}; return true;
        case SDL_TEXTEDITING: out = {T::Compose, 0, 0, e.edit.text}; return true;
        default: return false;
        }
    }

    Size m_desktop_override;
    SDL_Window* m_window = nullptr;
    WindowConfig m_config;
    bool m_gl_window = false;  // made with OpenGL for a context
    CKeyTable m_keys;
    std::unordered_map<int, int> m_pressed; // scan code -> the virtual key it pressed
    // Holds the wheel events beyond the first of a multi-notch scroll, returned before anything
    // else.
    std::deque<WindowEvent> m_queued;
    std::deque<SDL_Event> m_held;     // events kept for the next frame, oldest first
    std::array<bool, 256> m_fresh{};  // codes pressed since the frame began
    bool m_holding = false;           // this frame's events end here
    bool m_focus = false;
    int m_x = 0;
    int m_y = 0;
};

} // namespace

std::unique_ptr<IWindowBackend> make_sdl_backend(Size desktop_override) {
    // Returns null when SDL video cannot start; no window exists until create is called.
    auto backend = std::make_unique<CSdlBackend>(desktop_override);
    if (backend->init()) return nullptr;
    return backend;
}

} // namespace corvane
