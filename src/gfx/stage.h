#pragma once
// The stage: owns the renderer, the image decoders with their file factory, the surface
// cache and the root of the layer tree, and draws each frame in its fixed order (the
// tree, then what is shown above it) scaled from the logical screen into the window.
#include <memory>

#include "display/matrix.h"

namespace corvane {

class CCorvaneLayer;
class CFileFactory;
class CImageLoaders;
class CSurface;
class CSurfaceManager;
class IGraphicsRenderer;
class ILayer;
class IPresenter;

class CStage {
public:
    // Chooses the renderer for a client area of the given size (0: the logical size from
    // ini.Width / ini.Height, else 800 x 600). `presenter` may be null: frames are then
    // composed but shown nowhere (tests, benchmarks).
    CStage(IPresenter* presenter, int client_width, int client_height);
    ~CStage();
    CStage(const CStage&) = delete;
    CStage& operator=(const CStage&) = delete;

    // True when no renderer could start on the window; the stage then draws into a
    // 1 x 1 screen nobody sees, so that the engine still never meets a null renderer.
    bool failed() const { return m_failed; }
    bool software_mode() const { return m_software; }

    const std::shared_ptr<IGraphicsRenderer>& renderer() const { return m_renderer; }
    const std::shared_ptr<CFileFactory>& file_factory() const { return m_factory; }
    const std::shared_ptr<CImageLoaders>& loaders() const { return m_loaders; }
    const std::shared_ptr<CSurfaceManager>& surfaces() const { return m_surfaces; }
    const std::shared_ptr<CCorvaneLayer>& root() const { return m_root; }

    // A new empty root (the boot procedure); the old tree releases its images.
    void reset_root();

    // Fits the logical screen into the renderer's area: scale, offsets, stage matrix and
    // the bars. `scale`, `offset_x`, `offset_y` receive what the input mapping needs
    // (client pixels per logical pixel inverted, and the picture's offsets).
    void layout(float& input_scale, float& offset_x, float& offset_y);

    // The pointer-event pass: prepares the root (queuing the handlers its layers fire),
    // then runs the queued handlers after the walk.
    void update();
    // One frame. Nothing is drawn while the window is minimised, and a frame whose
    // picture cannot differ from the last one presented is neither composed nor presented.
    void draw(bool minimized = false);
    // The window lost its picture (exposed, restored, resized): the next frame is drawn.
    void invalidate() { m_presented = false; }
    // Shows the back pages of the tree now.
    void flip();
    // Ends the running transition at once (its end handler commits and resumes).
    void finish_effect();

    int logical_width() const { return m_logical_width; }
    int logical_height() const { return m_logical_height; }
    float scale() const { return m_scale; }
    float offset_x() const { return m_offset_x; }
    float offset_y() const { return m_offset_y; }
    const CMatrix2D& stage_matrix() const { return m_stage_matrix; }
    // Whether the bars beside (or above and below) the picture are shown.
    bool bars_visible() const { return m_bars_visible; }

private:
    void make_bars(int bar_width, int bar_height, int second_left, int second_top);

    std::shared_ptr<IGraphicsRenderer> m_renderer;
    std::shared_ptr<CFileFactory> m_factory;
    std::shared_ptr<CImageLoaders> m_loaders;
    std::shared_ptr<CSurfaceManager> m_surfaces;
    std::shared_ptr<CCorvaneLayer> m_root;
    bool m_failed = false;
    bool m_software = false;

    int m_logical_width = 0;
    int m_logical_height = 0;
    float m_scale = 1.0f;
    float m_offset_x = 0.0f;
    float m_offset_y = 0.0f;
    CMatrix2D m_stage_matrix;
    CMatrix2D m_plain_matrix;
    int m_clear_count = 2;
    bool m_presented = false;        // a frame was presented and is still on screen
    uint64_t m_presented_signature = 0;

    bool m_bars_visible = false;
    std::shared_ptr<ILayer> m_bars[2];
    std::shared_ptr<CSurface> m_bar_surface;
};

} // namespace corvane
