#pragma once
// The graphics renderer: the screen, the current drawing target, drawing surfaces into
// it, and the factory for surfaces, so that the rest of the engine does not depend on the
// back end.
#include <memory>

#include "gfx/surface.h"
#include "gfx/surface_draw.h"

namespace corvane {

class IPresenter;

// How surfaces are drawn into the target. 0 is normal drawing. While a group renders its children
// into an off-screen surface the mode is 1 until the first image has been drawn (that
// image replaces the target's contents and switches the mode to 2), then 2 (blend).
enum : int {
    kCompositionNormal = 0,
    kCompositionFirst = 1,
    kCompositionBlend = 2,
};

class IGraphicsRenderer {
public:
    virtual ~IGraphicsRenderer() = default;
    // Binds to the window's presenter (may be null: nothing is shown) with the window's
    // client size. True on failure.
    [[nodiscard]] virtual bool initialize(IPresenter* presenter, int width, int height) = 0;
    virtual void begin_scene() = 0;
    // Ends the frame and shows it.
    virtual void end_scene() = 0;
    // Clears the screen to 0 (black, alpha 0).
    virtual void clear() = 0;
    virtual int get_width() const = 0;
    virtual int get_height() const = 0;
    // The surface drawn into: the one last given to set_target, else the screen.
    virtual std::shared_ptr<ISurface> get_target() = 0;
    // Draws into surface from now on; null = the screen.
    virtual void set_target(std::shared_ptr<ISurface> surface) = 0;
    // Copies the screen into out (re-created as width x height, format 1, flags 0).
    // True on failure.
    [[nodiscard]] virtual bool capture(ISurface& out) = 0;
    virtual int get_composition_mode() const = 0;
    virtual void set_composition_mode(int mode) = 0;
    // Draws a surface into the target as `draw` says, through the picture kept in `cache`
    // (see CDrawCache), which it prepares again when needed. In composition mode 1 the
    // drawing replaces the target's contents and switches the mode to 2.
    virtual void draw_surface(const CSurfaceDraw& draw, CDrawCache& cache) = 0;
    virtual std::shared_ptr<ISurface> create_surface() = 0;
    // Makes the screen width x height (the window's client area changed); its picture is
    // lost. True when it cannot: the software renderer keeps its size.
    [[nodiscard]] virtual bool resize(int width, int height) {
        (void)width;
        (void)height;
        return true;
    }

    // One-pass drawing over a kept picture. After set_under(p) (p: the screen's size and
    // format), the next draw onto the screen makes the screen p with that draw on top,
    // without p being copied first where it can; under_pending() says no draw has taken
    // it yet. A renderer that cannot ignores it (supports_under() false).
    virtual bool supports_under() const { return false; }
    virtual void set_under(std::shared_ptr<ISurface> under) { (void)under; }
    virtual bool under_pending() const { return false; }
    // Counts the draws that replaced every pixel of the screen with opaque ones: what the
    // screen held before such a draw is lost, so a picture drawn after it depends on
    // nothing else.
    virtual uint64_t screen_covers() const { return 0; }
};

} // namespace corvane
