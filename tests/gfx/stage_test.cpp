// A still picture costs nothing: a frame that cannot differ from the one on screen is
// neither composed nor presented again.
#include <gtest/gtest.h>

#include "app/settings.h"
#include "display/corvane_layer.h"
#include "gfx/stage.h"
#include "platform/presenter.h"

using namespace corvane;

namespace {

struct CountingPresenter : IPresenter {
    int frames = 0;
    void present(const uint8_t*, int, int, int) override { ++frames; }
};

} // namespace

TEST(Stage, UnchangedFramesAreNotPresentedAgain) {
    store_default_settings();
    CountingPresenter presenter;
    CStage stage(&presenter, 320, 200);
    for (int i = 0; i < 5; ++i) stage.draw();
    EXPECT_EQ(presenter.frames, 2); // the two clearing frames, then nothing changed
    stage.root()->apply_properties({{"alpha", "128"}});
    stage.draw();
    stage.draw();
    EXPECT_EQ(presenter.frames, 3);
    stage.invalidate(); // the window lost its picture
    stage.draw();
    EXPECT_EQ(presenter.frames, 4);
    stage.draw(true); // minimised: nothing
    EXPECT_EQ(presenter.frames, 4);
}
