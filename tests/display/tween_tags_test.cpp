// The tween tags on a real engine: records, sync waits and how they end, tweensets, and
// end handlers that run after the advance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/corvane_layer.h"
#include "display/layer_records.h"
#include "tween/tween_registry.h"
#include "display/display.h"
#include "engine/corvane.h"
#include "stage/picture_subsystems.h"
#include "stage/stage.h"

namespace corvane {
namespace {

class TweenTags : public ::testing::Test {
protected:
    void SetUp() override { reg().clear(); }
    void TearDown() override { reg().clear(); }
    CTweenRegistry& reg() { return engine.tweens(); }

    void run(const std::string& name, CScriptBlock::Params params, bool replay = false) {
        CScriptBlock b(name, std::move(params), 1);
        engine.execute_block(b, replay);
    }
    void layer(const std::string& id) {
        run("lyc", {{"id", id}, {"width", "2"}, {"height", "2"}, {"color", "ffffff"}});
    }
    // A frame as the window runs it: the registry advances, then the engine runs the end
    // handlers that were posted.
    void frame(uint32_t now) {
        reg().advance(now);
        engine.run_tween_handlers();
    }
    NodePtr node(const std::string& id) { return display_of(engine).root()->find(id); }
    // The record list of id joined by "|": lyprop records as "lyprop key=value ..." without
    // the id, others by name.
    std::string records(const std::string& id) {
        std::string out;
        if (const auto* list = display_of(engine).records().find(id)) {
            for (const auto& b : *list) {
                if (!out.empty()) out += "|";
                out += b.name;
                if (b.name != "lyprop") continue;
                for (const auto& [k, v] : b.params)
                    if (k != "id") out += " " + k + "=" + v;
            }
        }
        return out;
    }

    CCorvane engine;

    CStage& stage = add_picture_subsystems(engine);
};

TEST_F(TweenTags, RecordsKeepTheEndStateOrTheTagThatMustPlayAgain) {
    struct Case {
        CScriptBlock::Params params;
        const char* want;
        size_t tweens; // made by the tag
    };
    const Case cases[] = {
        {{{"param", "left"}, {"from", "7"}, {"to", "50"}}, "lyc|lyprop left=50", 1},
        // An odd number of legs ends where it began.
        {{{"param", "left"}, {"from", "7"}, {"to", "50"}, {"yoyo", "1"}}, "lyc|lyprop left=7", 1},
        {{{"param", "left"}, {"from", "7"}, {"to", "50"}, {"yoyo", "2"}}, "lyc|lyprop left=50", 1},
        // yoyo is read only without loop and repeat.
        {{{"param", "left"}, {"from", "7"}, {"to", "50"}, {"loop", "1"}, {"yoyo", "1"}}, "lyc|lyprop left=50", 1},
        {{{"param", "left"}, {"from", "7"}, {"to", "50"}, {"repeat", "0"}, {"yoyo", "1"}}, "lyc|lyprop left=50", 1},
        // The record holds the tag's text: percent, not 16.16.
        {{{"param", "xscale"}, {"from", "50"}, {"to", "150"}}, "lyc|lyprop xscale=150", 1},
        {{{"param", "rotate"}, {"to", "20"}, {"delete", "0"}}, "lyc|lyprop rotate=20", 1},
        // Endless, or deleting the layer: the tag itself is kept to play again on load.
        {{{"param", "left"}, {"to", "50"}, {"loop", "-1"}}, "lyc|lytween", 1},
        {{{"param", "left"}, {"to", "50"}, {"yoyo", "-1"}}, "lyc|lytween", 1},
        {{{"param", "left"}, {"to", "50"}, {"repeat", "-3"}}, "lyc|lytween", 1},
        {{{"param", "alpha"}, {"to", "50"}, {"delete", "1"}}, "lyc|lytween", 1},
        // Not a property a tween can change: no tween, no record.
        {{{"param", "width"}, {"to", "50"}}, "lyc", 0},
        {{{"to", "50"}}, "lyc", 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = std::to_string(n++);
        layer(id);
        auto params = c.params;
        params["id"] = id;
        const size_t before = reg().size();
        run("lytween", params);
        EXPECT_EQ(records(id), c.want) << id;
        EXPECT_EQ(reg().size() - before, c.tweens) << id;
        // A replay plays the tween again but never records.
        run("lytween", params, true);
        EXPECT_EQ(records(id), c.want) << id;
    }

    // Every end state lands in the layer's one lyprop record.
    layer("m");
    run("lyprop", {{"id", "m"}, {"top", "3"}});
    run("lytween", {{"id", "m"}, {"param", "left"}, {"to", "50"}});
    run("lytween", {{"id", "m"}, {"param", "top"}, {"to", "9"}});
    run("lytween", {{"id", "m"}, {"param", "alpha"}, {"to", "9"}, {"loop", "-1"}});
    EXPECT_EQ(records("m"), "lyc|lyprop left=50 top=9|lytween");
    // lytweendel replaces the lytween records by the values it stops on, and a replayed
    // one changes nothing.
    run("lytween", {{"id", "m"}, {"param", "alpha"}, {"to", "9"}, {"yoyo", "-1"}});
    run("lytweendel", {{"id", "m"}}, true);
    EXPECT_EQ(records("m"), "lyc|lyprop left=50 top=9|lytween|lytween");
    // The layer stops on the endless tweens' last values: the record keeps them, so a
    // load shows the same picture.
    run("lytweendel", {{"id", "m"}});
    EXPECT_EQ(records("m"), "lyc|lyprop alpha=9 left=50 top=9");
    // The root's records live under "!".
    run("lytween", {{"id", "!"}, {"param", "left"}, {"to", "4"}});
    EXPECT_EQ(records("!"), "lyprop left=4");
}

TEST_F(TweenTags, SyncWaitsUntilTheTweenEndsOrIsStopped) {
    // Ends by itself.
    layer("1");
    run("lytween", {{"id", "1"}, {"param", "left"}, {"to", "100"}, {"time", "100"}, {"sync", "1"}});
    EXPECT_EQ(engine.status(), CCorvane::STATUS_WAIT);
    frame(1000);
    frame(1099);
    EXPECT_EQ(engine.status(), CCorvane::STATUS_WAIT);
    frame(1100);
    EXPECT_EQ(engine.status(), CCorvane::STATUS_RUN);
    EXPECT_EQ(node("1")->get_left(), 100);

    // Finished by lytweendel: the final value at once, the script goes on with the
    // handlers of the next frame.
    run("lytween", {{"id", "1"}, {"param", "top"}, {"to", "30"}, {"time", "100000"}, {"sync", "1"}});
    frame(1200);
    run("lytweendel", {{"id", "1"}});
    EXPECT_EQ(node("1")->get_top(), 30);
    EXPECT_EQ(engine.status(), CCorvane::STATUS_WAIT);
    frame(1210);
    EXPECT_EQ(engine.status(), CCorvane::STATUS_RUN);

    // Stopped because its layer went, even an endless one. A layer shown by a flip is
    // held by the front page until the next flip, and only then is it gone.
    run("lytween", {{"id", "1"}, {"param", "left"}, {"to", "5"}, {"time", "100"}, {"loop", "-1"}, {"sync", "1"}});
    frame(1300);
    run("lydel", {{"id", "1"}});
    frame(1310);
    EXPECT_EQ(engine.status(), CCorvane::STATUS_RUN);

    layer("2");
    run("flip", {});
    run("lytween", {{"id", "2"}, {"param", "left"}, {"to", "5"}, {"time", "100"}, {"loop", "-1"}, {"sync", "1"}});
    run("lydel", {{"id", "2"}});
    frame(1400);
    EXPECT_EQ(engine.status(), CCorvane::STATUS_WAIT);
    run("flip", {});
    frame(1410);
    EXPECT_EQ(engine.status(), CCorvane::STATUS_RUN);

    // Sync takes priority over delete: the layer stays.
    layer("3");
    run("lytween", {{"id", "3"}, {"param", "left"}, {"to", "5"}, {"time", "10"}, {"sync", "1"}, {"delete", "1"}});
    frame(1500);
    frame(1510);
    EXPECT_EQ(engine.status(), CCorvane::STATUS_RUN);
    EXPECT_TRUE(node("3"));

    // A replayed sync tween never waits.
    run("lytween", {{"id", "3"}, {"param", "left"}, {"to", "5"}, {"time", "10"}, {"sync", "1"}}, true);
    EXPECT_EQ(engine.status(), CCorvane::STATUS_RUN);
}

TEST_F(TweenTags, TweensetCollectsThenPlaysAndASyncTweenWaitsFromItsEnd) {
    layer("1");
    layer("2");
    run("/tweenset", {}); // nothing to end
    run("tweenset", {});
    run("lytween", {{"id", "1"}, {"param", "left"}, {"to", "100"}, {"time", "100"}, {"sync", "1"}});
    EXPECT_EQ(engine.status(), CCorvane::STATUS_RUN); // waiting here would never reach /tweenset
    run("tweenset", {});                                // ignored: the set goes on collecting
    run("lytween", {{"id", "2"}, {"param", "top"}, {"from", "1"}, {"to", "50"}, {"time", "100"}});
    EXPECT_EQ(reg().size(), 0u);
    run("/tweenset", {});
    EXPECT_EQ(reg().size(), 1u);
    EXPECT_EQ(engine.status(), CCorvane::STATUS_WAIT);
    auto* one = dynamic_cast<CCorvaneLayer*>(node("1").get());
    auto* two = dynamic_cast<CCorvaneLayer*>(node("2").get());
    ASSERT_TRUE(one && two);
    EXPECT_TRUE(one->is_animating());
    EXPECT_TRUE(two->is_animating());

    frame(1000);
    frame(1100);
    EXPECT_EQ(engine.status(), CCorvane::STATUS_RUN);
    EXPECT_EQ(node("2")->get_top(), 1); // the second starts in the frame the first ended
    frame(1150);
    EXPECT_EQ(node("2")->get_top(), 25);
    // lytweendel on either layer finishes the whole set.
    run("lytweendel", {{"id", "1"}});
    EXPECT_EQ(node("2")->get_top(), 50);
    frame(1160); // the finished set leaves the registry with the next advance
    EXPECT_FALSE(two->is_animating());
}

TEST_F(TweenTags, BootDropsAnOpenSetAndTheWait) {
    layer("1");
    run("tweenset", {});
    run("lytween", {{"id", "1"}, {"param", "left"}, {"to", "100"}, {"time", "100"}, {"sync", "1"}});
    EXPECT_EQ(reg().size(), 0u);
    (void)engine.boot(); // no boot script here; the state is reset all the same
    layer("1");
    run("lytween", {{"id", "1"}, {"param", "left"}, {"to", "100"}, {"time", "100"}});
    EXPECT_EQ(reg().size(), 1u); // started, not collected
    run("/tweenset", {});
    EXPECT_EQ(reg().size(), 1u);
    EXPECT_EQ(engine.status(), CCorvane::STATUS_RUN);

    // A sync wait of the old tree ends with it; no late handler acts on the new one.
    run("lytween", {{"id", "1"}, {"param", "left"}, {"to", "100"}, {"time", "100"}, {"sync", "1"}});
    EXPECT_EQ(engine.status(), CCorvane::STATUS_WAIT);
    (void)engine.boot(); // fails without a boot script, after the reset
    EXPECT_EQ(engine.status(), CCorvane::STATUS_RUN);
    frame(1000);
    EXPECT_FALSE(reg().has_handlers());
}

TEST_F(TweenTags, EndHandlersRunAfterTheAdvance) {
    // delete=1: the layer and its records go when the engine takes the handler, not
    // inside the advance.
    layer("5");
    run("lytween", {{"id", "5"}, {"param", "left"}, {"to", "9"}, {"time", "100"}, {"delete", "1"}});
    reg().advance(1000);
    reg().advance(1100);
    EXPECT_TRUE(node("5"));
    engine.run_tween_handlers();
    EXPECT_FALSE(node("5"));
    EXPECT_EQ(display_of(engine).records().find("5"), nullptr);

    // The handler deletes only the layer it animated, not a newer one with its id.
    layer("6");
    run("lytween", {{"id", "6"}, {"param", "left"}, {"to", "9"}, {"time", "100"}, {"delete", "1"}});
    run("lytweendel", {{"id", "6"}});
    layer("6");
    engine.run_tween_handlers();
    EXPECT_TRUE(node("6"));

    // A handler target runs as an engine event carrying the tag's parameters.
    layer("7");
    run("lytween", {{"id", "7"}, {"param", "left"}, {"to", "9"}, {"time", "100"}, {"handler", "debugprint"},
                    {"data", "ended"}});
    reg().advance(2000);
    reg().advance(2100);
    EXPECT_TRUE(engine.caret().inserted.empty());
    engine.run_tween_handlers();
    ASSERT_EQ(engine.caret().inserted.size(), 1u);
    EXPECT_EQ(engine.caret().inserted.front().name, "debugprint");
    EXPECT_EQ(engine.caret().inserted.front().get("data"), "ended");
}

} // namespace
} // namespace corvane
