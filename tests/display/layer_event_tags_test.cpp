// lyevent records and handler state, and lyedit pixels, run through the engine's tags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/corvane_layer.h"
#include "display/layer_records.h"
#include "display/pointer.h"
#include "display_fixture.h"
#include "display/display.h"
#include "engine/corvane.h"
#include "stage/picture_subsystems.h"
#include "gfx/renderer.h"
#include "stage/stage.h"
#include "gfx/surface.h"

namespace corvane {
namespace {

class LayerEventTags : public ::testing::Test {
protected:
    void run(const std::string& name, CScriptBlock::Params params, bool replay = false) {
        CScriptBlock b(name, std::move(params), 1);
        engine.execute_block(b, replay);
    }
    // Looks the dotted id up from the display's root; the result is null when no such layer
    // exists.
    NodePtr node(const std::string& id) { return display_of(engine).root()->find(id); }
    // The lyevent records of a layer as "mode:type".
    std::vector<std::string> event_records(const std::string& id) {
        std::vector<std::string> out;
        // find gives null for a layer with no list, and the result is then empty.
        if (const CLayerRecords::List* list = display_of(engine).records().find(id))
            for (const CScriptBlock& r : *list)
                if (r.name == "lyevent") out.push_back(r.get("mode") + ":" + r.get("type"));
        return out;
    }
    CCorvane engine;
    CStage& stage = add_picture_subsystems(engine);
};

TEST_F(LayerEventTags, LyeventRecords) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> tags;  // (mode, type)
        std::vector<std::string> records;
    };
    // Each case lists tags in the order they run and the records left afterwards. In the second
    // case the two init tags keep one record each, then reset click removes the click one, leaving
    // init:rollover. A disable followed by an enable of the same type leaves nothing, and unknown
    // modes, unknown types and an empty mode add no record.
    const Case cases[] = {
        {{{"init", "click"}, {"init", "click"}}, {"init:click"}},
        {{{"init", "click"}, {"init", "rollover"}, {"reset", "click"}}, {"init:rollover"}},
        {{{"init", "click"}, {"disable", "click"}, {"disable", "click"}}, {"init:click", "disable:click"}},
        {{{"disable", "click"}, {"enable", "click"}}, {}},
        {{{"disable", "click"}, {"disable", "drag"}, {"enable", "click"}}, {"disable:drag"}},
        {{{"init", "dragout"}, {"disable", "dragout"}, {"init", "dragout"}}, {"init:dragout"}},
        {{{"init", "click"}, {"bogus", "click"}, {"init", "nothing"}, {"", "click"}}, {"init:click"}},
    };
    for (const Case& c : cases) {
        // Running lyc again at the start of each case replaces the layer's record list, so no case
        // sees the records of the one before.
        run("lyc", {{"id", "5"}, {"width", "4"}, {"height", "4"}, {"color", "ff0000"}});
        std::string trace;
        for (const auto& [mode, type] : c.tags) {
            run("lyevent", {{"id", "5"}, {"mode", mode}, {"type", type}, {"label", "x"}});
            // The trace names the case in a failure message.
            trace += mode + ":" + type + " ";
        }
        EXPECT_EQ(event_records("5"), c.records) << trace;
        // Replays change the layer, never the records.
        run("lyevent", {{"id", "5"}, {"mode", "init"}, {"type", "rollout"}}, true);
        run("lyevent", {{"id", "5"}, {"mode", "disable"}, {"type", "rollover"}}, true);
        EXPECT_EQ(event_records("5"), c.records) << trace;
        EXPECT_FALSE(node("5")->get_event_enabled(1));
    }
    // An lyevent for a layer that does not exist creates no record list for that id.
    run("lyevent", {{"id", "missing"}, {"mode", "init"}, {"type", "click"}});
    EXPECT_EQ(display_of(engine).records().find("missing"), nullptr);
}

TEST_F(LayerEventTags, LyeventSetsHandlersAndEnabledFlags) {
    run("lyc", {{"id", "5"}, {"width", "4"}, {"height", "4"}, {"color", "ff0000"}});
    run("lyc", {{"id", "7.1"}, {"width", "4"}, {"height", "4"}, {"color", "ff0000"}});
    NodePtr layer = node("5");
    // disable alone turns the kind off even before any handler is set.
    run("lyevent", {{"id", "5"}, {"mode", "disable"}, {"type", "drag"}});
    EXPECT_FALSE(layer->get_event_enabled(kEventDrag));
    // init installs the handler and enables its kind again.
    run("lyevent", {{"id", "5"}, {"mode", "init"}, {"type", "drag"}, {"label", "x"}});
    EXPECT_TRUE(layer->get_event_handler(kEventDrag));
    EXPECT_TRUE(layer->get_event_enabled(kEventDrag));
    run("lyevent", {{"id", "5"}, {"mode", "disable"}, {"type", "drag"}});
    // reset after disable removes the handler and leaves the kind enabled again.
    run("lyevent", {{"id", "5"}, {"mode", "reset"}, {"type", "drag"}});
    EXPECT_FALSE(layer->get_event_handler(kEventDrag));
    EXPECT_TRUE(layer->get_event_enabled(kEventDrag));
    // A group passes enabling on to its children.
    run("lyevent", {{"id", "7"}, {"mode", "disable"}, {"type", "click"}});
    EXPECT_FALSE(node("7.1")->get_event_enabled(kEventClick));
    run("lyevent", {{"id", "7"}, {"mode", "enable"}, {"type", "click"}});
    EXPECT_TRUE(node("7.1")->get_event_enabled(kEventClick));
}

// Both layers are under the pointer; the first handler hides and deletes every layer.
// Run during the walk, it would keep the lower layer from ever firing; run after it,
// both handlers were queued before either ran.
TEST_F(LayerEventTags, PointerHandlersRunAfterTheWalk) {
    // The fake pointer becomes the display pointer's input, so the test sets position and button
    // by hand.
    auto pointer = std::make_shared<test::CFakePointer>();
    display_of(engine).pointer()->set_input(pointer);
    for (const char* id : {"1", "2.1"})
        run("lyc", {{"id", id}, {"width", "4"}, {"height", "4"}, {"color", "ff0000"}});
    // flip shows the back page, where lyc put the layers, so the frame step walks them.
    run("flip", {});
    CCorvaneLayer& root = *display_of(engine).root();
    // Weak pointers let the test see that the layers are destroyed once deleted, since the test
    // holds no strong reference.
    std::weak_ptr<CLayerSet> lower = node("1"), upper = node("2.1");
    int ran = 0;
    auto hide_and_delete_all = [&] {
        ++ran;
        for (auto& weak : {lower, upper})
            if (NodePtr n = weak.lock()) n->set_visible(false);
        root.set_child("1", nullptr);
        root.set_child("2", nullptr);
        // commit_back applies the two removals to the page the walk uses.
        root.commit_back();
    };
    node("1")->set_event_handler(kEventClick, hide_and_delete_all);
    node("2.1")->set_event_handler(kEventClick, hide_and_delete_all);
    pointer->x = pointer->y = 1;
    pointer->press();
    // In this frame both layers lie under (1, 1), so both clicks are queued before either handler
    // runs.
    stage.frame_step();
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(root.get_children().empty());
    EXPECT_TRUE(lower.expired());
    EXPECT_TRUE(upper.expired());
}

// Worked examples: add 808080 to c04020 gives c0+80 clamped to ff, 40+80 = c0, 20+80 = a0;
// negative of c04020 gives 3f, bf, df with the alpha 80 kept; multiply by 80 gives c0 × 80 / 256 =
// 60, 40 → 20, 20 → 10. In both multiply cases the image's alpha stays as it was, and ff × ff /
// 256 = fe.
TEST_F(LayerEventTags, LyeditPixels) {
    struct Case {
        const char* colour;  // of the plain image (8 digits: with alpha)
        const char* mode;
        const char* arg;
        uint32_t expected;   // 0xAARRGGBB
    };
    const Case cases[] = {
        {"ffff0000", "gray", "", 0xff4c4c4cu},
        {"ffc04020", "gray", "", 0xff626262u},
        {"ffc04020", "add", "808080", 0xffffc0a0u},
        {"80c04020", "add", "90000000", 0xffc04020u},   // the alpha byte saturates too
        {"00000000", "add", "-1", 0xffffffffu},         // strtoul: -1 is 0xFFFFFFFF
        {"00000000", "add", "123456789", 0xffffffffu},  // out of range: 0xFFFFFFFF
        {"00000000", "add", "0x10", 0x00000010u},
        {"00000000", "add", "zz", 0x00000000u},
        {"80c04020", "negative", "", 0x803fbfdfu},
        {"80c04020", "multiply", "ff808080", 0x80602010u},
        {"ffffffff", "multiply", "ffffff", 0xfffefefeu},
        {"ffc04020", "sepia", "", 0xff5c4d37u},
        {"ffffffff", "sepia", "", 0xffefc790u},
        {"ffc04020", "other", "808080", 0xffc04020u},
    };
    for (const Case& c : cases) {
        // Each round's lyc replaces the layer and its list, so the last record checked is this
        // round's lyedit.
        run("lyc", {{"id", "3"}, {"width", "3"}, {"height", "2"}, {"color", c.colour}});
        // The image before the edit is kept to show that lyedit works on a copy and leaves the
        // original's pixels as lyc made them.
        std::shared_ptr<ISurface> before = node("3")->get_image();
        run("lyedit", {{"id", "3"}, {"mode", c.mode}, {"color", c.arg}});
        std::shared_ptr<ISurface> after = node("3")->get_image();
        ASSERT_TRUE(after);
        EXPECT_NE(after, before) << "a private copy";
        EXPECT_EQ(before->get_pixel(2, 1) & 0xffffffu, std::stoul(c.colour, nullptr, 16) & 0xffffffu);
        EXPECT_EQ(after->get_pixel(0, 0), c.expected) << c.colour << " " << c.mode << " " << c.arg;
        EXPECT_EQ(after->get_pixel(2, 1), c.expected) << c.colour << " " << c.mode << " " << c.arg;
        ASSERT_NE(display_of(engine).records().find("3"), nullptr);
        // Even the unknown mode, which leaves pixels unchanged, is recorded as the latest entry
        // after lyc.
        EXPECT_EQ(display_of(engine).records().find("3")->back().get("mode"), c.mode);
    }
    // A replayed edit edits but records nothing.
    run("lyedit", {{"id", "3"}, {"mode", "negative"}}, true);
    EXPECT_EQ(node("3")->get_image()->get_pixel(0, 0), 0xff3fbfdfu);
    EXPECT_EQ(display_of(engine).records().find("3")->size(), 2u);
}

TEST_F(LayerEventTags, LyeditLeavesAnEightBitImageAlone) {
    run("lyc", {{"id", "3"}, {"width", "3"}, {"height", "2"}, {"color", "ff0000"}});
    auto grey = make_surface(3, 2, PixelFormat::Grey);
    grey->fill(0x40);
    // The grey surface is set on the node directly, so no lyc or record refers to it.
    node("3")->set_image(grey);
    run("lyedit", {{"id", "3"}, {"mode", "add"}, {"color", "ffffffff"}});
    // lyedit keeps the very same surface object and its pixels, and adds no record, leaving only
    // the lyc one.
    EXPECT_EQ(node("3")->get_image(), grey);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(grey->get_pixel(x, y), 0x40u);
    EXPECT_EQ(display_of(engine).records().find("3")->size(), 1u);
}

} // namespace
} // namespace corvane
