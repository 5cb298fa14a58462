#pragma once
// An engine with its picture subsystems, for tests and benchmarks that drive the stage
// directly: the logical screen and the window's client area are set here, not in the
// process-wide settings. Benchmarks include it by a relative path.
#include "base/dynamic_variables.h"
#include "display/display.h"
#include "engine/corvane.h"
#include "stage/picture_subsystems.h"
#include "stage/stage.h"
#include "tween/tween_registry.h"

namespace corvane::test {

// Default settings with this logical screen (and side cut).
inline CDynamicVariables logical_settings(int width, int height, bool side_cut = false) {
    CDynamicVariables s;
    s.ini.width = width;
    s.ini.height = height;
    s.ini.side_cut = side_cut;
    return s;
}

struct CTestStage {
    // A window client area of client_width x client_height (0: the logical size).
    CTestStage(const CDynamicVariables& settings, IPresenter* presenter, int client_width = 0,
               int client_height = 0)
        : engine(settings), stage(add_picture_subsystems(engine, presenter, client_width, client_height)),
          display(stage.display()), tweens(engine.tweens()) {}

    CCorvane engine;
    CStage& stage;
    CDisplay& display;
    CTweenRegistry& tweens;
};

} // namespace corvane::test
