#include "app/main_window.h"

#include <sys/resource.h>
#include <time.h>

#include <cstdio>

#include "base/dynamic_variables.h"
#include "display/display.h"
#include "display/pointer.h"
#include "engine/corvane.h"
#include "input/pointer.h"
#include "lua/lua_bridge.h"
#include "sound/sound_system.h"
#include "stage/picture_subsystems.h"
#include "platform/clock.h"
#include "platform/key_table.h"
#include "platform/message_box.h"

namespace corvane {

namespace {

// Passes frames on; after the first one says when it was shown and what it cost.
class CFirstFrameReporter : public IPresenter {
public:
    explicit CFirstFrameReporter(IPresenter& next) : m_next(next) {}
    void present(const uint8_t* bgra, int width, int height, int stride) override {
        m_next.present(bgra, width, height, stride);
        if (m_done) return;
        m_done = true;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const long long cpu_us = (long long)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 +
                                 usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
        std::fprintf(stderr, "corvane: first frame presented at %lld us, %lld us of CPU\n",
                     (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000, cpu_us);
        std::fflush(stderr);
    }

    uint8_t* frame_memory(int width, int height) override { return m_next.frame_memory(width, height); }

private:
    IPresenter& m_next;
    bool m_done = false;
};

} // namespace

CGameApplication::CGameApplication(IWindowBackend& backend, const LoopOptions& options)
    : m_fps([] { return timer_now(); }, [](uint32_t ms) { sleep_ms(ms); }), m_loop_backend(backend),
      m_options(options) {}

int CGameApplication::run() {
    // A still engine sleeps on the window's events instead of running empty frames; some
    // reactions to input take a frame or two (a link acts on the click the previous
    // frame's pointer pass noted), so it sleeps only after a few still frames in a row,
    // and wakes at least this often all the same.
    constexpr int kStillFramesBeforeSleep = 3;
    constexpr uint32_t kLongestSleepMs = 250;
    for (;;) {
        const bool fixed_clock = m_options.fixed_clock_ms > 0;
        const bool ending = m_destroy_posted || (m_options.frame_limit >= 0 && m_frame >= m_options.frame_limit);
        if (!fixed_clock && !ending && m_still_frames >= kStillFramesBeforeSleep &&
            m_loop_backend.wait_event(kLongestSleepMs))
            m_fps.forget();
        m_loop_backend.begin_frame(m_frame);
        WindowEvent event;
        bool any_event = false;
        while (m_loop_backend.poll_event(event)) {
            handle_event(event);
            any_event = true;
        }
        if (!m_destroy_posted && m_options.frame_limit >= 0 && m_frame >= m_options.frame_limit) {
            // The frame limit closes like the player does, but no script can refuse it.
            m_destroy_posted = true;
        }
        if (m_destroy_posted) {
            on_destroy();
            return 0;
        }
        bool fixed = m_options.fixed_clock_ms > 0;
        if (!fixed) m_fps.pace();
        update();
        if (fixed || !m_fps.skip_drawing()) draw();
        m_loop_backend.end_frame(m_frame);
        ++m_frame;
        m_still_frames = !any_event && is_still() ? m_still_frames + 1 : 0;
        if (fixed) advance_fixed_clock(static_cast<uint32_t>(m_options.fixed_clock_ms));
    }
}

CMainWindow::CMainWindow(IWindowBackend& backend, const LoopOptions& options)
    : CGameWindow(backend), CGameApplication(backend, options), m_audio(options.audio) {
    if (options.report_first_frame)
        m_first_frame_reporter = std::make_unique<CFirstFrameReporter>(backend.presenter());
}

CMainWindow::~CMainWindow() {
    m_stage = nullptr;
    m_engine.reset();
    destroy_window();
}

bool CMainWindow::create_main() {
    auto& reg = CDynamicVariables::instance();
    int width = reg.ini.width;
    int height = reg.ini.height;
    // The window becomes resizable once a renderer that scales runs; the software
    // renderer cannot, so with it a window smaller than the logical screen cannot start.
    WindowStyle style;
    style.frameless = reg.ini.frameless;
    style.resizable = false;
    if (create(kCentre, kCentre, width, height, "Corvane", "", style)) return true;
    m_window_created = true;
    set_fixed_aspect(reg.ini.fixed_aspect_ratio);
    m_screen_saver = reg.ini.screen_saver;
    m_backend.allow_screen_saver(m_screen_saver);
    m_input = std::make_unique<CInput>(m_backend);
    m_engine = std::make_unique<CCorvane>(reg, m_input.get());
    m_engine->set_minimize_command([this] {
        if (m_backend.is_minimized()) m_backend.restore();
        else m_backend.minimize();
    });
    CRendererOptions renderer;
    renderer.gl = loop_options().offer_gl ? &m_backend : nullptr;
    renderer.request = loop_options().renderer;
    CStage& stage = add_picture_subsystems(
        *m_engine, m_first_frame_reporter ? m_first_frame_reporter.get() : &m_backend.presenter(), client_width(),
        client_height(), renderer);
    m_stage = &stage;
    std::fprintf(stderr, "corvane: renderer: %s\n", stage.renderer_report().c_str());
    if (stage.failed()) return true;
    add_sound_subsystem(*m_engine, m_audio);
    add_lua_subsystem(*m_engine);
    stage.display().pointer()->set_input(std::make_shared<CInputPointer>(*m_input));
    m_input->set_layout(stage.layout());
    if (!stage.software_mode()) {
        // A renderer that scales: the window may take any size, and full screen.
        m_backend.set_resizable(true);
        m_engine->set_fullscreen_command([this] { toggle_fullscreen(); });
    }
    // Only the software renderer needs the whole logical screen in the window.
    if (stage.software_mode() &&
        ((width != 0 && client_width() != width) || (height != 0 && client_height() != height))) {
        show_message_box("", "デスクトップ解像度が不足しているため起動できません。");
        return true;
    }
    return m_engine->boot();
}

void CMainWindow::handle_event(const WindowEvent& e) {
    using T = WindowEvent::Type;
    bool alt = m_backend.keys().down(vk::Menu);
    switch (e.type) {
    case T::Close:
        if (!m_engine->offer_window_button(0)) post_destroy();
        break;
    case T::Minimized:
        // SDL reports after the fact: a command the script takes is undone at once.
        if (m_engine->offer_window_button(2)) m_backend.restore();
        break;
    case T::Maximized: {
        // Maximising toggles full screen, which the software renderer cannot do.
        const bool taken = m_engine->offer_window_button(1);
        m_backend.restore();
        if (!taken && !m_stage->software_mode()) toggle_fullscreen();
        break;
    }
    case T::Exposed:
    case T::Restored: m_stage->invalidate(); break;
    case T::Resized: {
        m_stage->invalidate();
        // Full screen takes the whole desktop, whatever its shape.
        Size s = is_fullscreen() ? Size{e.a, e.b} : keep_aspect(e.a, e.b);
        if (s.width != e.a || s.height != e.b) m_backend.set_client_size(s.width, s.height);
        if (!m_stage->software_mode() && s.width > 0 && s.height > 0 && !m_stage->resize(s.width, s.height))
            m_input->set_layout(m_stage->layout());
        break;
    }
    case T::KeyDown:
        if (m_screen_saver) {
            post_destroy();
        } else if (alt && e.a == vk::Return) {
            // Full screen needs a renderer that can scale; the software one cannot.
            if (!m_engine->offer_window_button(1) && !m_stage->software_mode()) toggle_fullscreen();
        } else if (alt && e.a == 115) { // F4
            if (!m_engine->offer_window_button(0)) post_destroy();
        }
        break;
    case T::ButtonDown:
        if (m_screen_saver) post_destroy();
        break;
    case T::Wheel:
        if (m_screen_saver) post_destroy();
        if (m_input && (e.a == 120 || e.a == -120)) m_input->wheel(e.a > 0);
        break;
    case T::MouseMove:
        if (!m_screen_saver) break;
        if (!m_saw_first_move) {
            m_saw_first_move = true;
            m_first_move_x = e.a;
            m_first_move_y = e.b;
        } else if (e.a != m_first_move_x || e.b != m_first_move_y) {
            post_destroy();
        }
        break;
    default: break;
    }
}

void CMainWindow::update() {
    m_engine->step(timer_now());
    if (m_engine->status() == CCorvane::STATUS_EXIT) post_destroy();
    m_fps.set_no_waiting(m_engine->is_skipping());
}

bool CMainWindow::is_still() {
    // A held key or button may mean something every frame (skipping while held).
    const CKeyTable& keys = m_backend.keys();
    for (int code = 0; code < 256; ++code)
        if (keys.down(code)) return false;
    return !m_backend.is_minimized() && m_engine->is_still();
}

void CMainWindow::draw() { m_engine->draw(m_backend.is_minimized()); }

void CMainWindow::on_destroy() {
    if (m_engine && m_engine->status() != CCorvane::STATUS_EXIT) m_engine->on_close();
}

} // namespace corvane
