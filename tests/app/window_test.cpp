// Frame pacing with an injected clock, the message loop's sleep, key states, key roles and
// window placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/fps.h"
#include "app/main_window.h"
#include "input/input.h"
#include "app/window.h"
#include "engine/corvane_key_config.h"
#include "platform/window_backend.h"
#include "common/process.h"

using namespace corvane;

namespace {

struct FakeClock {
    uint32_t now = 5000;
    std::vector<uint32_t> sleeps;
    CFps make() {
        return CFps([this] { return now; },
                    [this](uint32_t ms) {
                        sleeps.push_back(ms);
                        now += ms;
                    });
    }
};

} // namespace

TEST(Fps, SleepsOnlyTheSlackAndCarriesTheRest) {
    FakeClock c;
    CFps fps = c.make();
    fps.pace(); // first frame: only remembers the time
    EXPECT_TRUE(c.sleeps.empty());
    c.now += 4; // 4 ms of work: slack = 16.666 - 4 ms
    fps.pace();
    ASSERT_EQ(c.sleeps.size(), 1u);
    EXPECT_EQ(c.sleeps[0], 12u);
    // period 17066 units; slack 17066 - 4096 = 12970; slept 12 ms = 12288 -> carry 682
    EXPECT_EQ(fps.carry(), 682);
    EXPECT_FALSE(fps.skip_drawing());
    c.now += 16; // 16 ms of work: slack = 17066 + 682 - 16384 = 1364 -> sleeps 1 ms
    fps.pace();
    EXPECT_EQ(c.sleeps.back(), 1u);
    EXPECT_EQ(fps.carry(), 1364 - 1024);
}

TEST(Fps, LateFramesSkipDrawingAndAStallRestarts) {
    FakeClock c;
    CFps fps = c.make();
    fps.pace();
    uint32_t last = fps.last();
    c.now += 30; // late: slack negative
    fps.pace();
    EXPECT_TRUE(fps.skip_drawing());
    EXPECT_EQ(fps.carry(), fps.period());
    EXPECT_EQ(fps.last(), last); // "last" stays
    EXPECT_TRUE(c.sleeps.empty());
    c.now += 3; // elapsed 33 ms against two periods (34.1 ms): on time again
    fps.pace();
    EXPECT_FALSE(fps.skip_drawing());
    c.now += 1000; // a stall of a second restarts instead of catching up
    fps.pace();
    EXPECT_FALSE(fps.skip_drawing());
    EXPECT_EQ(fps.carry(), 0);
    EXPECT_EQ(fps.last(), c.now);
}

TEST(Fps, NoWaitingWhileSkipping) {
    FakeClock c;
    CFps fps = c.make();
    fps.set_no_waiting(true);
    fps.pace();
    c.now += 1;
    fps.pace();
    EXPECT_TRUE(c.sleeps.empty());
    EXPECT_EQ(fps.last(), 0u);
}

namespace {

std::unique_ptr<IWindowBackend> headless(int w = 1920, int h = 1080, const std::string& input = "") {
    HeadlessOptions o;
    o.desktop = {w, h};
    o.input_file = input;
    return make_headless_backend(o);
}

// Writes a scripted-input file and returns its path.
std::string write_input(const std::string& name, const std::string& text) {
    std::string path = testing::TempDir() + name + ".txt";
    test::write_file(path, text);
    return path;
}

// Delivers one frame of events to the backend, then polls the input.
void frame(IWindowBackend& b, CInput& in, long n, uint32_t now) {
    b.begin_frame(n);
    WindowEvent e;
    while (b.poll_event(e))
        if (e.type == WindowEvent::Type::Wheel) in.wheel(e.a > 0);
    in.poll(now);
}

} // namespace

TEST(Input, HeldKeyRepeatsAfterTheDelay) {
    std::string path = write_input("input_repeat", "0 key down 65\n40 key up 65\n");
    auto b = headless(1920, 1080, path);
    b->create(WindowConfig{});
    CInput in(*b);
    std::vector<long> pushes;
    for (long n = 0; n < 41; ++n) { // 16 ms frames: 0, 16, ... 640 ms
        frame(*b, in, n, 1000 + static_cast<uint32_t>(n) * 16);
        if (in.is_push('A')) pushes.push_back(n);
    }
    // the press itself, then every frame once 500 ms have passed (frame 32 is 512 ms)
    std::vector<long> expected{0};
    for (long n = 32; n < 40; ++n) expected.push_back(n);
    EXPECT_EQ(pushes, expected);
    EXPECT_TRUE(in.is_up_edge('A')); // released in frame 40
}

TEST(Input, PointerAndButtonsFollowTheClientArea) {
    std::string path = write_input("input_pointer", "0 move 900 10\n0 button down left\n1 move 400 300\n");
    auto b = headless(1920, 1080, path);
    WindowConfig cfg;
    b->create(cfg); // 800 x 600
    CInput in(*b);
    frame(*b, in, 0, 1000);
    EXPECT_FALSE(in.is_down(vk::LButton)); // outside the client area
    frame(*b, in, 1, 1016);
    EXPECT_TRUE(in.is_down(vk::LButton));
    in.set_layout(CScreenLayout{0.5f, 100.0f, 0.0f});
    CPoint p = in.get_point();
    EXPECT_EQ(p.x, 150); // (400 - 100) * 0.5
    EXPECT_EQ(p.y, 150);
}

TEST(KeyConfig, DefaultRolesAndAltEnter) {
    std::string path = write_input("input_alt", "0 key down 18\n1 key down 13\n2 key up 13\n2 key up 18\n3 key down 13\n");
    auto b = headless(1920, 1080, path);
    b->create(WindowConfig{});
    CInput in(*b);
    CCorvane::CCorvaneKeyConfig keys(&in);
    EXPECT_EQ(keys.keys().at(0), (std::set<int32_t>{1, 13}));
    // twelve minus left button, wheel down and Enter; wheel up is a flag, not a key
    EXPECT_EQ(keys.keys().at(11), (std::set<int32_t>{2, 16, 17, 27, 32, 38, 40, 65}));
    frame(*b, in, 0, 1000);
    frame(*b, in, 1, 1016);
    EXPECT_TRUE(keys.is_role_down_edge(0));
    EXPECT_FALSE(keys.is_role_triggered(0)); // Alt+Enter
    frame(*b, in, 2, 1032);
    frame(*b, in, 3, 1048);
    EXPECT_TRUE(keys.is_role_triggered(0));
    // wheel flags: a notch is consumed by the first query that sees it
    in.wheel(false);
    EXPECT_TRUE(keys.is_role_down(8));
    EXPECT_FALSE(keys.is_role_down(8));
    keys.clear_role(0);
    keys.add_key(0, 137);
    in.wheel(false);
    EXPECT_TRUE(keys.is_role_triggered(0));
    EXPECT_TRUE(keys.keys().at(0).empty());
}

TEST(Window, LargestClientOfTheSameAspectWhenTheDesktopIsTooSmall) {
    auto b = headless(1024, 768);
    CGameWindow w(*b);
    ASSERT_FALSE(w.create(CWindow::kCentre, CWindow::kCentre, 1280, 720, "Corvane", "", {}));
    EXPECT_EQ(w.client_width(), 1024);
    EXPECT_EQ(w.client_height(), 576);
    EXPECT_EQ(w.x(), 0);
    EXPECT_EQ(w.y(), (768 - 576) / 2);
    EXPECT_EQ(w.class_name(), "Corvane");

    auto b2 = headless(1920, 1080);
    CGameWindow centred(*b2);
    ASSERT_FALSE(centred.create(CWindow::kCentre, CWindow::kCentre, 800, 600, "Corvane", "", {}));
    EXPECT_EQ(centred.x(), 560);
    EXPECT_EQ(centred.y(), 240);
    EXPECT_FLOAT_EQ(centred.aspect_ratio(), 800.0f / 600.0f);
}

TEST(Window, FixedAspectWhileResizing) {
    auto b = headless();
    CGameWindow w(*b);
    ASSERT_FALSE(w.create(0, 0, 800, 600, "Corvane", "", {}));
    w.set_fixed_aspect(true);
    Size s = w.keep_aspect(1000, 600); // the width moved: width-driven
    EXPECT_EQ(s.width, 1000);
    EXPECT_EQ(s.height, 750);
    s = w.keep_aspect(1000, 900); // only the height moved: height-driven
    EXPECT_EQ(s.width, 1200);
    EXPECT_EQ(s.height, 900);
}

namespace {

// A backend with nothing but frames: one event in the frames listed, and a record of
// where the loop slept on its events.
struct CSleepyBackend : IWindowBackend {
    std::vector<long> event_frames, slept_before;
    long frames_begun = 0;
    bool delivered = false;
    CKeyTable key_table;
    struct : IPresenter {
        void present(const uint8_t*, int, int, int) override {}
    } presenter_;

    Size desktop_size() const override { return {640, 480}; }
    bool create(const WindowConfig&) override { return false; }
    void destroy() override {}
    void begin_frame(long frame) override {
        frames_begun = frame + 1;
        delivered = false;
    }
    bool poll_event(WindowEvent& event) override {
        if (delivered || std::find(event_frames.begin(), event_frames.end(), frames_begun - 1) == event_frames.end())
            return false;
        delivered = true;
        event = WindowEvent(WindowEvent::Type::MouseMove, 1, 1);
        return true;
    }
    bool wait_event(uint32_t) override {
        slept_before.push_back(frames_begun);
        return true;
    }
    const CKeyTable& keys() const override { return key_table; }
    bool has_focus() const override { return true; }
    void pointer(int& x, int& y) const override { x = y = 0; }
    void set_pointer(int, int) override {}
    Size client_size() const override { return {640, 480}; }
    void set_client_size(int, int) override {}
    void set_title(const std::string&) override {}
    void set_fullscreen(bool) override {}
    void minimize() override {}
    void restore() override {}
    bool is_minimized() const override { return false; }
    void allow_screen_saver(bool) override {}
    IPresenter& presenter() override { return presenter_; }
};

struct CStillLoop : CGameApplication {
    bool still = true;
    CStillLoop(IWindowBackend& backend, const LoopOptions& options) : CGameApplication(backend, options) {}
    void handle_event(const WindowEvent&) override {}
    void update() override {}
    void draw() override {}
    void on_destroy() override {}
    bool is_still() override { return still; }
};

} // namespace

// A still loop sleeps on the window's events once three frames in a row were still and
// handled no event; an event starts the count again. A fixed clock never sleeps, nor does
// a loop that is not still.
TEST(MessageLoop, SleepsOnEventsAfterStillFrames) {
    struct Case {
        int fixed_clock_ms;
        bool still;
        std::vector<long> slept_before;
    } cases[] = {
        {0, true, {3, 4, 5, 9}},
        {16, true, {}},
        {0, false, {}},
    };
    for (const Case& c : cases) {
        CSleepyBackend backend;
        backend.event_frames = {5};
        LoopOptions options;
        options.fixed_clock_ms = c.fixed_clock_ms;
        options.frame_limit = 10;
        CStillLoop loop(backend, options);
        loop.still = c.still;
        EXPECT_EQ(loop.run(), 0);
        EXPECT_EQ(backend.slept_before, c.slept_before) << "fixed clock " << c.fixed_clock_ms << " still " << c.still;
    }
}
