#pragma once
// The GPU renderer: OpenGL 3.3 core. Surfaces are memory copies with textures; the screen
// is a persistent framebuffer the size of the client area, shown by drawing it into the
// window (or read back for a presenter in memory). A draw samples and blends in one
// shader that follows the software compositor's integer arithmetic, reading the target's
// old pixels from a copy, so both renderers make the same pictures.
#include <epoxy/gl.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "gfx/renderer.h"
#include "gpu/gl_surface.h"
#include "platform/gl_context.h"

namespace corvane {

class CGlRenderer : public IGraphicsRenderer {
public:
    explicit CGlRenderer(std::unique_ptr<IGlContext> context);
    ~CGlRenderer() override;
    CGlRenderer(const CGlRenderer&) = delete;
    CGlRenderer& operator=(const CGlRenderer&) = delete;

    // Compiles the shaders and makes the screen. True on failure, with error() saying why.
    [[nodiscard]] bool initialize(IPresenter* presenter, int width, int height) override;
    void begin_scene() override;
    void end_scene() override;
    void clear() override;
    int get_width() const override;
    int get_height() const override;
    std::shared_ptr<ISurface> get_target() override;
    void set_target(std::shared_ptr<ISurface> surface) override { m_target = std::move(surface); }
    [[nodiscard]] bool capture(ISurface& out) override;
    int get_composition_mode() const override { return m_mode; }
    void set_composition_mode(int mode) override { m_mode = mode; }
    void draw_surface(const CSurfaceDraw& draw, CDrawCache& cache) override;
    std::shared_ptr<ISurface> create_surface() override;

    [[nodiscard]] bool resize(int width, int height) override;

    const std::string& error() const { return m_error; }
    // GL_RENDERER and GL_VERSION of the context.
    const std::string& gl_renderer_name() const { return m_renderer_name; }
    const std::string& gl_version() const { return m_version; }
    // The counters of the last finished frame.
    struct CFrameStats {
        uint64_t upload_bytes = 0;
        uint64_t readback_bytes = 0;
        uint64_t draw_calls = 0;
    };
    const CFrameStats& last_frame() const { return m_last_frame; }
    // Waits until the GPU has finished everything asked of it (benchmarks).
    void finish();

private:
    GLuint texture_of(ISurface& surface);
    void present();
    void release();

    std::unique_ptr<IGlContext> m_context;
    std::shared_ptr<CGlShared> m_shared = std::make_shared<CGlShared>();
    IPresenter* m_presenter = nullptr;
    std::shared_ptr<CGlSurface> m_screen;
    std::shared_ptr<ISurface> m_target;
    int m_mode = kCompositionNormal;
    std::string m_error;
    std::string m_renderer_name;
    std::string m_version;
    GLuint m_compose = 0;
    GLuint m_present = 0;
    GLuint m_vertex_array = 0;
    GLuint m_dest = 0;          // the target's old pixels under the drawn box
    int m_dest_width = 0;
    int m_dest_height = 0;
    GLuint m_blank = 0;         // a 1 x 1 texture for samplers a draw does not use
    // Textures of surfaces that are not ours (glyph atlases, bars): the serial they show.
    struct CForeign {
        GLuint texture = 0;
        uint32_t serial = 0;
        int width = 0;
        int height = 0;
        PixelFormat format = PixelFormat::Alpha;
        uint64_t used = 0;
    };
    std::unordered_map<const ISurface*, CForeign> m_foreign;
    uint64_t m_frame = 0;
    CFrameStats m_last_frame;
    CGlShared m_frame_start;
    // Uniform locations of the compose program.
    struct CComposeUniforms {
        GLint rect, size, image, mask, dest, box, region, origin, resample, interpolate, has_mask, image_opaque,
            start, step, start_f, step_f, mode, alpha, colorkey, kind_opaque, target_opaque, copy;
    } m_u{};
    struct CPresentUniforms {
        GLint rect, size, screen, out_size;
    } m_p{};
};

// Whether a GL_RENDERER string names a software rasterizer (llvmpipe, softpipe, ...),
// which is slower than the software renderer.
bool is_software_rasterizer(const std::string& gl_renderer);

} // namespace corvane
