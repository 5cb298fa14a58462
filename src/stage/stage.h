#pragma once
// The stage: draws each frame of the display's layer tree in its fixed order (the tree,
// then what is shown above it) through the display's renderer, scaled from the logical
// screen into the window, and runs the pointer-event pass over the tree.
// It also shows the back pages through transitions (a cross-fade, or a wipe driven by a
// greyscale rule picture) and keeps the screenshot that scripts save.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/subsystem.h"
#include "gfx/matrix.h"
#include "input/screen_layout.h"

namespace corvane {

class CCorvane;
class CDisplay;
class CSurface;
class CTweenRegistry;
class IGraphicsRenderer;
class ILayer;
class IPresenter;
class ISurface;
class ITween;

// What a transition is doing.
enum : int {
    kTransitionNone = 0,
    kTransitionFade = 1,
    kTransitionRule = 2,
};

// Why a rule wipe did not start.
enum class RuleWipeResult : int {
    Started = 0,
    Unreadable = 1,  // the rule picture could not be loaded
    NotGrey = 2,     // the rule picture is not 8-bit
    Failed = 3,      // no memory for the pictures a transition needs
};

class CStage : public ISubsystem {
public:
    // Draws `display`'s tree; transitions are tweens of `tweens`. The logical screen is
    // `logical_width` x `logical_height` (0: the renderer's size); the bars beside it
    // follow `side_cut` and `side_picture`. `failed`: no renderer could start on the
    // window, and the display's renderer draws into a 1 x 1 screen nobody sees.
    struct CConfig {
        int logical_width = 0;
        int logical_height = 0;
        bool side_cut = false;
        std::string side_picture;
        bool software = true;
        bool failed = false;
        std::string renderer_report;  // which renderer runs and why
    };
    CStage(CDisplay& display, CTweenRegistry& tweens, CConfig config);
    ~CStage() override;
    CStage(const CStage&) = delete;
    CStage& operator=(const CStage&) = delete;

    bool failed() const { return m_failed; }
    bool software_mode() const { return m_software; }
    const std::string& renderer_report() const { return m_renderer_report; }
    CDisplay& display() { return m_display; }

    // Fits the logical screen into the renderer's area: scale, offsets, stage matrix and
    // the bars. Computed when the stage is made and whenever the window's size changes.
    void update_layout();
    // The window's client area is now width x height: the screen follows it and the
    // logical screen is fitted in again. True when the renderer cannot change its size.
    [[nodiscard]] bool resize(int width, int height);
    // What the input mapping needs of the last layout.
    const CScreenLayout& layout() const { return m_layout; }

    // ISubsystem
    const char* name() const override { return "stage"; }
    void register_tags(CCorvane& engine) override;
    // A transition of the old tree ends without showing anything or releasing anyone.
    void reset() override;
    // The pointer-event pass: prepares the root (queuing the handlers its layers fire),
    // then runs the queued handlers after the walk.
    void frame_step() override;
    // One frame. Nothing is drawn while the window is minimised, and a frame whose
    // picture cannot differ from the last one presented is neither composed nor presented.
    void draw(bool minimized) override;
    ISerializable* game_state() override { return nullptr; }
    std::string debug_line() const override;
    // Still once the picture on screen is up to date (transitions run as tweens).
    bool is_still() const override { return m_presented && m_clear_count == 0; }
    // The window lost its picture (exposed, restored, resized): the next frame is drawn.
    void invalidate() { m_presented = false; }
    // Shows the back pages of the tree now; a running transition stops showing (its
    // tween still ends it, so whoever waits for it is released).
    void flip();
    // Ends the running transition at once (its end handler commits and resumes).
    void finish_effect() override;

    // Shows the back pages by fading them in over `time` ms. When the fade ends (by itself
    // or cut short) the back pages are committed, then `on_end` runs. A transition still
    // running is replaced: its end does not come. True when nothing could start (no
    // memory for the capture).
    [[nodiscard]] bool start_crossfade(int time, std::function<void()> on_end);
    // Shows the back pages by a wipe: the rule picture (tiled to the logical size unless
    // it has it) is read as a map of when each pixel changes, dark first, with a soft
    // edge `vague` wide. Nothing changes unless the result is Started.
    [[nodiscard]] RuleWipeResult start_rule_wipe(const std::string& rule, int time, int vague,
                                                 std::function<void()> on_end);
    int transition_state() const { return m_transition; }
    // The threshold of the rule wipe (from -vague to 255 + vague).
    int rule_level() const { return m_level; }

    // Copies what the window shows (bars included) into the screenshot.
    void take_screenshot();
    // The last screenshot; null before the first.
    const std::shared_ptr<ISurface>& screenshot() const { return m_screenshot; }
    // Writes the logical screen's part of the screenshot, scaled to width x height, as a
    // PNG file (through a temporary file renamed over the target). True on failure: no
    // screenshot, a size out of range, or the file could not be written.
    [[nodiscard]] bool save_screenshot(const std::string& disk_path, int width, int height);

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
    // The capture layer with its surface, the mask and the rule surfaces, made on first
    // use. False when the capture surface cannot be made.
    [[nodiscard]] bool ensure_transition_surfaces();
    // Registers the transition tween (replacing a running one) and remembers on_end.
    void begin_transition(int state, std::unique_ptr<ITween> tween, std::function<void()> on_end);
    // The tween of transition `id` ended (or was finished): commit, then on_end.
    void end_transition(uint32_t id);
    // Step of draw(): the back pages into the capture surface when needed, the mask of a
    // rule wipe, and the capture layer over the tree.
    void draw_transition(bool recapture);
    // The capture layer shows the capture surface without a mask.
    void show_plain_capture();
    // The capture's colours with the rule mask as alpha in one picture for the capture
    // layer; false when that picture cannot be made.
    [[nodiscard]] bool prepare_masked_capture();
    // Writes the rule mask into target (8-bit, or the alpha of 4-byte pixels) unless it
    // already holds this threshold's mask.
    void update_mask(ISurface& target, bool force);
    // Draws the front tree, or, during a cross-fade over a tree unchanged since its picture
    // was kept, leaves the screen to be made in one pass from that picture.
    void draw_tree(bool transition, bool recapture, uint64_t tree_signature);
    // The signature of what the transition adds to the picture.
    uint64_t transition_signature() const;

    // A layer of the stage's own (bars, the transition picture): no pointer events.
    std::shared_ptr<ILayer> make_plain_layer() const;

    CDisplay& m_display;
    CTweenRegistry& m_tweens;
    std::shared_ptr<IGraphicsRenderer> m_renderer; // the display's
    bool m_failed = false;
    bool m_software = false;
    std::string m_renderer_report;
    bool m_side_cut = false;
    std::string m_side_picture;
    CScreenLayout m_layout;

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

    // Transitions.
    std::shared_ptr<ILayer> m_capture_layer;
    std::shared_ptr<ISurface> m_capture;     // logical size, format 1
    std::shared_ptr<ISurface> m_mask;        // logical size, format 0 (else 2, else none)
    std::shared_ptr<ISurface> m_rule;        // logical size, format 0
    int m_transition = kTransitionNone;
    int m_level = 0;
    int m_vague = 0;
    bool m_capture_needed = true;            // the back pages changed since the last capture
    uint32_t m_transition_tween = 0;         // handle in the engine's tween registry; 0 = none
    uint32_t m_transition_id = 0;            // tells a stale end handler from the current one
    std::function<void()> m_transition_end;
    std::shared_ptr<ISurface> m_masked;      // unscaled rule wipes: capture colours, mask alpha
    uint32_t m_masked_serial = 0;            // the capture serial its colours were copied at
    // The mask's inputs when it was last computed, and where it went.
    const ISurface* m_mask_target = nullptr;
    int m_mask_level = 0;
    int m_mask_vague = 0;
    uint32_t m_mask_rule_serial = 0;
    // Tween setters and handlers outlive nothing: they reach the stage through this.
    std::shared_ptr<CStage*> m_self = std::make_shared<CStage*>(this);

    std::shared_ptr<ISurface> m_screenshot;

    // A cross-fade keeps the front tree's picture while the tree stays as it is.
    std::shared_ptr<ISurface> m_tree_picture;
    uint64_t m_tree_picture_signature = 0;
    bool m_tree_picture_valid = false;
    bool m_one_pass_fade = true;

public:
    // Tests compare frames made with and without the one-pass cross-fade.
    void set_one_pass_fade(bool on) { m_one_pass_fade = on; }
};

// The engine's stage, or null before the picture subsystems were added.
CStage* find_stage(CCorvane& engine);

} // namespace corvane
