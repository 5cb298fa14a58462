#pragma once
// One surface drawn by a renderer: what to draw and how (CSurfaceDraw), and the picture
// the renderer prepared for it, kept by the caller between frames (CDrawCache).
#include <cstdint>
#include <memory>

#include "gfx/geometry.h"
#include "gfx/layer_mode.h"
#include "gfx/matrix.h"
#include "gfx/surface.h"

namespace corvane {

struct CSurfaceDraw {
    // Opaque or alpha format; any other draws nothing.
    std::shared_ptr<ISurface> image;
    // 8-bit, the image's size, or null.
    std::shared_ptr<ISurface> mask;
    // The part of the image that is drawn (cut to the image).
    CRect source;
    // Maps the source's own space, (0, 0) at its top-left pixel, to target pixels.
    CMatrix2D transform;
    LayerMode mode = LayerMode::Normal;
    float opacity = 255.0f;  // 0..255
    uint32_t colorkey = 0;   // 0xRRGGBB, colour key mode only
    // Bilinear rather than nearest where the picture is turned or scaled.
    bool smooth = true;
    // The picture changed in a way the cache cannot see: prepare it again.
    bool changed = false;
};

// A picture prepared for drawing and what it was made from.
struct CDrawnPicture {
    // The resampled surface, or the image itself when it is only moved.
    std::shared_ptr<ISurface> surface;
    CRect box;            // target pixels, as drawn (clipped to the target when resampled)
    CRect full_box;       // before clipping to the target
    int origin_x = 0;     // source pixel of the box's top-left in surface
    int origin_y = 0;
    PixelFormat kind = PixelFormat::Alpha;  // opaque or alpha
    bool resampled = false;
    // What it depends on.
    const ISurface* image = nullptr;
    const ISurface* mask = nullptr;
    uint32_t image_serial = 0;
    uint32_t mask_serial = 0;
    CRect region;
    CMatrix2D matrix;
    bool smooth = false;
};

// Owned by whoever draws the same image frame after frame (a layer), handed to every draw
// of it and filled by the renderer. The picture is made again only when the image, the
// mask, their pixels, the source or the filtering changed, when `changed` is set, or when
// the transform changed beyond a move by whole pixels.
struct CDrawCache {
    CDrawnPicture picture;
    bool valid = false;      // the picture may be drawn
    bool clipped = false;    // the resampled picture was cut to the target: a move needs a new one
    // The transform may have changed since the box was computed. The owner sets it
    // whenever it computes its transform again; the renderer clears it.
    bool box_stale = true;

    const std::shared_ptr<ISurface>& surface() const { return picture.surface; }
    const CRect& box() const { return picture.box; }
    // Forgets the picture (the owner's image was replaced).
    void forget() {
        picture = CDrawnPicture();
        valid = false;
    }
};

} // namespace corvane
