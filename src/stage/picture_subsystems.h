#pragma once
// Gives an engine its picture: the renderer for the window, the display (layer tree,
// pictures, layer tags) and the stage (frames, transitions, screenshots).
#include "gpu/renderer_choice.h"
#include "stage/stage.h"

namespace corvane {

class CCorvane;
class IGlProvider;
class IPresenter;

// Where the renderer's OpenGL context comes from and which renderer is asked for.
struct CRendererOptions {
    IGlProvider* gl = nullptr;  // null: the software renderer
    RendererRequest request = RendererRequest::Automatic;
};

// The renderer draws a client area of the given size (0: the logical size of the
// engine's settings, else 800 x 600); `presenter` may be null: frames are then composed
// but shown nowhere (tests, benchmarks). Returns the stage; check failed().
CStage& add_picture_subsystems(CCorvane& engine, IPresenter* presenter = nullptr, int client_width = 0,
                               int client_height = 0, const CRendererOptions& renderer = {});

} // namespace corvane
