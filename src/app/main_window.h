#pragma once
// The message loop with frame pacing (CGameApplication) and the main window that owns
// the input handler and the engine (CMainWindow).
#include <cstdint>
#include <memory>

#include "app/fps.h"
#include "input/input.h"
#include "app/window.h"
#include "gpu/renderer_choice.h"

namespace corvane {

class CCorvane;
class CStage;
class IAudioOutput;

struct LoopOptions {
    int fixed_clock_ms = 0; // 0: the real clock, paced; otherwise exactly this per frame
    long frame_limit = -1;  // close after this many frames; negative: no limit
    IAudioOutput* audio = nullptr; // where the mixed sound goes; null: silent
    // Prints to standard error, once, when the first frame has been presented: the wall
    // clock (CLOCK_REALTIME, microseconds) and the process's CPU time so far.
    bool report_first_frame = false;
    RendererRequest renderer = RendererRequest::Automatic;
    // The backend's OpenGL is offered to the renderer choice (headless runs offer it only
    // when the GPU is asked for by name).
    bool offer_gl = true;
};

class CGameApplication {
public:
    CGameApplication(IWindowBackend& backend, const LoopOptions& options);
    virtual ~CGameApplication() = default;

    // The message loop; returns 0 when it ends.
    int run();
    void post_destroy() { m_destroy_posted = true; }
    long frame() const { return m_frame; }

protected:
    virtual void handle_event(const WindowEvent& event) = 0;
    virtual void update() = 0;
    virtual void draw() = 0;
    // The destroy message: last work before the loop ends.
    virtual void on_destroy() = 0;
    // True when frames would change nothing until an event comes (see CCorvane::is_still).
    virtual bool is_still() { return false; }

    CFps m_fps;
    const LoopOptions& loop_options() const { return m_options; }

private:
    IWindowBackend& m_loop_backend;
    LoopOptions m_options;
    long m_frame = 0;
    bool m_destroy_posted = false;
    int m_still_frames = 0; // frames in a row that were still and handled no event
};

class CMainWindow : public CGameWindow, public CGameApplication {
public:
    CMainWindow(IWindowBackend& backend, const LoopOptions& options);
    ~CMainWindow() override;

    // The window, the input handler, the engine with its picture, and the boot.
    // True on failure; window_created() then tells which report to show.
    [[nodiscard]] bool create_main();
    bool window_created() const { return m_window_created; }

    CCorvane& engine() { return *m_engine; }
    CInput& input() { return *m_input; }

protected:
    void handle_event(const WindowEvent& event) override;
    void update() override;
    void draw() override;
    void on_destroy() override;
    bool is_still() override;

private:
    std::unique_ptr<CInput> m_input;
    std::unique_ptr<CCorvane> m_engine;
    CStage* m_stage = nullptr; // the engine's, for the window's own events
    IAudioOutput* m_audio;
    std::unique_ptr<IPresenter> m_first_frame_reporter; // between the stage and the backend
    bool m_window_created = false;
    bool m_screen_saver = false;
    bool m_saw_first_move = false;
    int m_first_move_x = 0;
    int m_first_move_y = 0;
};

} // namespace corvane
