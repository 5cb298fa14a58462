// The layer tags take pictures from the surface manager and give back every one that no
// layer keeps, whichever way the tag ends.
#include <gtest/gtest.h>

#include "common/gfx_fixtures.h"
#include "display/display.h"
#include "display/corvane_layer.h"
#include "engine/corvane.h"
#include "gfx/surface_manager.h"
#include "stage/picture_subsystems.h"
#include "stage/stage.h"

namespace corvane {
namespace {

class LayerSurfaces : public test::CTempFolderTest {
protected:
    void SetUp() override {
        test::CTempFolderTest::SetUp();
        const auto png = [](int w, int h, int type, int bytes) {
            return test::make_png(test::PngSpec(w, h, type, 8, std::vector<uint8_t>(size_t(w * h * bytes), 200)));
        };
        write_file("a.png", png(8, 8, PNG_COLOR_TYPE_RGB_ALPHA, 4));
        write_file("colour.png", png(8, 8, PNG_COLOR_TYPE_RGB, 3));
        write_file("m4.png", png(4, 4, PNG_COLOR_TYPE_GRAY, 1));
        write_file("m8.png", png(8, 8, PNG_COLOR_TYPE_GRAY, 1));
    }
    void run(const std::string& name, CScriptBlock::Params params) {
        CScriptBlock b(name, std::move(params), 1);
        engine.execute_block(b, false);
    }
    NodePtr node(const std::string& id) { return display_of(engine).root()->find(id); }
    // How many holders the manager counts for a file (0: not taken).
    int taken(const std::string& name) {
        const CSurfaceManager& m = *display_of(engine).surfaces();
        const auto it = m.get_active().find(name);
        return it == m.get_active().end() ? 0 : m.get_ref_count(it->second);
    }

    CCorvane engine;
    CStage& stage = add_picture_subsystems(engine);
};

TEST_F(LayerSurfaces, LycAndLyeditGiveBackWhatNoLayerKeeps) {
    // A mask that is no 8-bit picture fails the tag: image and mask go back.
    run("lyc", {{"id", "1"}, {"file", "a.png"}, {"mask", "colour.png"}});
    EXPECT_FALSE(node("1"));
    EXPECT_EQ(taken("a.png"), 0);
    EXPECT_EQ(taken("colour.png"), 0);
    // A mask of another size is refused by the layer: only the mask goes back.
    run("lyc", {{"id", "1"}, {"file", "a.png"}, {"mask", "m4.png"}});
    ASSERT_TRUE(node("1"));
    EXPECT_FALSE(node("1")->get_mask());
    EXPECT_EQ(taken("a.png"), 1);
    EXPECT_EQ(taken("m4.png"), 0);
    // An accepted mask is kept with the image.
    run("lyc", {{"id", "2"}, {"file", "a.png"}, {"mask", "m8.png"}});
    ASSERT_TRUE(node("2") && node("2")->get_mask());
    EXPECT_EQ(taken("a.png"), 2);
    EXPECT_EQ(taken("m8.png"), 1);
    // lyedit gives the layer its own pixels and no mask: both go back.
    run("lyedit", {{"id", "2"}, {"mode", "negative"}});
    EXPECT_EQ(taken("a.png"), 1);
    EXPECT_EQ(taken("m8.png"), 0);
    run("lydel", {{"id", "1"}});
    EXPECT_EQ(taken("a.png"), 0);
    EXPECT_TRUE(display_of(engine).surfaces()->get_active().empty());
}

} // namespace
} // namespace corvane
