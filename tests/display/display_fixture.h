#pragma once
// Display tests' helpers: the test renderer, a pointer the test moves by hand, and
// small surfaces.
#include <memory>

#include "common/test_renderer.h"
#include "display/corvane_layer.h"
#include "display/pointer.h"
#include "gfx/surface.h"

namespace corvane::test {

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
inline std::shared_ptr<CSurface> filled(int w, int h, PixelFormat format, uint32_t value) {
    auto s = make_surface(w, h, format);
    s->fill(value);
    return s;
}

inline void set_pixel(ISurface& s, int x, int y, uint32_t v) {
    uint8_t* row = s.get_row(y);
    if (s.get_format() == PixelFormat::Grey) {
        row[x] = uint8_t(v);
        return;
    }
    for (int c = 0; c < 4; ++c) row[x * 4 + c] = uint8_t(v >> (8 * c));
    s.update();
}

} // namespace corvane::test
