#pragma once
// The software renderer: composes into a format-2 memory surface (the screen) and hands
// the finished frame to the window's presenter.
#include <memory>

#include "gfx/renderer.h"

namespace corvane {

class CSoftwareRenderer : public IGraphicsRenderer {
public:
    [[nodiscard]] bool initialize(IPresenter* presenter, int width, int height) override;
    // Composes straight into the presenter's memory when it offers some.
    void begin_scene() override;
    void end_scene() override { present(); }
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
    bool supports_under() const override { return true; }
    void set_under(std::shared_ptr<ISurface> under) override { m_under = std::move(under); }
    bool under_pending() const override { return m_under != nullptr; }
    uint64_t screen_covers() const override { return m_screen_covers; }

    // Shows the whole screen through the presenter.
    void present();
    // The screen itself (null before initialize).
    const std::shared_ptr<CSurface>& screen() const { return m_screen; }

private:
    IPresenter* m_presenter = nullptr;
    std::shared_ptr<CSurface> m_screen;
    std::shared_ptr<ISurface> m_target;
    std::shared_ptr<ISurface> m_under;
    bool m_screen_wrapped = false;  // the screen is the presenter's memory
    uint64_t m_screen_covers = 0;
    int m_mode = kCompositionNormal;
};

// Drawing a surface in memory, for renderers whose targets are plain memory surfaces: the
// picture is resampled (nearest or bilinear) when the transform turns or scales it or it
// has a mask, else blended straight from the image; then it is blended into the
// renderer's target, or copied in composition mode 1.
// `under`: the picture the target is taken to hold (see set_under), or null. True when
// the draw replaced every pixel of the target with opaque ones.
bool draw_surface_in_memory(IGraphicsRenderer& renderer, const CSurfaceDraw& draw, CDrawCache& cache,
                            std::shared_ptr<ISurface> under = nullptr);

} // namespace corvane
