// The per-layer record lists: the four operations, and the layer tags keeping them (a
// replay never changes them).
#include <gtest/gtest.h>

#include "common/fixtures.h"
#include "display/child_order.h"

#include "display/corvane_layer.h"
#include "display/layer_records.h"
#include "display/display.h"
#include "engine/corvane.h"
#include "stage/picture_subsystems.h"
#include "stage/stage.h"
#include "vars/corvane_variables.h"

namespace corvane {
namespace {

CScriptBlock tag(const std::string& name, CScriptBlock::Params params) { return CScriptBlock(name, std::move(params), 1); }

// Lists each record as name:mode followed by type, so an init click lyevent reads
// "lyevent:initclick"; a missing id gives an empty list.
std::vector<std::string> names(const CLayerRecords& r, const std::string& id) {
    std::vector<std::string> out;
    if (const auto* list = r.find(id))
        for (const auto& b : *list) out.push_back(b.name + ":" + b.get("mode") + b.get("type"));
    return out;
}

// merge replaces the first record whose values match the new one on every listed key, and appends
// when none does.
TEST(LayerRecords, MergeMatchesOnlyRecordsHoldingEveryKey) {
    CLayerRecords r;
    r.append("1", tag("lyevent", {{"mode", "init"}, {"type", "click"}}));
    // No record has mode disable yet: appended.
    r.merge("1", tag("lyevent", {{"mode", "disable"}, {"type", "click"}}), {"mode", "type"});
    // Same mode and type: merged into the previous record.
    r.merge("1", tag("lyevent", {{"mode", "disable"}, {"type", "click"}, {"x", "1"}}), {"mode", "type"});
    // A record lacking a key never matches.
    r.merge("1", tag("lyevent", {{"mode", "disable"}, {"type", "drag"}}), {"mode", "type"});
    EXPECT_EQ(names(r, "1"), (std::vector<std::string>{"lyevent:initclick", "lyevent:disableclick", "lyevent:disabledrag"}));
    EXPECT_EQ(r.find("1")->at(1).get("x"), "1");

    // With false only the first record with mode disable goes: initclick, disableclick,
    // disabledrag becomes initclick, disabledrag.
    r.erase("1", "lyevent", {{"mode", "disable"}}, false);
    EXPECT_EQ(names(r, "1"), (std::vector<std::string>{"lyevent:initclick", "lyevent:disabledrag"}));
    r.append("1", tag("lyevent", {{"mode", "disable"}, {"type", "click"}}));
    // With true every matching record goes, so both disable records are removed from initclick,
    // disabledrag, disableclick.
    r.erase("1", "lyevent", {{"mode", "disable"}}, true);
    EXPECT_EQ(names(r, "1"), (std::vector<std::string>{"lyevent:initclick"}));
    // replace drops the whole list and leaves the one record given.
    r.replace("1", tag("lyc", {}));
    EXPECT_EQ(names(r, "1"), (std::vector<std::string>{"lyc:"}));
}

class LayerTags : public ::testing::Test {
protected:
    void run(const std::string& name, CScriptBlock::Params params, bool replay = false) {
        CScriptBlock b(name, std::move(params), 1);
        engine.execute_block(b, replay);
    }
    CCorvane engine;
    CStage& stage = add_picture_subsystems(engine);
};

TEST_F(LayerTags, KeepRecordsAndReplayLeavesThemAlone) {
    CLayerRecords& r = display_of(engine).records();
    // One lyc and two lyprops leave two records, because the second lyprop merges into the first
    // and the record carries both left and top.
    run("lyc", {{"id", "10.3"}, {"width", "4"}, {"height", "2"}, {"color", "ff0000"}});
    run("lyprop", {{"id", "10.3"}, {"left", "10"}});
    run("lyprop", {{"id", "10.3"}, {"top", "20"}});
    ASSERT_NE(r.find("10.3"), nullptr);
    ASSERT_EQ(r.find("10.3")->size(), 2u);
    const CScriptBlock& props = r.find("10.3")->at(1);
    EXPECT_EQ(props.get("left"), "10");
    EXPECT_EQ(props.get("top"), "20");

    NodePtr node = display_of(engine).root()->find("10.3");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->get_left(), 10);
    // The anchors come out as half the 4 x 2 size given to lyc.
    EXPECT_EQ(node->get_anchorx(), 2);
    EXPECT_EQ(node->get_anchory(), 1);

    // A replay rebuilds the layer without touching the lists.
    run("lyc", {{"id", "10.3"}, {"width", "4"}, {"height", "4"}, {"color", "ff0000"}}, true);
    // The replayed lyprop changes the layer but adds no alpha to the stored record.
    run("lyprop", {{"id", "10.3"}, {"alpha", "3"}}, true);
    EXPECT_EQ(r.find("10.3")->size(), 2u);
    EXPECT_FALSE(r.find("10.3")->at(1).has("alpha"));
    // A replayed lydel removes the layer while its record list stays.
    run("lydel", {{"id", "10"}}, true);
    EXPECT_FALSE(display_of(engine).root()->find("10.3"));
    EXPECT_NE(r.find("10.3"), nullptr);
    // The layer is rebuilt so that group 10 exists for the lyprop below.
    run("lyc", {{"id", "10.3"}, {"width", "4"}, {"height", "4"}, {"color", "ff0000"}}, true);

    // Deleting a group forgets the lists of everything below it.
    run("lyprop", {{"id", "10"}, {"left", "1"}});
    // Deleting group 10 drops its own list and the list of 10.3 below it.
    run("lydel", {{"id", "10"}});
    EXPECT_EQ(r.find("10"), nullptr);
    EXPECT_EQ(r.find("10.3"), nullptr);
}

TEST_F(LayerTags, LycReplacesTheListAndFailureKeepsTheOldLayer) {
    run("lyc", {{"id", "5"}, {"width", "4"}, {"height", "4"}, {"color", "ff0000"}});
    run("lyprop", {{"id", "5"}, {"left", "3"}});
    NodePtr before = display_of(engine).root()->find("5");
    // No file, no plain colour: nothing changes.
    run("lyc", {{"id", "5"}, {"file", "missing"}});
    EXPECT_EQ(display_of(engine).root()->find("5"), before);
    EXPECT_EQ(display_of(engine).records().find("5")->size(), 2u);
    run("lyc", {{"id", "5"}, {"width", "2"}, {"height", "2"}, {"color", "80ff0000"}});
    NodePtr after = display_of(engine).root()->find("5");
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    // An eight-digit colour gives an Alpha-format image holding that value at every pixel, alpha
    // included.
    EXPECT_EQ(after->get_image()->get_format(), PixelFormat::Alpha);
    EXPECT_EQ(after->get_image()->get_pixel(1, 1), 0x80ff0000u);
    EXPECT_EQ(display_of(engine).records().find("5")->size(), 1u);
    // The front page still shows nothing until flip.
    EXPECT_TRUE(display_of(engine).root()->get_children().empty());
    run("flip", {});
    EXPECT_EQ(display_of(engine).root()->get_children().size(), 1u);
}

TEST_F(LayerTags, LypropOfTheRootAndOfAMissingLayer) {
    // The root's id is "!", and lyprop on it keeps a list like any layer.
    run("lyprop", {{"id", "!"}, {"left", "7"}});
    EXPECT_EQ(display_of(engine).root()->get_left(), 7);
    ASSERT_NE(display_of(engine).records().find("!"), nullptr);
    run("lyprop", {{"id", "nothing"}, {"left", "7"}});
    run("lyprop", {{"id", "~message"}, {"left", "7"}});
    // lyprop on an id with no layer, including "~message", leaves no list.
    EXPECT_EQ(display_of(engine).records().find("nothing"), nullptr);
    EXPECT_EQ(display_of(engine).records().find("~message"), nullptr);
}

// Ids with empty parts name empty-named children: deleting their group forgets every
// record below it, and the walk ends (an empty name once stood for "all children").
TEST_F(LayerTags, IdsWithEmptyPartsAreLayersLikeAnyOther) {
    CLayerRecords& r = display_of(engine).records();
    const CScriptBlock::Params red = {{"width", "4"}, {"height", "4"}, {"color", "ff0000"}};
    auto with_id = [&](const char* id) {
        CScriptBlock::Params p = red;
        p["id"] = id;
        return p;
    };
    run("lyc", with_id("1."));
    run("lyc", with_id("2..3"));
    run("lyc", with_id("30."));
    run("lyprop", {{"id", "2."}, {"left", "5"}});
    CCorvaneLayer& root = *display_of(engine).root();
    ASSERT_TRUE(root.find("1."));
    ASSERT_TRUE(root.find("2..3"));
    EXPECT_EQ(root.find("2.")->get_left(), 5);

    // Deleting "1" removes "1." under it along with its records.
    run("lydel", {{"id", "1"}});
    EXPECT_FALSE(root.find("1"));
    EXPECT_EQ(r.find("1."), nullptr);
    // Deleting "2" removes "2." and "2..3", both of which sit below it.
    run("lydel", {{"id", "2"}});
    EXPECT_FALSE(root.find("2"));
    EXPECT_EQ(r.find("2."), nullptr);
    EXPECT_EQ(r.find("2..3"), nullptr);
    // The id as a script builds it: "30." with an empty s.
    engine.variables().set_string("s", "");
    // With s empty the expression yields "30.", so lydel reaches the same layer the literal id
    // names.
    run("lydel", {{"id", "$'30.'+s"}});
    EXPECT_FALSE(root.find("30."));
    EXPECT_EQ(r.find("30."), nullptr);
}

// An id of more than kMaxPathParts names is reported and refused by every layer tag.
TEST_F(LayerTags, IdsDeeperThanTheLimitAreReported) {
    // Each take returns the lines logged since the previous take, so an empty string means nothing
    // was reported.
    test::CLogCapture log(1, 2);
    std::string id = "1";
    // The id has exactly kMaxPathParts parts: "1" followed by kMaxPathParts - 1 copies of ".1". It
    // is accepted and nothing is logged.
    for (size_t i = 1; i < kMaxPathParts; ++i) id += ".1";
    run("lyc", {{"id", id}, {"width", "2"}, {"height", "2"}, {"color", "ff0000"}});
    EXPECT_TRUE(display_of(engine).root()->find(id));
    EXPECT_EQ(log.take(), "");

    const std::string deeper = id + ".1";
    // Every layer tag is given one set of parameters holding whatever any of them reads, so each
    // reaches its id check.
    for (const char* tag : {"lyc", "lyprop", "lydel", "lyevent", "lydrag", "lyedit", "lytween", "lytweendel"}) {
        SCOPED_TRACE(tag);
        run(tag, {{"id", deeper}, {"width", "2"}, {"height", "2"}, {"color", "ff0000"}, {"type", "click"},
                  {"mode", "init"}, {"param", "left"}, {"left", "1"}});
        // Each refusal logs one line with the line number in parentheses, the tag and its id, and
        // leaves no record list.
        EXPECT_EQ(log.take(), "(1): [" + std::string(tag) + " id=\"" + deeper + "\"] A layer id has at most 64 parts.\n");
        EXPECT_EQ(display_of(engine).records().find(deeper), nullptr);
    }
    EXPECT_FALSE(display_of(engine).root()->find(deeper));
    // Far deeper ids cost no more than the limit.
    std::string huge = "1";
    // This id has 50001 parts.
    for (int i = 0; i < 50000; ++i) huge += ".1";
    run("lyc", {{"id", huge}, {"width", "2"}, {"height", "2"}, {"color", "ff0000"}});
    run("lydel", {{"id", huge}});
    // (the log cuts lines that long)
    const std::string lines = log.take();
    // rfind with position 0 only matches at the start, so this checks the line's prefix.
    EXPECT_EQ(lines.rfind("(1): [lyc id=\"1.1.1.1", 0), 0u) << lines.substr(0, 100);
    EXPECT_NE(lines.find("\n(1): [lydel id=\"1.1.1.1"), std::string::npos);
    // The layer at the limit survives the lydel of the far deeper id.
    EXPECT_TRUE(display_of(engine).root()->find(id));
}

} // namespace
} // namespace corvane
