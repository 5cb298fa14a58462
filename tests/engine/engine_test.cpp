// The engine's frame: the order in which deferred calls, tasks, tweens, subsystems,
// handlers and script blocks run; engines that stay apart; the limits that keep a
// runaway script from freezing the window or eating memory.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/fixtures.h"
#include "display/corvane_layer.h"
#include "display/display.h"
#include "engine/corvane.h"
#include "stage/picture_subsystems.h"
#include "tween/tween_registry.h"
#include "vars/corvane_variables.h"

namespace corvane {
namespace {

void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// What ran, in order: the text of each log line after its "file(line): name " prefix.
std::vector<std::string> ran(const std::string& log) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(start, end - start);
        const size_t space = line.rfind(' ');
        out.push_back(space == std::string::npos ? line : line.substr(space + 1));
        start = end + 1;
    }
    return out;
}

CDynamicVariables logging_settings(const std::string& boot = "main.iet") {
    CDynamicVariables s;
    s.ini.boot = boot;
    s.ini.debug_mode = 1;
    s.ini.debug_level = 1;
    return s;
}

// A subsystem that only says when its frame step runs.
class CStepProbe : public ISubsystem {
public:
    const char* name() const override { return "probe"; }
    void register_tags(CCorvane&) override {}
    void reset() override {}
    void frame_step() override { debug_log(1, "probe: %s", "step"); }
    ISerializable* game_state() override { return nullptr; }
    std::string debug_line() const override { return "probe"; }
};

void note(const char* what) { debug_log(1, "note: %s", what); }

CScriptBlock handler(CScriptBlock::Params params) { return CScriptBlock("h", std::move(params), 0); }

// Each case boots main.iet (with sub.iet beside it), runs its steps and lists what ran.
struct OrderCase {
    const char* name;
    const char* script;
    std::function<void(CCorvane&, std::function<void()> frame)> steps;
    std::vector<std::string> expected;
    CCorvane::STATUS status_after;
};

TEST(EngineOrder, HandlersDeferredCallsAndResume) {
    const OrderCase cases[] = {
        {"a frame runs deferred calls, then tween handlers, then each subsystem, then the script",
         "[stop]\n[debugprint data=script]\n",
         [](CCorvane& e, auto frame) {
             frame(); // boots into the halt
             e.defer([] { note("deferred"); });
             e.tweens().post_handler([] { note("tween"); });
             e.caret().status = CCorvane::STATUS_RUN;
             frame();
         },
         {"step", "deferred", "tween", "step", "script"}, CCorvane::STATUS_EXIT},
        {"a call handler during stop runs at once and comes back to the halt",
         "[debugprint data=start]\n[stop]\n[debugprint data=never]\n*h\n[debugprint data=handler]\n[return]\n",
         [](CCorvane& e, auto frame) {
             frame();
             e.dispatch_handler(handler({{"label", "h"}, {"call", "1"}}));
             frame();
         },
         {"start", "handler"}, CCorvane::STATUS_STOP},
        {"a jump handler during stop leaves the halt for good",
         "[stop]\n[debugprint data=never]\n*h\n[debugprint data=jumped]\n",
         [](CCorvane& e, auto frame) {
             frame();
             e.dispatch_handler(handler({{"label", "h"}}));
             frame();
         },
         {"jumped"}, CCorvane::STATUS_EXIT},
        {"a handler during a click wait runs at once and comes back to the same wait",
         "[@]\n[debugprint data=after]\n",
         [](CCorvane& e, auto frame) {
             frame();
             e.dispatch_handler(handler({{"handler", "debugprint"}, {"data", "inserted"}}));
             frame();
             note("click");
             e.set_status(CCorvane::STATUS_RUN);
             frame();
         },
         {"inserted", "click", "after"}, CCorvane::STATUS_EXIT},
        {"two handler blocks of one frame run in the order they were raised",
         "[stop]\n",
         [](CCorvane& e, auto frame) {
             frame();
             e.dispatch_handler(handler({{"handler", "debugprint"}, {"data", "first"}}));
             e.dispatch_handler(handler({{"handler", "debugprint"}, {"data", "second"}}));
             frame();
         },
         {"first", "second"}, CCorvane::STATUS_STOP},
        {"a modal status holds handlers back; resume runs them, then the hide-out handler",
         "[stop]\n",
         [](CCorvane& e, auto frame) {
             frame();
             e.set_event_handler("hideout", handler({{"handler", "debugprint"}, {"data", "hideout"}}));
             e.set_status(CCorvane::STATUS_HIDE);
             e.dispatch_handler(handler({{"handler", "debugprint"}, {"data", "held1"}}));
             e.dispatch_handler(handler({{"handler", "debugprint"}, {"data", "held2"}}));
             frame();
             note("resume");
             e.resume();
             frame();
         },
         // Back in the halt, the handlers start it, and their return goes back to it.
         {"resume", "held1", "held2", "hideout"}, CCorvane::STATUS_STOP},
        {"a handler's return closes its own scope, not the interrupted macro's",
         "[m p=x]\n[debugprint data=$p]\n",
         [](CCorvane& e, auto frame) {
             e.variables().set_string("p", "outside");
             frame();
         },
         {"in-macro", "handled", "x", "outside"}, CCorvane::STATUS_EXIT},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::CTempCurrentFolder folder;
        write(folder.path() / "main.iet", c.script);
        // The macro's parameter p lives in its scope; the macro raises a handler block,
        // then reads p again: the handler must not have closed the macro's scope.
        write(folder.path() / "macro.iet", "*m\n[debugprint data=in-macro]\n[h]\n[debugprint data=$p]\n[return]\n");
        CCorvane engine(logging_settings());
        if (std::string(c.name).find("scope") != std::string::npos) {
            engine.register_tag("h", [](CCorvane& e, CScriptBlock&, bool) {
                e.dispatch_handler(handler({{"handler", "debugprint"}, {"data", "handled"}}));
            });
        }
        engine.add_subsystem(std::make_unique<CStepProbe>());
        test::CLogCapture log;
        ASSERT_FALSE(engine.boot());
        uint32_t now = 1000;
        c.steps(engine, [&] { engine.update(now += 16); });
        std::vector<std::string> got = ran(log.take());
        // The probe's steps are only checked by the first case.
        if (std::string(c.name).rfind("a frame", 0) != 0) std::erase(got, "step");
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(engine.status(), c.status_after);
    }
}

TEST(EngineOrder, StepDrainsTasksThenAdvancesTweensThenUpdates) {
    test::CTempCurrentFolder folder;
    write(folder.path() / "main.iet", "[debugprint data=script]\n[stop]\n");
    CCorvane engine(logging_settings());
    test::CLogCapture log;
    ASSERT_FALSE(engine.boot());
    int value = -1;
    auto tween = std::make_unique<TTween<int>>([&](int v) { value = v; }, 0, 100, 100);
    tween->set_handler([] { note("tween-end"); });
    engine.tweens().register_tween(std::move(tween));
    // Tasks come from another thread; one posted while the queue drains waits a frame.
    std::thread([&] {
        engine.tasks().post([&] {
            note("task");
            EXPECT_EQ(value, -1); // tweens have not advanced yet
            engine.tasks().post([] { note("next-frame-task"); });
        });
    }).join();
    engine.step(1000);
    EXPECT_EQ(value, 0);
    engine.step(1100);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(ran(log.take()), (std::vector<std::string>{"task", "script", "next-frame-task", "tween-end"}));
}

// Two engines with different games in one process keep their own variables, layers,
// tweens and var functions.
TEST(Engines, TwoEnginesStayApart) {
    test::CTempCurrentFolder folder;
    write(folder.path() / "a" / "main.iet",
          "[var name=who data=a]\n[lyc id=1 width=2 height=2 color=ff0000]\n"
          "[lytween id=1 param=left from=0 to=100 time=1000]\n[flip]\n[stop]\n");
    write(folder.path() / "b" / "main.iet", "[var name=who data=b]\n[lyc id=2 width=2 height=2 color=00ff00]\n[stop]\n");
    CCorvane a(logging_settings((folder.path() / "a" / "main.iet").string()));
    CCorvane b(logging_settings((folder.path() / "b" / "main.iet").string()));
    add_picture_subsystems(a, nullptr, 32, 32);
    add_picture_subsystems(b, nullptr, 32, 32);
    a.var_functions().add("only_a", [](CCorvane& e, const CScriptBlock&, const std::string& n) {
        e.variables().set_int(n, 1);
    });
    test::CLogCapture log;
    ASSERT_FALSE(a.boot());
    ASSERT_FALSE(b.boot());
    for (uint32_t now = 1000; now <= 1500; now += 100) {
        a.step(now);
        b.step(now);
    }
    EXPECT_EQ(a.variables().get_string("who"), "a");
    EXPECT_EQ(b.variables().get_string("who"), "b");
    EXPECT_TRUE(display_of(a).root()->find("1"));
    EXPECT_FALSE(display_of(a).root()->find("2"));
    EXPECT_TRUE(display_of(b).root()->find("2"));
    EXPECT_FALSE(display_of(b).root()->find("1"));
    EXPECT_EQ(a.tweens().size(), 1u);
    EXPECT_EQ(b.tweens().size(), 0u);
    // Registered in the first frame, the tween starts with the next one: 400 of 1000 ms.
    EXPECT_EQ(display_of(a).root()->find("1")->get_left(), 40);
    EXPECT_NE(a.var_functions().find("only_a"), nullptr);
    EXPECT_EQ(b.var_functions().find("only_a"), nullptr);
    // Booting one again leaves the other alone.
    ASSERT_FALSE(b.boot());
    EXPECT_EQ(a.tweens().size(), 1u);
    EXPECT_TRUE(display_of(a).root()->find("1"));
    EXPECT_EQ(log.take(), "");
}

TEST(EngineLimits, AScriptThatNeverWaitsEndsItsFrameAtTheBudget) {
    test::CTempCurrentFolder folder;
    write(folder.path() / "main.iet", "*a\n[jump label=a]\n");
    CCorvane engine(logging_settings());
    engine.set_frame_budget(30);
    test::CLogCapture log;
    ASSERT_FALSE(engine.boot());
    for (int frame = 0; frame < 2; ++frame) {
        const auto started = std::chrono::steady_clock::now();
        engine.update(1000 + 16 * frame);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_EQ(engine.status(), CCorvane::STATUS_RUN); // goes on in the next frame
    }
    EXPECT_EQ(log.take(), "main.iet(2): 1フレームで30ミリ秒以上スクリプトを実行したため、続きは次のフレームで実行します。\n"
                          "main.iet(2): 1フレームで30ミリ秒以上スクリプトを実行したため、続きは次のフレームで実行します。\n");
}

TEST(EngineLimits, EndlessRecursionStopsAtTheCallDepth) {
    const struct {
        const char* name;
        const char* script;
        const char* message;
    } cases[] = {
        {"call", "*a\n[call label=a]\n",
         "main.iet(2): [call] 呼び出しが深すぎるため(4096段)、呼び出しを中止しました。\n"},
        {"macro", "[m]\n", "macro.iet(2): [m] 呼び出しが深すぎるため(4096段)、呼び出しを中止しました。\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::CTempCurrentFolder folder;
        write(folder.path() / "main.iet", c.script);
        write(folder.path() / "macro.iet", "*m\n[m]\n[return]\n");
        CCorvane engine(logging_settings());
        test::CLogCapture log;
        ASSERT_FALSE(engine.boot());
        engine.update(1000);
        // The failed call is reported once, by the limit alone; the stack unwinds and the
        // script ends.
        std::string text = log.take();
        const size_t indent = text.find_first_not_of(' ');
        EXPECT_EQ(text.substr(indent), c.message);
        EXPECT_EQ(engine.status(), CCorvane::STATUS_EXIT);
        EXPECT_EQ(engine.call_stack().size(), 0u);
    }
}

} // namespace
} // namespace corvane
