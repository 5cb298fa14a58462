/*
 * Draws on the GPU with one compose program and presents with a second program. The compose
 * program samples the image and mask, blends with a copy of the target's old pixels under the box,
 * and writes that box; the present program copies the screen texture into the window. initialize
 * builds both programs, the blank and destination textures and the screen, and begin_scene and
 * end_scene bracket each frame, snapshotting the shared counters and presenting. Surfaces made
 * here share m_shared, whose alive flag release clears. Surfaces from elsewhere get textures kept
 * in m_foreign, refreshed when their serial or shape changes and deleted after kForeignFrames
 * frames unused.
 */
#include "gpu/gl_renderer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "gfx/draw_plan.h"
#include "gfx/software_renderer.h"
#include "gpu/gl_shaders.h"
#include "platform/presenter.h"

namespace corvane {

namespace {

// Textures not drawn for this many frames are given up.
constexpr uint64_t kForeignFrames = 600;

// glGetString returns null on error or without a current context; that becomes an empty string.
std::string gl_string(GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
}

// The low 32 bits of a 16.16 value: the shader's wrapping arithmetic is exact on them
// wherever the position is near the picture.
GLint low32(int64_t v) { return GLint(int32_t(uint32_t(uint64_t(v)))); }

} // namespace

// A case-insensitive substring test: a name containing "LLVMPIPE" matches after lowering.
bool is_software_rasterizer(const std::string& gl_renderer) {
    std::string lower = gl_renderer;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("llvmpipe") != std::string::npos || lower.find("softpipe") != std::string::npos ||
           lower.find("software rasterizer") != std::string::npos || lower.find("swrast") != std::string::npos;
}

CGlRenderer::CGlRenderer(std::unique_ptr<IGlContext> context) : m_context(std::move(context)) {}

CGlRenderer::~CGlRenderer() { release(); }

// When the context cannot be made current no GL names are deleted, since that needs the context,
// but the surfaces are still told it is gone.
void CGlRenderer::release() {
    if (!m_context || m_context->make_current()) {
        m_shared->alive = false;
        return;
    }
    m_screen.reset();
    m_target.reset();
    for (auto& [surface, f] : m_foreign) glDeleteTextures(1, &f.texture);
    m_foreign.clear();
    if (m_dest) glDeleteTextures(1, &m_dest);
    if (m_blank) glDeleteTextures(1, &m_blank);
    if (m_vertex_array) glDeleteVertexArrays(1, &m_vertex_array);
    if (m_compose) glDeleteProgram(m_compose);
    if (m_present) glDeleteProgram(m_present);
    // Zeroed names and the cleared map make a later call delete nothing.
    m_dest = m_blank = m_vertex_array = m_compose = m_present = 0;
    // Surfaces still held elsewhere must not touch names of a context that is gone.
    m_shared->alive = false;
}

// True means failure with m_error set; each step needs the one before it, so the first failure
// returns at once.
bool CGlRenderer::initialize(IPresenter* presenter, int width, int height) {
    m_presenter = presenter;
    if (!m_context) {
        m_error = "no OpenGL context";
        return true;
    }
    if (m_context->make_current()) {
        m_error = "the OpenGL context cannot be made current";
        return true;
    }
    m_renderer_name = gl_string(GL_RENDERER);
    m_version = gl_string(GL_VERSION);
    // epoxy reports the version as major times ten plus minor, so 33 means 3.3.
    if (epoxy_gl_version() < 33) {
        m_error = "OpenGL 3.3 is not available (" + m_version + ")";
        return true;
    }
    m_compose = build_gl_program(GlslDialect::Core330, kQuadVertexShader, kComposeFragmentShader, m_error);
    if (!m_compose) return true;
    m_present = build_gl_program(GlslDialect::Core330, kQuadVertexShader, kPresentFragmentShader, m_error);
    if (!m_present) return true;
    // A uniform the shader does not use comes back as -1, and GL ignores glUniform calls on
    // location -1.
    auto at = [this](const char* name) { return glGetUniformLocation(m_compose, name); };
    m_u = {at("u_rect"), at("u_size"), at("u_image"), at("u_mask"), at("u_dest"), at("u_box"), at("u_region"),
           at("u_origin"), at("u_resample"), at("u_interpolate"), at("u_has_mask"), at("u_image_opaque"),
           at("u_start"), at("u_step"), at("u_start_f"), at("u_step_f"), at("u_mode"), at("u_alpha"),
           at("u_colorkey"), at("u_kind_opaque"), at("u_target_opaque"), at("u_copy")};
    m_p = {glGetUniformLocation(m_present, "u_rect"), glGetUniformLocation(m_present, "u_size"),
           glGetUniformLocation(m_present, "u_screen"), glGetUniformLocation(m_present, "u_out_size")};
    // Core contexts draw nothing without a vertex array, even one without attributes.
    glGenVertexArrays(1, &m_vertex_array);
    // m_blank is transparent black and is bound to the mask or destination sampler when a draw has
    // none.
    glGenTextures(1, &m_blank);
    glBindTexture(GL_TEXTURE_2D, m_blank);
    const uint8_t zero[4] = {0, 0, 0, 0};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenTextures(1, &m_dest);
    glBindTexture(GL_TEXTURE_2D, m_dest);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Blending is done in the shader from the m_dest copy, so fixed-function blending, depth
    // testing and culling stay off.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    if (resize(width, height)) return true;
    // glGetError catches any error raised by the setup calls above, including those in resize.
    if (glGetError() != GL_NO_ERROR) {
        m_error = "OpenGL reported an error while starting";
        return true;
    }
    return false;
}

bool CGlRenderer::resize(int width, int height) {
    if (!m_context || m_context->make_current()) return true;
    // The new screen replaces the old one only once it has a framebuffer, so a failed resize keeps
    // the old screen.
    auto screen = std::make_shared<CGlSurface>(m_shared);
    if (screen->create(width, height, PixelFormat::Alpha, 1) || !screen->framebuffer()) {
        m_error = "no screen of " + std::to_string(width) + "x" + std::to_string(height);
        return true;
    }
    m_screen = std::move(screen);
    return false;
}

void CGlRenderer::begin_scene() {
    if (m_context) (void)m_context->make_current();
    // Copying the counters now lets end_scene report this frame's differences.
    m_frame_start = *m_shared;
    ++m_frame;
    // Textures of surfaces nobody draws any more (their surfaces may be long gone).
    if (m_frame % 64 == 0) {
        for (auto it = m_foreign.begin(); it != m_foreign.end();) {
            if (m_frame - it->second.used > kForeignFrames) {
                glDeleteTextures(1, &it->second.texture);
                it = m_foreign.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void CGlRenderer::end_scene() {
    present();
    // The counters are read after present, so presenting's draw call and readback count toward
    // this frame.
    m_last_frame.upload_bytes = m_shared->upload_bytes - m_frame_start.upload_bytes;
    m_last_frame.readback_bytes = m_shared->readback_bytes - m_frame_start.readback_bytes;
    m_last_frame.draw_calls = m_shared->draw_calls - m_frame_start.draw_calls;
}

void CGlRenderer::present() {
    if (!m_screen || !m_context || m_context->make_current()) return;
    // A zero-sized drawable, as with a minimized window, presents nothing and swaps nothing.
    if (m_context->has_window()) {
        int w = 0, h = 0;
        m_context->drawable_size(w, h);
        if (w <= 0 || h <= 0) return;
        const GLuint screen = m_screen->texture();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, w, h);
        glUseProgram(m_present);
        glBindVertexArray(m_vertex_array);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, screen);
        // The screen has the client area's size; only a framebuffer of another size
        // (a high-density display) is filtered.
        const bool same = w == m_screen->get_width() && h == m_screen->get_height();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, same ? GL_NEAREST : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, same ? GL_NEAREST : GL_LINEAR);
        glUniform1i(m_p.screen, 0);
        glUniform4i(m_p.rect, 0, 0, w, h);
        glUniform2f(m_p.size, float(w), float(h));
        glUniform2f(m_p.out_size, float(w), float(h));
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        ++m_shared->draw_calls;
        // Nearest filtering is restored so the screen's texture keeps sampling as nearest when it
        // is drawn elsewhere.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        m_context->swap_buffers();
        return;
    }
    // Offscreen: the picture goes to the presenter only when it looks at it.
    if (!m_presenter || !m_presenter->wants_pixels()) return;
    CSurfaceLock lock(*m_screen);
    const uint8_t* row = m_screen->get_row(0);
    // The presenter gets row 0 and the pitch; a null row skips presenting.
    if (row) m_presenter->present(row, m_screen->get_width(), m_screen->get_height(), m_screen->get_pitch());
}

void CGlRenderer::clear() {
    // Clearing always resets the target to the screen, even when the GL work below is skipped.
    m_target.reset();
    if (!m_screen || !m_context || m_context->make_current()) return;
    const GLuint fb = m_screen->framebuffer();
    if (!fb) return;
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    m_screen->cleared_on_gpu();
}

int CGlRenderer::get_width() const { return m_screen ? m_screen->get_width() : 0; }
int CGlRenderer::get_height() const { return m_screen ? m_screen->get_height() : 0; }

// A target that has been set wins; with none, draws go to the screen.
std::shared_ptr<ISurface> CGlRenderer::get_target() {
    if (m_target) return m_target;
    return m_screen;
}

// True on failure; the copy is opaque, with every fourth byte forced to 255 whatever the screen's
// alpha.
bool CGlRenderer::capture(ISurface& out) {
    if (!m_screen) return true;
    const int w = m_screen->get_width(), h = m_screen->get_height();
    if (out.create(w, h, PixelFormat::Opaque, 0)) return true;
    CSurfaceLock screen_lock(*m_screen);
    CSurfaceLock lock(out);
    for (int y = 0; y < h; ++y) {
        uint8_t* d = out.get_row(y);
        const uint8_t* s = m_screen->get_row(y);
        // A row that cannot be reached is left as create made it.
        if (!d || !s) continue;
        std::memcpy(d, s, size_t(w) * 4);
        // A format-1 picture is opaque: its fourth byte says so.
        for (int x = 0; x < w; ++x) d[x * 4 + 3] = 255;
    }
    out.update();
    return false;
}

std::shared_ptr<ISurface> CGlRenderer::create_surface() { return std::make_shared<CGlSurface>(m_shared); }

// Own surfaces carry their own texture; any other is keyed by its address, so its entry outlives
// the surface until the sweep in begin_scene.
GLuint CGlRenderer::texture_of(ISurface& surface) {
    if (auto* own = dynamic_cast<CGlSurface*>(&surface)) return own->texture();
    CForeign& f = m_foreign[&surface];
    f.used = m_frame;
    // sized tells refresh_texture whether the existing storage still fits; a serial change alone
    // also causes a refresh.
    const bool sized = f.texture && f.width == surface.get_width() && f.height == surface.get_height() &&
                       f.format == surface.get_format();
    if (!f.texture) glGenTextures(1, &f.texture);
    if (!sized || f.serial != surface.get_serial()) {
        refresh_texture(f.texture, surface, sized, f.serial, *m_shared);
        f.width = surface.get_width();
        f.height = surface.get_height();
        f.format = surface.get_format();
        f.serial = surface.get_serial();
    }
    return f.texture;
}

// The plan decides box, region and sampling; the cache is read only by the in-memory fallback.
void CGlRenderer::draw_surface(const CSurfaceDraw& d, CDrawCache& cache) {
    std::shared_ptr<ISurface> target_ref = get_target();
    auto* target = dynamic_cast<CGlSurface*>(target_ref.get());
    if (!target || !m_context || m_context->make_current()) {
        // A target in plain memory is composed there.
        if (target_ref) (void)draw_surface_in_memory(*this, d, cache);
        return;
    }
    const PixelFormat tf = target->get_format();
    // Only opaque and alpha targets are drawn to; other formats and a missing image draw nothing.
    if (!d.image || (tf != PixelFormat::Opaque && tf != PixelFormat::Alpha)) return;
    const int tw = target->get_width(), th = target->get_height();
    const CDrawPlan plan = plan_draw(d, tw, th);
    if (!plan.valid) return;
    const GLuint image = texture_of(*d.image);
    // The mask is bound only when the plan resamples; otherwise has_mask is 0.
    const GLuint mask = plan.resample && d.mask ? texture_of(*d.mask) : 0;
    const GLuint fb = target->framebuffer();
    if (!image || !fb) return;
    const CRect& box = plan.box;
    // Opacity is rounded to an integer in 0..255: 127.6 gives 128, 300 gives 255 and -4 gives 0.
    const int alpha = int(std::clamp(std::floor(double(d.opacity) + 0.5), 0.0, 255.0));
    LayerMode mode = d.mode;
    // A mode outside Normal..Screen is drawn as Normal.
    if (mode < LayerMode::Normal || mode > LayerMode::Screen) mode = LayerMode::Normal;

    bool copy = false;
    // First-picture mode holds for one draw only; it then switches to blend, so later draws of the
    // group blend.
    if (m_mode == kCompositionFirst) {
        // The first picture of an off-screen group replaces the target: a plain one is
        // copied, one with its own opacity or mode is blended onto the cleared target.
        copy = mode == LayerMode::Normal && alpha == 255;
        // Clearing is skipped only when a plain copy covers the whole target, since every pixel is
        // then written, as with a 640x480 box on a 640x480 target.
        if (!copy || box != CRect::from_size(0, 0, tw, th)) {
            glBindFramebuffer(GL_FRAMEBUFFER, fb);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        m_mode = kCompositionBlend;
    }
    const int bw = box.get_width(), bh = box.get_height();
    if (!copy) {
        // The old pixels under the box, for the shader's blending.
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, m_dest);
        // m_dest only grows, taking the largest width and the largest height seen separately:
        // after 256x256, a 300x200 box makes it 300x256.
        if (bw > m_dest_width || bh > m_dest_height) {
            m_dest_width = std::max(bw, m_dest_width);
            m_dest_height = std::max(bh, m_dest_height);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m_dest_width, m_dest_height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         nullptr);
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
        // The box is copied to m_dest's corner (0, 0), not to its own position on the target.
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, box.get_left(), box.get_top(), bw, bh);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glViewport(0, 0, tw, th);
    glUseProgram(m_compose);
    glBindVertexArray(m_vertex_array);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, image);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, mask ? mask : m_blank);
    glActiveTexture(GL_TEXTURE2);
    // A copy needs no old pixels, so the destination sampler gets the blank texture.
    glBindTexture(GL_TEXTURE_2D, copy ? m_blank : m_dest);
    glUniform1i(m_u.image, 0);
    glUniform1i(m_u.mask, 1);
    glUniform1i(m_u.dest, 2);
    glUniform4i(m_u.rect, box.get_left(), box.get_top(), bw, bh);
    glUniform2f(m_u.size, float(tw), float(th));
    glUniform2i(m_u.box, box.get_left(), box.get_top());
    const CRect& r = plan.region;
    glUniform4i(m_u.region, r.get_left(), r.get_top(), r.get_width(), r.get_height());
    glUniform2i(m_u.origin, plan.origin_x, plan.origin_y);
    glUniform1i(m_u.resample, plan.resample ? 1 : 0);
    glUniform1i(m_u.interpolate, plan.interpolate ? 1 : 0);
    glUniform1i(m_u.has_mask, mask ? 1 : 0);
    glUniform1i(m_u.image_opaque, d.image->get_format() == PixelFormat::Opaque ? 1 : 0);
    const CResampleWalk& w = plan.walk;
    // The walk goes to the shader twice, as wrapped 32-bit integers for exact stepping and as
    // floats; low32 turns 2^32 + 5 into 5 and keeps -1 as -1.
    glUniform2i(m_u.start, low32(w.x0), low32(w.y0));
    glUniform4i(m_u.step, low32(w.dxx), low32(w.dyx), low32(w.dxy), low32(w.dyy));
    glUniform2f(m_u.start_f, float(w.x0), float(w.y0));
    glUniform4f(m_u.step_f, float(w.dxx), float(w.dyx), float(w.dxy), float(w.dyy));
    glUniform1i(m_u.mode, int(mode));
    glUniform1i(m_u.alpha, alpha);
    // Only the low 24 colour bits reach the shader.
    glUniform1i(m_u.colorkey, GLint(d.colorkey & 0xFFFFFF));
    glUniform1i(m_u.kind_opaque, plan.kind == PixelFormat::Opaque ? 1 : 0);
    glUniform1i(m_u.target_opaque, tf == PixelFormat::Opaque ? 1 : 0);
    glUniform1i(m_u.copy, copy ? 1 : 0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++m_shared->draw_calls;
    target->drawn_on_gpu();
}

void CGlRenderer::finish() {
    // glFinish runs only when the context can be made current.
    if (m_context && !m_context->make_current()) glFinish();
}

} // namespace corvane
