#pragma once
// The pictures and layout of the benchmarks' busy 1280x720 scene: an opaque background,
// three alpha sprites of 450x650, a 1240x220 panel at opacity 200 and 100 glyphs of 24x24.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "display/corvane_layer.h"
#include "display/layer.h"
#include "gfx/renderer.h"
#include "gfx/surface.h"

namespace corvane::bench {

inline void put(ISurface& s, int x, int y, int b, int g, int r, int a) {
    uint8_t* p = s.get_row(y) + 4 * x;
    p[0] = uint8_t(b);
    p[1] = uint8_t(g);
    p[2] = uint8_t(r);
    p[3] = uint8_t(a);
}

inline std::shared_ptr<ISurface> background(int w, int h, int seed = 0) {
    auto s = make_surface(w, h, PixelFormat::Opaque);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) put(*s, x, y, (x + seed) & 255, y & 255, (x ^ y) & 255, 255);
    return s;
}

// An ellipse: opaque inside, an 8-pixel soft edge, transparent around it (like a
// character sprite's bounding box).
inline std::shared_ptr<ISurface> sprite(int w, int h, int seed) {
    auto s = make_surface(w, h, PixelFormat::Alpha);
    const double cx = w / 2.0, cy = h / 2.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5 - cx) / cx, dy = (y + 0.5 - cy) / cy;
            const double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * std::min(cx, cy) / 8.0;
            const int a = edge <= 0 ? 0 : edge >= 1 ? 255 : int(edge * 255);
            put(*s, x, y, (x * 3 + seed) & 255, (y + seed * 7) & 255, (x + y) & 255, a);
        }
    return s;
}

inline std::shared_ptr<ISurface> panel(int w, int h) {
    auto s = make_surface(w, h, PixelFormat::Alpha);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) put(*s, x, y, 40, 30, 20 + (y & 63), 180);
    return s;
}

// A glyph-like coverage pattern: mostly transparent, strokes opaque, grey edges.
inline std::shared_ptr<ISurface> glyph(int n, int seed) {
    auto s = make_surface(n, n, PixelFormat::Alpha);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int v = ((x * 5 + y * 3 + seed) % 17);
            put(*s, x, y, 255, 255, 255, v < 9 ? 0 : v < 11 ? 128 : 255);
        }
    return s;
}

// Makes image the child `id` of root, an image layer at (x, y) with the given opacity,
// drawn by root's renderer; returns that image layer.
inline std::shared_ptr<ILayer> add_image(CCorvaneLayer& root, const std::string& id,
                                         std::shared_ptr<ISurface> image, int x, int y, int alpha = 255) {
    auto layer = std::make_shared<CLayer>(root.get_renderer());
    layer->set_image(std::move(image));
    layer->set_left(x);
    layer->set_top(y);
    layer->set_alpha(alpha);
    root.set_child(id, std::make_shared<CCorvaneLayer>(root.get_renderer(), root.get_surface_manager(), layer));
    return layer;
}

// Calls add(id, image, x, y, alpha) for each picture of the busy scene, back to front;
// `seed` varies the background, the sprites and the glyphs.
template <class F> void busy_scene(int seed, F&& add) {
    add("0", background(1280, 720, seed), 0, 0, 255);
    for (int i = 0; i < 3; ++i) add(std::to_string(10 + i), sprite(450, 650, i + seed), 20 + 400 * i, 40, 255);
    add("20", panel(1240, 220), 20, 490, 200);
    for (int i = 0; i < 100; ++i)
        add("30." + std::to_string(i), glyph(24, i + seed), 40 + (i % 40) * 28, 510 + (i / 40) * 30, 255);
}

} // namespace corvane::bench
