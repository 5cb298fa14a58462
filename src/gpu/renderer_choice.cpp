/*
 * Picks the renderer for a window and a one-line reason for the log. choose_renderer checks, in
 * order: the request, the force flag, whether a GL provider exists, and whether it may have a GPU.
 * Only when all of these allow it does try_gpu create a context and a CGlRenderer. Any GPU failure
 * falls through to the software renderer, with `why` carrying the reason into the report.
 */
#include "gpu/renderer_choice.h"

#include "gfx/software_renderer.h"
#include "gpu/gl_renderer.h"
#include "platform/gl_context.h"

namespace corvane {

namespace {

// A true result from initialize means failure. Software rasterizers are refused unless the caller
// accepts them, which only an explicit Gpu request does.
std::shared_ptr<IGraphicsRenderer> try_gpu(IPresenter* presenter, IGlProvider& gl, int width, int height,
                                           bool accept_software_rasterizer, std::string& why) {
    std::string error;
    std::unique_ptr<IGlContext> context = gl.create_gl_context(error);
    if (!context) {
        why = "no OpenGL context: " + error;
        return nullptr;
    }
    // The context moves into the renderer, so returning null drops both.
    auto renderer = std::make_shared<CGlRenderer>(std::move(context));
    if (renderer->initialize(presenter, width, height)) {
        why = "OpenGL failed: " + renderer->error();
        return nullptr;
    }
    if (!accept_software_rasterizer && is_software_rasterizer(renderer->gl_renderer_name())) {
        why = "OpenGL runs on a software rasterizer (" + renderer->gl_renderer_name() + ")";
        return nullptr;
    }
    why = renderer->gl_renderer_name() + ", OpenGL " + renderer->gl_version();
    return renderer;
}

} // namespace

CRendererChoice choose_renderer(IPresenter* presenter, IGlProvider* gl, int client_width, int client_height,
                                RendererRequest request, bool force_software) {
    CRendererChoice choice;
    std::string why;
    // The Software request wins outright. force_software applies only to Automatic, and an
    // explicit Gpu request skips the device check.
    if (request == RendererRequest::Software) {
        why = "asked for";
    } else if (request == RendererRequest::Automatic && force_software) {
        why = "forced by fsr or FORCE_SOFTWARE_RENDER";
    } else if (!gl) {
        why = "no OpenGL offered";
    } else if (request == RendererRequest::Automatic && !gl->may_have_gpu()) {
        why = "no GPU device";
    } else {
        std::shared_ptr<IGraphicsRenderer> gpu =
            try_gpu(presenter, *gl, client_width, client_height, request == RendererRequest::Gpu, why);
        if (gpu) {
            choice.renderer = std::move(gpu);
            choice.software = false;
            choice.report = "gpu (" + why + ")";
            return choice;
        }
        // The context is gone with the renderer; the window becomes a plain one again.
        gl->release_gl();
    }
    auto software = std::make_shared<CSoftwareRenderer>();
    // If even the software renderer fails, the choice comes back with a null renderer, software
    // still true, and an empty report.
    if (software->initialize(presenter, client_width, client_height)) return choice;
    choice.renderer = std::move(software);
    choice.software = true;
    choice.report = "software (" + why + ")";
    return choice;
}

} // namespace corvane
