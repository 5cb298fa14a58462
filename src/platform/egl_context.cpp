// The offscreen OpenGL context: EGL on Mesa's surfaceless platform when it is offered,
// else the default display; drawing goes into framebuffer objects, so the context needs
// no surface (or a 1 x 1 pbuffer where surfaceless contexts are not supported).
#include <epoxy/egl.h>

#include "platform/gl_context.h"

namespace corvane {

namespace {

#ifndef EGL_PLATFORM_SURFACELESS_MESA
// Defined here when the EGL headers lack it.
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

// Both the list and the name are padded with spaces so that only whole names match, never the
// prefix of a longer extension name. A null list matches nothing.
bool has_extension(const char* list, const char* name) {
    if (!list) return false;
    const std::string all = std::string(" ") + list + " ";
    return all.find(std::string(" ") + name + " ") != std::string::npos;
}

class CEglContext : public IGlContext {
public:
    // Undoes only what open got as far as making, so it also cleans up after a failed open. The
    // context is released first when it is current on this thread.
    ~CEglContext() override {
        if (m_display == EGL_NO_DISPLAY) return;
        if (eglGetCurrentContext() == m_context) eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_context != EGL_NO_CONTEXT) eglDestroyContext(m_display, m_context);
        if (m_surface != EGL_NO_SURFACE) eglDestroySurface(m_display, m_surface);
        // The display stays initialised: other contexts of the process may use it, and EGL
        // counts no references.
    }

    bool open(std::string& error) {
        // Client extensions are queried with no display. The surfaceless platform is used only
        // when both it and the platform-display entry point are advertised; otherwise the default
        // display is used.
        const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (has_extension(client, "EGL_MESA_platform_surfaceless") && has_extension(client, "EGL_EXT_platform_base"))
            m_display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (m_display == EGL_NO_DISPLAY) m_display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        EGLint major = 0, minor = 0;
        if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, &major, &minor)) {
            // Resetting the display keeps the destructor away from a display that was never
            // initialised.
            m_display = EGL_NO_DISPLAY;
            error = "EGL has no display";
            return false;
        }
        if (!eglBindAPI(EGL_OPENGL_API)) {
            error = "EGL offers no desktop OpenGL";
            return false;
        }
        const bool surfaceless = has_extension(eglQueryString(m_display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
        // Without surfaceless contexts the config must support pbuffers for the 1 x 1 surface made
        // below; 0 asks for no surface type at all.
        const EGLint config_attribs[] = {EGL_SURFACE_TYPE, surfaceless ? 0 : EGL_PBUFFER_BIT,
                                         EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                         EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                         EGL_NONE};
        EGLConfig config;
        EGLint count = 0;
        if (!eglChooseConfig(m_display, config_attribs, &config, 1, &count) || count < 1) {
            error = "EGL has no OpenGL configuration";
            return false;
        }
        const EGLint context_attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                          EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                          EGL_NONE};
        m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, context_attribs);
        if (m_context == EGL_NO_CONTEXT) {
            error = "EGL cannot make an OpenGL 3.3 core context";
            return false;
        }
        if (!surfaceless) {
            const EGLint pbuffer_attribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
            m_surface = eglCreatePbufferSurface(m_display, config, pbuffer_attribs);
            if (m_surface == EGL_NO_SURFACE) {
                error = "EGL cannot make a pbuffer";
                return false;
            }
        }
        // make_current is true on failure. When surfaceless, m_surface is still EGL_NO_SURFACE,
        // which that extension permits.
        if (make_current()) {
            error = "EGL cannot make the context current";
            return false;
        }
        return true;
    }

    bool make_current() override {
        // Skips the EGL call when this context is already current on the calling thread.
        if (eglGetCurrentContext() == m_context) return false;
        return !eglMakeCurrent(m_display, m_surface, m_surface, m_context);
    }
    void swap_buffers() override {}
    bool has_window() const override { return false; }
    void drawable_size(int& width, int& height) const override { width = height = 0; }

private:
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    EGLSurface m_surface = EGL_NO_SURFACE;
};

} // namespace

std::unique_ptr<IGlContext> make_offscreen_gl_context(std::string& error) {
    auto context = std::make_unique<CEglContext>();
    if (!context->open(error)) return nullptr;
    return context;
}

} // namespace corvane
