// The reading-mode tags and the read state.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <fstream>

#include "common/fixtures.h"
#include "engine/corvane.h"
#include "vars/corvane_variables.h"

using namespace corvane;

namespace {

// Builds a one-off block and hands it straight to the engine's executor, so a case can set reading
// modes on an engine that never booted a script.
void run(CCorvane& e, const std::string& name, CScriptBlock::Params params) {
    CScriptBlock b(name, std::move(params), 1);
    e.execute_block(b, false);
}

// Each tag must change only the settings whose parameters it was given; an absent parameter keeps
// the earlier value rather than falling back to a default.
TEST(ReadingTags, AbsentBooleansLeaveTheirSettingsAlone) {
    struct Case {
        const char* name;
        std::function<void(CCorvane&)> tags;
        std::function<bool(const CReadingModes&)> check;
    };
    const Case cases[] = {
        {"a missing allow counts as true", [](CCorvane& e) { run(e, "automode", {}); },
         [](const CReadingModes& r) { return r.automode_allowed && r.automode_stop_by_click && r.automode_stop_by_stop; }},
        {"automode keeps stopbyclick when it is not given",
         [](CCorvane& e) {
             // Both stop flags go to 0 first, so the next tag, which names only allow, can show
             // they stay 0.
             run(e, "automode", {{"stopbyclick", "0"}, {"stopbystop", "0"}});
             run(e, "automode", {{"allow", "1"}});
         },
         [](const CReadingModes& r) { return !r.automode_stop_by_click && !r.automode_stop_by_stop; }},
        {"only exactly 0 is false", [](CCorvane& e) { run(e, "automode", {{"allow", ""}, {"stopbyclick", "00"}}); },
         [](const CReadingModes& r) { return r.automode_allowed && r.automode_stop_by_click; }},
        {"syncse is a comma list",
         [](CCorvane& e) { run(e, "automode", {{"syncse", "a,,b"}}); },
         [](const CReadingModes& r) { return r.automode_sounds == std::vector<std::string>{"a", "b"}; }},
        {"skip keeps unread when it is not given",
         [](CCorvane& e) {
             run(e, "skip", {{"unread", "1"}});
             run(e, "skip", {{"allow", "1"}});
         },
         [](const CReadingModes& r) { return r.skip_unread && r.skip_allowed; }},
        {"hide replaces its list only when window is given",
         [](CCorvane& e) {
             // The second tag turns hiding off yet must leave the window list {"a", "b"} from the
             // first.
             run(e, "hide", {{"window", "a,b"}});
             run(e, "hide", {{"allow", "0"}});
         },
         [](const CReadingModes& r) { return !r.hide_allowed && r.hide_list == std::vector<std::string>{"a", "b"}; }},
        {"rclick keeps its script when file is not given",
         [](CCorvane& e) {
             // After an empty rclick the script is still menu.iet and rclick stays allowed.
             run(e, "rclick", {{"file", "menu.iet"}});
             run(e, "rclick", {});
         },
         [](const CReadingModes& r) { return r.rclick_allowed && r.rclick_script == "menu.iet"; }},
        {"alreadyread without mode turns tracking on",
         [](CCorvane& e) {
             // Tracking is switched off first, so the bare tag that follows must switch it back
             // on; here an absent mode counts as on instead of keeping the old value.
             run(e, "alreadyread", {{"mode", "0"}});
             run(e, "alreadyread", {});
         },
         [](const CReadingModes& r) { return r.read_tracking; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine per case keeps one case's settings from leaking into the next.
        CCorvane engine;
        c.tags(engine);
        EXPECT_TRUE(c.check(engine.reading()));
    }
}

// The setters return true only when the mode actually changed; an unforced request for a mode the
// game disallows is refused.
TEST(ReadingTags, ModeSettersRefuseWhatIsNotAllowedUnlessForced) {
    CCorvane e;
    std::vector<std::string> events;
    // Each event gets a handler named h_<event>, so the queued blocks at the end can be matched to
    // the changes that raised them.
    for (const char* event : {"automodein", "automodeout", "commandskipin", "commandskipout"})
        e.set_event_handler(event, CScriptBlock(event, {{"handler", std::string("h_") + event}}, 0));
    EXPECT_FALSE(e.set_automode(true, false));  // not allowed
    EXPECT_TRUE(e.set_automode(true, true));
    // Already on, so nothing changes and false comes back even though forced.
    EXPECT_FALSE(e.set_automode(true, true));   // no change
    EXPECT_EQ(e.variables().get_int("s.status.automode"), 1);
    // Disallowing automode while it is on switches it off, which raises automodeout.
    run(e, "automode", {{"allow", "0"}});       // not allowed any more: off
    EXPECT_FALSE(e.reading().automode);
    EXPECT_EQ(e.variables().get_int("s.status.automode"), 0);
    // Skipping is allowed on a fresh engine, so no force is needed.
    EXPECT_TRUE(e.set_command_skip(true, false));
    EXPECT_TRUE(e.is_skipping());
    run(e, "skip", {{"allow", "0"}});
    EXPECT_FALSE(e.reading().command_skip);
    EXPECT_FALSE(e.is_skipping());
    EXPECT_FALSE(e.set_command_skip(true, false));
    // Each change that happened raised its event, in order: the handler blocks queue up.
    for (const CScriptBlock& b : e.caret().inserted) events.push_back(b.name);
    // Exactly four events: the refused and no-change calls raised nothing.
    EXPECT_EQ(events, (std::vector<std::string>{"h_automodein", "h_automodeout", "h_commandskipin", "h_commandskipout"}));
}

// mark reports whether the block was already read, and read marks are kept per file.
TEST(ReadState, MarksBlocksPerFile) {
    CReadState s;
    // First mark: not read before, so false; the same mark again returns true.
    EXPECT_FALSE(s.mark("a.iet", 3));
    EXPECT_TRUE(s.mark("a.iet", 3));
    EXPECT_FALSE(s.mark("b.iet", 3));
    EXPECT_TRUE(s.is_read("a.iet", 3));
    EXPECT_FALSE(s.is_read("a.iet", 2));
    // An index past any marked one reads as unread.
    EXPECT_FALSE(s.is_read("a.iet", 100));
    EXPECT_FALSE(s.mark("a.iet", -1));  // a bad index is never recorded
    EXPECT_FALSE(s.is_read("a.iet", -1));
}

} // namespace

namespace {

// The engine may let the window sleep only while the script waits on input with no time limit.
TEST(EngineStill, OnlyAnOpenEndedWaitLetsTheWindowSleep) {
    struct Case {
        const char* script;
        bool still;
    } cases[] = {
        {"@\n", true},
        {"[stop]\n", true},
        {"[wait time=500 input=1]\n", false},  // a deadline: the wait ends by itself
        {"[wait time=500]\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        test::CTempCurrentFolder folder;
        // The script is written into the current folder, where boot looks for main.iet.
        std::ofstream(folder.path() / "main.iet") << c.script;
        CCorvane engine;
        ASSERT_FALSE(engine.boot());
        // One frame carries the script into its wait.
        engine.update(1000);
        EXPECT_EQ(engine.is_still(), c.still);
        if (c.still) {
            engine.set_automode(true, true);
            EXPECT_FALSE(engine.is_still());  // automode moves on by itself
        }
    }
}

} // namespace
