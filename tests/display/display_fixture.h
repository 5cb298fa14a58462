#pragma once
// A software renderer small enough for tests: one format-2 screen, the composition mode,
// and CLayer as its image layer.
#include <memory>

#include "display/corvane_layer.h"
#include "display/layer.h"
#include "gfx/renderer.h"
#include "gfx/surface.h"

namespace corvane::test {

class CTestRenderer : public IGraphicsRenderer, public std::enable_shared_from_this<CTestRenderer> {
public:
    CTestRenderer(int w, int h, int format = kFormatAlpha) : m_screen(make_surface(w, h, format)) {}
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
    std::shared_ptr<ILayer> create_layer() override {
        return std::make_shared<CLayer>(shared_from_this(), pointer);
    }
    std::shared_ptr<ISurface> create_surface() override { return std::make_shared<CSurface>(); }

    const std::shared_ptr<CSurface>& screen() const { return m_screen; }
    std::shared_ptr<CPointerContext> pointer = std::make_shared<CPointerContext>();

private:
    std::shared_ptr<CSurface> m_screen;
    std::shared_ptr<ISurface> m_target;
    int m_mode = kCompositionNormal;
};

class CFakePointer : public IPointerInput {
public:
    void get_client_point(int& px, int& py) override {
        px = x;
        py = y;
    }
    bool is_left_down() override { return down; }
    bool is_left_down_edge() override { return edge; }
    void press() { down = edge = true; }
    void hold() { edge = false; }
    void release() { down = edge = false; }

    int x = 0, y = 0;
    bool down = false, edge = false;
};

// A surface of w x h in format filled with value.
inline std::shared_ptr<CSurface> filled(int w, int h, int format, uint32_t value) {
    auto s = make_surface(w, h, format);
    s->fill(value);
    return s;
}

inline void set_pixel(ISurface& s, int x, int y, uint32_t v) {
    uint8_t* row = s.get_row(y);
    if (s.get_format() == kFormatGrey) {
        row[x] = uint8_t(v);
        return;
    }
    for (int c = 0; c < 4; ++c) row[x * 4 + c] = uint8_t(v >> (8 * c));
    s.update();
}

} // namespace corvane::test
