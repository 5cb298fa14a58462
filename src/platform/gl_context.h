#pragma once
// OpenGL contexts for the GPU renderer: a window's own (its frames are shown by swapping
// buffers) or an offscreen one through EGL (headless runs and tests read frames back).
// Every GL call happens on the main thread.
#include <memory>
#include <string>

namespace corvane {

class IGlContext {
public:
    virtual ~IGlContext() = default;
    // Makes the context current on the calling thread (cheap when it already is). True on
    // failure.
    [[nodiscard]] virtual bool make_current() = 0;
    // Shows the window's framebuffer; nothing for an offscreen context.
    virtual void swap_buffers() = 0;
    // False offscreen: nothing is shown unless the frame is read back.
    virtual bool has_window() const = 0;
    // The window's framebuffer in pixels (0 x 0 offscreen).
    virtual void drawable_size(int& width, int& height) const = 0;
};

// Where a renderer gets its context: the window backend.
class IGlProvider {
public:
    virtual ~IGlProvider() = default;
    // An OpenGL 3.3 core context for the window (or offscreen when there is none); null
    // with the reason in `error` when none can be made.
    virtual std::unique_ptr<IGlContext> create_gl_context(std::string& error) {
        error = "no OpenGL here";
        return nullptr;
    }
    // The context was given up (the software renderer runs): the window goes back to
    // what the software renderer presents into.
    virtual void release_gl() {}
    // False when no hardware driver can be behind a context: the automatic choice then
    // does not even try (a software rasterizer only costs start-up time).
    virtual bool may_have_gpu() const { return true; }
};

// Whether the machine shows a GPU device node (a DRM card or render node, or a
// proprietary driver's). Without one every OpenGL is a software rasterizer.
bool has_gpu_device();

// An OpenGL 3.3 core context with no window, through EGL (Mesa's surfaceless platform, or
// a 1 x 1 pbuffer). Null with the reason in `error` on failure.
std::unique_ptr<IGlContext> make_offscreen_gl_context(std::string& error);

} // namespace corvane
