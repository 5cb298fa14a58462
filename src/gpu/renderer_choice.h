#pragma once
// Which renderer draws a window: the GPU renderer where OpenGL 3.3 starts on a hardware
// driver, else the software renderer.
#include <memory>
#include <string>

#include "gfx/renderer.h"

namespace corvane {

class IGlProvider;
class IPresenter;

enum class RendererRequest {
    Automatic,  // the GPU unless forced to software, failing, or a software rasterizer
    Gpu,        // the GPU whatever its driver (software otherwise only when it fails)
    Software,
};

struct CRendererChoice {
    std::shared_ptr<IGraphicsRenderer> renderer;  // null: not even software could start
    bool software = true;                          // the software renderer runs
    std::string report;                            // which one and why, for the log
};

// `gl`: where an OpenGL context comes from (null: none). `force_software`: the `fsr`
// option or FORCE_SOFTWARE_RENDER, which only an explicit request for the GPU overrides.
CRendererChoice choose_renderer(IPresenter* presenter, IGlProvider* gl, int client_width, int client_height,
                                RendererRequest request, bool force_software);

} // namespace corvane
