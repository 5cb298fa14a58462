// The message layers in the reading modes, through an engine with a display and message
// layers over the box font: hiding the window and giving back only what it took, browsing
// the backlog with the older and newer roles and the effect lists each step plays, voiced
// text that becomes a link playing its voice again, and the automode indicator.
#include <gtest/gtest.h>

#include "display/corvane_layer.h"
#include "display/display.h"
#include "display/pointer.h"
#include "engine/corvane.h"
#include "input/input.h"
#include "platform/window_backend.h"
#include "text/backlog.h"
#include "text/messages.h"
#include "text_fixture.h"
#include "tween/tween_registry.h"

namespace corvane::test {
namespace {

std::unique_ptr<IWindowBackend> make_window() {
    auto window = make_headless_backend(HeadlessOptions{});
    (void)window->create(WindowConfig{});
    return window;
}

class ReadingModes : public ::testing::Test {
protected:
    ReadingModes() {
        (void)renderer->initialize(nullptr, 160, 120);
        auto owned = std::make_unique<CDisplay>(renderer, 0);
        display = owned.get();
        engine.add_subsystem(std::move(owned));
        engine.add_subsystem(std::make_unique<CMessages>(engine, *display, [] {
            return std::vector<std::shared_ptr<CFont>>{std::make_shared<CBoxFont>()};
        }));
        messages = find_messages(engine);
        messages->reset();
        display->pointer()->set_input(pointer);
        // Both the script's message layer and the browsing one write in the box font.
        run("fontdefault", {{"face", kBoxFace}, {"rubyface", kBoxFace}, {"width", "96"}, {"height", "96"}});
        run("fontinit");
        run("chgmsg", {{"id", "backlog"}});
        run("fontinit");
        run("/chgmsg");
    }

    void run(const std::string& name, CScriptBlock::Params params = {}) {
        CScriptBlock b(name, std::move(params), 1);
        engine.execute_block(b, false);
    }
    // A page of `text` handed to the backlog.
    void page(const std::string& text) {
        run("print", {{"data", text}});
        run("rp");
    }
    // An alpha effect: "in" lists start at 255 + diff, "out" lists end there.
    void effect(const std::string& type, int diff) {
        run("scetween", {{"mode", "add"}, {"type", type}, {"param", "alpha"}, {"diff", std::to_string(diff)},
                         {"time", "100"}});
    }
    CTextLayer& text(const std::string& name) { return *messages->find(name)->text; }
    std::vector<int> alphas(const std::string& name) {
        std::vector<int> out;
        for (const auto& c : text(name).character_info()) out.push_back(c.alpha);
        return out;
    }
    bool drawn(const std::string& name) { return display->find_plane(name)->drawn_by_stage(); }
    // One frame of time, then the message layers' frame step.
    void frame(uint32_t ms = 16) {
        now += ms;
        engine.tweens().advance(now);
        display->prepare_planes(CMatrix2D());
        messages->backlog().prepare(CMatrix2D(), 255.0f);  // as the tree would when bound
        display->pointer()->run_pending();
        display->pointer()->clear_consumed();
        messages->frame_step();
    }
    // Long enough for every effect (tweens start at the first frame after they were made).
    void settle() {
        frame();
        frame(200);
    }
    NodePtr node(const std::string& id) { return display->root()->find(id); }
    void box(const std::string& id) { run("lyc", {{"id", id}, {"width", "4"}, {"height", "4"}, {"color", "ff0000"}}); }

    std::unique_ptr<IWindowBackend> window = make_window();
    CInput input{*window};
    CCorvane engine{CDynamicVariables(), &input};
    std::shared_ptr<CSoftwareRenderer> renderer = std::make_shared<CSoftwareRenderer>();
    CDisplay* display = nullptr;
    CMessages* messages = nullptr;
    std::shared_ptr<CTestPointer> pointer = std::make_shared<CTestPointer>();
    uint32_t now = 1000;
};

TEST_F(ReadingModes, RegistersItselfAsTheEngineReadingView) {
    EXPECT_EQ(engine.reading_view(), static_cast<IReadingView*>(messages));
}

TEST_F(ReadingModes, OpenNeedsPagesAndABrowsingLayerOtherThanTheCurrentOne) {
    EXPECT_FALSE(messages->open_backlog());
    page(A);
    messages->backlog_settings().layer = "missing";
    EXPECT_FALSE(messages->open_backlog());
    // Rebuilding into the layer being read would overwrite its page.
    messages->backlog_settings().layer = "";
    EXPECT_FALSE(messages->open_backlog());
    EXPECT_EQ(messages->backlog().browsing_index(), -1);
    messages->backlog_settings().layer = "backlog";
    EXPECT_TRUE(messages->open_backlog());
    EXPECT_EQ(messages->backlog().browsing_index(), 0);
}

TEST_F(ReadingModes, OlderAndNewerRolesTurnThePagesAndNewerOnTheNewestAsksToClose) {
    page(A);
    page(A + A);
    page(A + A + A);
    ASSERT_TRUE(messages->open_backlog());
    EXPECT_EQ(text("backlog").character_count(), 3);
    EXPECT_FALSE(messages->step_backlog());  // nothing pressed

    struct Step {
        bool up;        // wheel up (older) or down (newer)
        bool closes;
        int index;
        int chars;
    };
    const Step steps[] = {
        {true, false, 1, 2}, {true, false, 0, 1}, {true, false, 0, 1},  // the oldest stays
        {false, false, 1, 2}, {false, false, 2, 3}, {false, true, 2, 3},
    };
    for (const Step& s : steps) {
        input.wheel(s.up);
        EXPECT_EQ(messages->step_backlog(), s.closes);
        EXPECT_EQ(messages->backlog().browsing_index(), s.index);
        EXPECT_EQ(text("backlog").character_count(), s.chars);
    }
    messages->close_backlog();
    EXPECT_EQ(messages->backlog().browsing_index(), -1);
    // Not browsing any more: a step asks to close, a second close does nothing.
    EXPECT_TRUE(messages->step_backlog());
    messages->close_backlog();
}

TEST_F(ReadingModes, BrowsingPlaysEachListOnItsPageAndHidesWhatItShould) {
    // Each in list starts at its own alpha; out lists fade to 0.
    effect("backlog_down_in", -255);
    effect("backlog_up_in", -155);
    effect("backlog_down_out", -255);
    effect("backlog_up_out", -255);
    effect("hide", -255);
    effect("show", -205);
    box("frame");
    box("extra");
    box("off");
    node("off")->set_visible(false);
    run("backlog", {{"hide", "extra,off"}, {"layer", "frame"}});
    page(A);
    page(A + A);
    run("print", {{"data", I}});
    frame();

    ASSERT_TRUE(messages->open_backlog());
    EXPECT_EQ(alphas("backlog"), (std::vector<int>{0, 0}));  // down_in
    EXPECT_TRUE(drawn("backlog"));
    EXPECT_FALSE(node("frame")->get_visible());
    EXPECT_FALSE(node("extra")->get_visible());
    // The message layer being read plays its hide list, then leaves the screen.
    EXPECT_EQ(alphas(""), (std::vector<int>{255}));
    EXPECT_TRUE(drawn(""));
    settle();
    EXPECT_FALSE(drawn(""));
    EXPECT_EQ(alphas("backlog"), (std::vector<int>{255, 255}));

    // Older: the shown page plays down_out while it goes, the older one comes in.
    input.wheel(true);
    EXPECT_FALSE(messages->step_backlog());
    EXPECT_FALSE(text("backlog").outgoing_complete());
    EXPECT_EQ(alphas("backlog"), (std::vector<int>{0}));
    settle();
    EXPECT_TRUE(text("backlog").outgoing_complete());
    // Newer: up_out on the shown page, up_in on the newer one.
    input.wheel(false);
    EXPECT_FALSE(messages->step_backlog());
    EXPECT_FALSE(text("backlog").outgoing_complete());
    EXPECT_EQ(alphas("backlog"), (std::vector<int>{100, 100}));
    settle();

    // Close: up_out on the shown page, everything comes back but what was hidden
    // before, and the message layer plays its show list.
    messages->close_backlog();
    EXPECT_FALSE(text("backlog").outgoing_complete());
    EXPECT_EQ(text("backlog").character_count(), 0);
    EXPECT_TRUE(drawn(""));
    EXPECT_EQ(alphas(""), (std::vector<int>{50}));
    EXPECT_TRUE(node("frame")->get_visible());
    EXPECT_TRUE(node("extra")->get_visible());
    EXPECT_FALSE(node("off")->get_visible());
}

TEST_F(ReadingModes, HidingGivesBackOnlyWhatItTook) {
    effect("hide", -255);  // the script's message layer fades; "backlog" has no list
    box("a");
    box("b");
    node("b")->set_visible(false);
    run("chgmsg", {{"id", "win"}, {"layered", "1"}});
    run("print", {{"data", A}});
    run("/chgmsg");
    run("print", {{"data", A + I}});
    frame();

    messages->hide_messages(true, {"a", "b", "missing"});
    EXPECT_FALSE(drawn("backlog"));                // no list: gone at once
    EXPECT_FALSE(node("win")->get_visible());      // layered: its tree node goes
    EXPECT_TRUE(drawn(""));                        // still fading
    EXPECT_FALSE(node("a")->get_visible());
    settle();
    EXPECT_FALSE(drawn(""));
    EXPECT_EQ(alphas(""), (std::vector<int>{0, 0}));
    // Hiding twice changes nothing that the way back must know.
    messages->hide_messages(true, {"a"});

    messages->hide_messages(false, {"a", "b", "missing"});
    EXPECT_TRUE(drawn(""));
    EXPECT_TRUE(drawn("backlog"));
    EXPECT_TRUE(node("win")->get_visible());
    EXPECT_TRUE(node("a")->get_visible());
    EXPECT_FALSE(node("b")->get_visible());
    // Without a show list the text is back whole at once.
    EXPECT_EQ(alphas(""), (std::vector<int>{255, 255}));
}

TEST_F(ReadingModes, VoicedTextInABrowsedPageIsALinkThatPlaysTheVoiceAgain) {
    std::vector<std::pair<CScriptBlock, bool>> played;
    engine.register_tag("seplay", [&played](CCorvane&, CScriptBlock& b, bool replay) { played.emplace_back(b, replay); });
    // What the voice tag leaves in the page record around the voiced text.
    run("print", {{"data", A}});
    messages->record(CScriptBlock("voice", {{"id", "v"}, {"file", "hello.ogg"}, {"color", "ff0000"}}, 1));
    run("print", {{"data", I + U}});
    messages->record(CScriptBlock("/voice", 1));
    run("print", {{"data", E}});
    run("rp");

    ASSERT_TRUE(messages->open_backlog());
    auto& browse = static_cast<CLinkableTextLayer&>(text("backlog"));
    ASSERT_EQ(browse.links().size(), 1u);
    EXPECT_EQ(browse.links()[0]->chars.size(), 2u);
    EXPECT_FALSE(browse.in_link());
    // The voice's properties held for the voiced text only.
    EXPECT_EQ(browse.property().color, messages->default_property().color);

    // Clicking the voiced text twice plays the voice twice: the links come back.
    const auto info = browse.character_info();
    pointer->x = info[1].x + 2;
    pointer->y = info[1].y + 2;
    auto click = [&] {
        pointer->edge = true;
        frame();
        pointer->edge = false;
        frame();
    };
    click();
    click();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].first.name, "seplay");
    EXPECT_EQ(played[0].first.get("file"), "hello.ogg");
    EXPECT_EQ(played[0].first.get("id"), "v");
    EXPECT_TRUE(played[0].second);

    // The same page in the bound display (at the same place: it fits the screen) is
    // built with its link as well.
    messages->close_backlog();
    renderer->begin_scene();
    messages->backlog().draw(CMatrix2D(), 255.0f);
    renderer->end_scene();
    auto bound = std::dynamic_pointer_cast<CLinkableTextLayer>(messages->backlog().page(0).layer);
    ASSERT_TRUE(bound);
    ASSERT_EQ(bound->links().size(), 1u);
    click();
    EXPECT_EQ(played.size(), 3u);
}

TEST_F(ReadingModes, RevealingAndTheAutomodeIndicator) {
    effect("in", -255);
    run("print", {{"data", A}});
    engine.enter_wait(false);
    EXPECT_TRUE(messages->is_revealing());
    EXPECT_TRUE(messages->is_revealing());  // asking changes nothing
    settle();
    EXPECT_FALSE(messages->is_revealing());

    box("auto");
    messages->set_automode_indicator("auto");
    messages->show_automode_indicator(false);
    EXPECT_FALSE(node("auto")->get_visible());
    messages->show_automode_indicator(true);
    EXPECT_TRUE(node("auto")->get_visible());
    // Another message layer has no indicator of its own.
    run("chgmsg", {{"id", "other"}});
    messages->show_automode_indicator(false);
    EXPECT_TRUE(node("auto")->get_visible());
}

} // namespace
} // namespace corvane::test
