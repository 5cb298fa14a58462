// The headless backend: no window, no display. The picture lives in a memory frame
// buffer; input comes from the scripted input file.
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/scripted_input.h"
#include "platform/window_backend.h"

namespace corvane {

namespace {

class CMemoryFrameBuffer : public IPresenter {
public:
    // Copies the frame row by row into a tightly packed buffer, since the source stride may be
    // larger than width x 4.
    void present(const uint8_t* bgra, int width, int height, int stride) override {
        // Only a shot reads the picture: with none to come, a frame is not copied.
        if (width <= 0 || height <= 0 || !m_keep) return;
        m_width = width;
        m_height = height;
        m_pixels.resize(static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y)
            std::memcpy(&m_pixels[static_cast<size_t>(y) * width * 4], bgra + static_cast<ptrdiff_t>(y) * stride,
                        static_cast<size_t>(width) * 4);
    }
    // Black at the given size until a frame was presented.
    void ensure(int width, int height) {
        // Fills black only when nothing has been kept yet, so a frame already presented is never
        // overwritten.
        if (!m_pixels.empty() || width <= 0 || height <= 0) return;
        m_width = width;
        m_height = height;
        m_pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    }
    const uint8_t* data() const { return m_pixels.data(); }
    void set_keep(bool keep) { m_keep = keep; }
    bool wants_pixels() const override { return m_keep; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    std::vector<uint8_t> m_pixels;
    bool m_keep = true;
    int m_width = 0;
    int m_height = 0;
};

class CHeadlessBackend : public IWindowBackend {
public:
    explicit CHeadlessBackend(const HeadlessOptions& options) : m_options(options) {
        if (!options.input_file.empty()) {
            std::vector<std::string> errors;
            // A true result from load is reported as an unreadable file. The per-line errors are
            // printed either way.
            if (m_input.load(resolve(options.input_file), errors))
                std::fprintf(stderr, "corvane: cannot read the input file %s\n", options.input_file.c_str());
            for (const auto& e : errors) std::fprintf(stderr, "corvane: %s: %s\n", options.input_file.c_str(), e.c_str());
        }
        // The last shot frame is read once, after loading, so that begin_frame can stop copying
        // pixels after it.
        m_last_shot = m_input.last_shot_frame();
    }

    Size desktop_size() const override { return m_options.desktop; }
    [[nodiscard]] bool create(const WindowConfig& config) override {
        // Nothing is opened. Only the requested client size is kept, which ensure uses for a shot
        // taken before any frame is presented.
        m_client = {config.client_width, config.client_height};
        return false;
    }
    void destroy() override {}

    void begin_frame(long frame) override {
        // Frames after the last scripted shot keep no pixels. The frame's scripted events are
        // queued here and handed out by poll_event.
        m_frame_buffer.set_keep(frame <= m_last_shot);
        for (const ScriptedEvent& e : m_input.events(frame)) m_pending.push_back(e);
    }

    void end_frame(long frame) override {
        // Shots are taken after the frame is drawn, from the same scripted events that begin_frame
        // queued. A missing writer, or a true result from it, is reported as a failed screenshot.
        // The pixels are tightly packed, so the stride is width x 4.
        for (const ScriptedEvent& e : m_input.events(frame)) {
            if (e.kind != ScriptedEvent::Kind::Shot) continue;
            m_frame_buffer.ensure(m_client.width, m_client.height);
            if (!m_options.write_png ||
                m_options.write_png(resolve(e.text), m_frame_buffer.data(), m_frame_buffer.width(), m_frame_buffer.height(),
                                    m_frame_buffer.width() * 4))
                std::fprintf(stderr, "corvane: cannot write the screenshot %s\n", e.text.c_str());
        }
    }

    bool poll_event(WindowEvent& out) override {
        using K = ScriptedEvent::Kind;
        using T = WindowEvent::Type;
        // Hands out one event per call. Shot entries are dropped and the loop goes on to the next
        // one, and key and button presses share the key table.
        while (!m_pending.empty()) {
            ScriptedEvent e = std::move(m_pending.front());
            m_pending.pop_front();
            switch (e.kind) {
            case K::KeyDown:
                m_keys.press(e.a);
                out = {T::KeyDown, e.a};
                return true;
            case K::KeyUp:
                m_keys.release(e.a);
                out = {T::KeyUp, e.a};
                return true;
            case K::ButtonDown:
                m_keys.press(e.a);
                out = {T::ButtonDown, e.a};
                return true;
            case K::ButtonUp:
                m_keys.release(e.a);
                out = {T::ButtonUp, e.a};
                return true;
            case K::Move:
                m_x = e.a;
                m_y = e.b;
                out = {T::MouseMove, e.a, e.b};
                return true;
            case K::Wheel: out = {T::Wheel, e.a}; return true;
            case K::Text: out = {T::Text, 0, 0, e.text}; return true;
            case K::Compose: out = {T::Compose, 0, 0, e.text}; return true;
            case K::FocusIn:
                m_focus = true;
                out = {T::FocusIn};
                return true;
            case K::FocusOut:
                m_focus = false;
                // Losing focus releases every held key, so no key stays down across the focus
                // change.
                m_keys.release_all();
                out = {T::FocusOut};
                return true;
            case K::Close: out = {T::Close}; return true;
            case K::Shot: break; // after the frame is drawn
            }
        }
        return false;
    }

    const CKeyTable& keys() const override { return m_keys; }
    bool has_focus() const override { return m_focus; }
    void pointer(int& x, int& y) const override {
        x = m_x;
        y = m_y;
    }
    void set_pointer(int x, int y) override {
        m_x = x;
        m_y = y;
    }
    Size client_size() const override { return m_client; }
    void set_client_size(int width, int height) override { m_client = {width, height}; }
    void set_title(const std::string&) override {}
    void set_fullscreen(bool) override {}
    void minimize() override { m_minimized = true; }
    void restore() override { m_minimized = false; }
    bool is_minimized() const override { return m_minimized; }
    void allow_screen_saver(bool) override {}
    IPresenter& presenter() override { return m_frame_buffer; }
    // No window: the GPU renderer draws offscreen and hands frames to the frame buffer.
    std::unique_ptr<IGlContext> create_gl_context(std::string& error) override {
        return make_offscreen_gl_context(error);
    }

private:
    // Empty and absolute names are kept as they are. A relative name is joined to base_dir when
    // one is set, so shot.png with base_dir runs becomes runs/shot.png.
    std::string resolve(const std::string& name) const {
        if (name.empty() || name[0] == '/' || m_options.base_dir.empty()) return name;
        return m_options.base_dir + "/" + name;
    }

    HeadlessOptions m_options;
    CScriptedInput m_input;
    std::deque<ScriptedEvent> m_pending;
    CKeyTable m_keys;
    CMemoryFrameBuffer m_frame_buffer;
    // Stays -1 until the constructor takes the input's last shot frame.
    long m_last_shot = -1;
    Size m_client;
    // Focus starts held; only scripted FocusIn and FocusOut events change it.
    bool m_focus = true;
    bool m_minimized = false;
    int m_x = 0;
    int m_y = 0;
};

} // namespace

std::unique_ptr<IWindowBackend> make_headless_backend(const HeadlessOptions& options) {
    return std::make_unique<CHeadlessBackend>(options);
}

} // namespace corvane
