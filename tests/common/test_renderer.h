#pragma once
// A renderer small enough for tests and benchmarks: one memory screen of any format, the
// composition mode, the software renderer's drawing, and CLayer as its image layer.
// Nothing is shown and capture fails.
// Benchmarks include it by a relative path; it needs only the engine library.
#include <memory>

#include "display/layer.h"
#include "display/pointer.h"
#include "gfx/renderer.h"
#include "gfx/software_renderer.h"
#include "gfx/surface.h"

namespace corvane::test {

class CTestRenderer : public IGraphicsRenderer, public std::enable_shared_from_this<CTestRenderer> {
public:
    CTestRenderer(int w, int h, PixelFormat format = PixelFormat::Alpha) : m_screen(make_surface(w, h, format)) {}
    bool initialize(IPresenter*, int, int) override { return false; }
    void begin_scene() override {}
    void end_scene() override {}
    void clear() override { m_screen->clear(); }
    int get_width() const override { return m_screen->get_width(); }
    int get_height() const override { return m_screen->get_height(); }
    std::shared_ptr<ISurface> get_target() override { return m_target ? m_target : m_screen; }
    void set_target(std::shared_ptr<ISurface> s) override { m_target = std::move(s); }
    bool capture(ISurface&) override { return true; }
    int get_composition_mode() const override { return m_mode; }
    void set_composition_mode(int mode) override { m_mode = mode; }
    void draw_surface(const CSurfaceDraw& draw, CDrawCache& cache) override {
        draw_surface_in_memory(*this, draw, cache);
    }
    // A layer drawn by this renderer, with the shared pointer context.
    std::shared_ptr<ILayer> create_layer() {
        return std::make_shared<CLayer>(shared_from_this(), pointer);
    }
    std::shared_ptr<ISurface> create_surface() override { return std::make_shared<CSurface>(); }

    const std::shared_ptr<CSurface>& screen() const { return m_screen; }
    // Shared by every layer made here; a test gives it a fake pointer to drive events.
    std::shared_ptr<CPointerContext> pointer = std::make_shared<CPointerContext>();

private:
    std::shared_ptr<CSurface> m_screen;
    std::shared_ptr<ISurface> m_target;
    int m_mode = kCompositionNormal;
};

} // namespace corvane::test
