#include "stage/stage.h"

#include <cmath>
#include <cstring>

#include <algorithm>
#include <vector>

#include "display/display.h"
#include "engine/corvane.h"
#include "display/corvane_layer.h"
#include "display/layer.h"
#include "display/pointer.h"
#include "tween/tween.h"
#include "tween/tween_registry.h"
#include "fs/file_factory.h"
#include "gfx/image_loader.h"
#include "gfx/picture_scale.h"
#include "gfx/png.h"
#include "gfx/renderer.h"
#include "gfx/rule_mask.h"
#include "gfx/surface.h"
#include "gfx/composite.h"
#include "gfx/surface_manager.h"

namespace corvane {

namespace {

// Repeats `picture` over `target` from its top-left corner, rows and columns wrapping.
// Both are 8-bit, or both have 4 bytes per pixel (then `opaque` sets the fourth byte).
void tile(ISurface& picture, ISurface& target, bool opaque) {
    const int pw = picture.get_width(), ph = picture.get_height();
    const int bpp = picture.get_bytes_per_pixel();
    if (pw <= 0 || ph <= 0 || bpp != target.get_bytes_per_pixel()) return;
    const size_t row_bytes = size_t(pw) * size_t(bpp);
    CSurfaceLock picture_lock(picture);
    CSurfaceLock target_lock(target);
    for (int y = 0; y < target.get_height(); ++y) {
        const uint8_t* src = picture.get_row(y % ph);
        uint8_t* dst = target.get_row(y);
        if (!src || !dst) break;
        const size_t total = size_t(target.get_width()) * size_t(bpp);
        for (size_t done = 0; done < total; done += row_bytes)
            std::memcpy(dst + done, src, std::min(row_bytes, total - done));
        if (opaque && bpp == 4)
            for (int x = 0; x < target.get_width(); ++x) dst[size_t(x) * 4 + 3] = 255;
    }
    target.update();
}

using CTransitionTween = TTween<int>;

} // namespace

CStage::CStage(CDisplay& display, CTweenRegistry& tweens, CConfig config)
    : m_display(display), m_tweens(tweens), m_renderer(display.renderer()), m_failed(config.failed),
      m_software(config.software), m_renderer_report(config.renderer_report), m_side_cut(config.side_cut), m_side_picture(std::move(config.side_picture)) {
    m_logical_width = config.logical_width > 0 ? config.logical_width : m_renderer->get_width();
    m_logical_height = config.logical_height > 0 ? config.logical_height : m_renderer->get_height();
    update_layout();
}

CStage::~CStage() {
    // The registry outlives the stage: a running transition must not end into nothing.
    if (m_transition_tween) m_tweens.stop_tween(m_transition_tween);
}

std::shared_ptr<ILayer> CStage::make_plain_layer() const { return std::make_shared<CLayer>(m_renderer); }

void CStage::reset() {
    // A transition of the old tree ends without showing anything or releasing anyone:
    // the new script starts from scratch.
    if (m_transition_tween) m_tweens.stop_tween(m_transition_tween);
    m_transition_tween = 0;
    ++m_transition_id;
    m_transition_end = nullptr;
    show_plain_capture();
    m_transition = kTransitionNone;
    m_capture_needed = true;
    m_clear_count = 2;
}

std::string CStage::debug_line() const {
    return "stage: " + std::to_string(m_logical_width) + "x" + std::to_string(m_logical_height) +
           (m_software ? " software" : "") + " transition " + std::to_string(m_transition);
}

CStage* find_stage(CCorvane& engine) { return engine.find_subsystem<CStage>(); }

void CStage::update_layout() {
    const float wr = float(m_renderer->get_width()), hr = float(m_renderer->get_height());
    const float lw = float(m_logical_width), lh = float(m_logical_height);
    const float sx = wr / lw, sy = hr / lh;
    const bool side_cut = m_side_cut;
    float input_scale = 1.0f;
    m_scale = 1.0f;
    m_offset_x = m_offset_y = 0.0f;
    m_bars_visible = false;
    if (sx == 1.0f && sy == 1.0f) {
        m_stage_matrix = CMatrix2D();
    } else if ((!side_cut && sx < sy) || (side_cut && sx > sy)) {
        // Fitted by width: the picture is centred vertically.
        m_scale = sx;
        m_offset_y = (hr - sx * lh) / 2.0f;
        input_scale = lw / wr;
        if (!side_cut) {
            const int bar = int(std::floor(m_offset_y + 0.5f));
            make_bars(int(wr), bar, 0, int(hr) - bar);
        }
    } else {
        m_scale = sy;
        m_offset_x = (wr - sy * lw) / 2.0f;
        input_scale = lh / hr;
        if (!side_cut) {
            const int bar = int(std::floor(m_offset_x + 0.5f));
            make_bars(bar, int(hr), int(wr) - bar, 0);
        }
    }
    m_stage_matrix = CMatrix2D(m_scale, 0.0f, m_offset_x, 0.0f, m_scale, m_offset_y);
    m_capture_needed = true;
    m_layout = CScreenLayout{input_scale, m_offset_x, m_offset_y};
}

bool CStage::resize(int width, int height) {
    if (width == m_renderer->get_width() && height == m_renderer->get_height()) return false;
    if (m_renderer->resize(width, height)) return true;
    update_layout();
    m_presented = false;
    return false;
}

void CStage::make_bars(int bar_width, int bar_height, int second_left, int second_top) {
    m_bars[0].reset();
    m_bars[1].reset();
    m_bar_surface.reset();
    // A rounding to 0 leaves nothing to cover.
    if (bar_width <= 0 || bar_height <= 0) return;
    m_bar_surface = make_surface(bar_width, bar_height, PixelFormat::Opaque);
    if (!m_bar_surface) return;
    m_bar_surface->fill(0xFF000000u);
    const std::string& side = m_side_picture;
    if (!side.empty()) {
        // A side picture that does not load is ignored: the bars stay black.
        auto picture = std::make_shared<CSurface>();
        // An 8-bit picture has no colour for the bars either; they stay opaque regardless.
        if (!m_display.loaders()->load_file(picture, side) && picture->get_format() != PixelFormat::Grey)
            tile(*picture, *m_bar_surface, true);
    }
    for (int i = 0; i < 2; ++i) {
        m_bars[i] = make_plain_layer();
        m_bars[i]->set_image(m_bar_surface);
    }
    m_bars[1]->set_left(second_left);
    m_bars[1]->set_top(second_top);
    m_bars_visible = true;
}

void CStage::frame_step() {
    CPointerContext& pointer = *m_display.pointer();
    m_display.root()->prepare(m_stage_matrix, 255.0f);
    m_display.prepare_planes(m_stage_matrix);
    // The handlers the pass queued run only now, after the walk, topmost layer first: a
    // handler may delete the very layers that were being walked.
    pointer.run_pending();
    pointer.clear_consumed();
}

void CStage::draw(bool minimized) {
    if (minimized) return;
    const bool transition = m_transition != kTransitionNone && m_capture_layer;
    // The back pages are drawn again after a commit or a resize, and while something on
    // them moves; such a frame always differs.
    const bool recapture = transition && (m_capture_needed || m_display.root()->is_animating());
    // Everything else the picture depends on: the front tree's properties, images and
    // child lists, the bars, and what the transition shows. Equal to the last presented
    // frame means nothing to do.
    const uint64_t tree_signature = m_display.root()->get_content_signature();
    uint64_t signature = mix_signature(tree_signature, m_bars_visible ? 1 : 0);
    if (transition) signature = mix_signature(signature, transition_signature());
    signature = mix_signature(signature, m_display.planes_signature());
    if (!recapture && m_presented && m_clear_count == 0 && signature == m_presented_signature) return;
    m_presented = true;
    m_presented_signature = signature;
    m_renderer->begin_scene();
    draw_tree(transition, recapture, tree_signature);
    if (transition) draw_transition(recapture);
    if (m_renderer->under_pending()) {
        // The transition drew nothing onto the screen: it shows the kept picture as it is.
        std::shared_ptr<ISurface> screen = m_renderer->get_target();
        m_renderer->set_under(nullptr);
        if (screen) copy_rect(*screen, 0, 0, *m_tree_picture, 0, 0, screen->get_width(), screen->get_height(),
                              m_tree_picture->get_format());
    }
    // Above the transition: the planes (message layers) that are not in the tree.
    m_display.draw_planes(m_stage_matrix);
    if (m_bars_visible) {
        for (auto& bar : m_bars)
            if (bar) bar->draw(m_plain_matrix, 255.0f);
    }
    m_renderer->end_scene();
}

void CStage::draw_tree(bool transition, bool recapture, uint64_t tree_signature) {
    // The front tree's picture can stand for the tree when the tree is drawn unscaled onto
    // the whole screen, is the same as when the picture was kept, and plays no movie
    // (a movie advances as it is drawn).
    const bool fade = transition && m_transition == kTransitionFade && m_one_pass_fade &&
                      m_renderer->supports_under() && !m_stage_matrix.has_rotation_or_scale() &&
                      m_offset_x == 0.0f && m_offset_y == 0.0f && m_display.is_still();
    if (!fade) m_tree_picture_valid = false;
    if (fade && !recapture && m_tree_picture_valid && m_tree_picture_signature == tree_signature &&
        m_clear_count == 0) {
        m_renderer->set_under(m_tree_picture);
        return;
    }
    if (m_clear_count > 0) {
        m_renderer->clear();
        --m_clear_count;
    } else if (m_display.root()->get_children().empty()) {
        m_renderer->clear();
    }
    const uint64_t covers = m_renderer->screen_covers();
    m_display.root()->draw(m_stage_matrix, 255.0f);
    m_tree_picture_valid = false;
    // Kept only when a draw covered the whole screen: then the picture does not depend on
    // what the screen held before this frame.
    if (!fade || m_renderer->screen_covers() == covers) return;
    std::shared_ptr<ISurface> screen = m_renderer->get_target();
    if (!screen) return;
    const int w = screen->get_width(), h = screen->get_height();
    if (!m_tree_picture || m_tree_picture->get_width() != w || m_tree_picture->get_height() != h ||
        m_tree_picture->get_format() != screen->get_format()) {
        m_tree_picture = m_renderer->create_surface();
        if (!m_tree_picture || m_tree_picture->create(w, h, screen->get_format(), 0)) {
            m_tree_picture.reset();
            return;
        }
    }
    copy_rect(*m_tree_picture, 0, 0, *screen, 0, 0, w, h, screen->get_format());
    m_tree_picture_signature = tree_signature;
    m_tree_picture_valid = true;
}

uint64_t CStage::transition_signature() const {
    uint64_t h = mix_signature(uint64_t(m_transition), uint64_t(uint32_t(m_capture_layer->get_alpha())));
    if (m_transition == kTransitionRule) {
        h = mix_signature(h, uint64_t(uint32_t(m_level)));
        h = mix_signature(h, uint64_t(uint32_t(m_vague)));
        h = mix_signature(h, m_rule ? m_rule->get_serial() : 0);
    }
    return h;
}

void CStage::draw_transition(bool recapture) {
    if (recapture) {
        m_capture_needed = false;
        {
            CSurfaceLock lock(*m_capture);
            m_capture->fill(0xFF000000u);
        }
        // The logical screen without the window's scale: the capture layer applies it.
        m_renderer->set_target(m_capture);
        m_display.root()->draw_back(m_plain_matrix, 255.0f);
        m_renderer->set_target(nullptr);
    }
    if (m_transition == kTransitionRule && m_rule) {
        // Unscaled, the masked picture is made here directly: a nearest copy with an 8-bit
        // mask m has alpha 255 * (m + 1) / 256 = m, so the mask can be written into the
        // alpha of a copy of the capture, and the layer blends it without resampling a
        // whole screen every frame. Scaled, the layer resamples with the mask.
        if (m_stage_matrix.has_rotation_or_scale() || !prepare_masked_capture()) {
            if (m_capture_layer->get_image() != m_capture) m_capture_layer->set_image(m_capture);
            if (m_mask) {
                if (m_capture_layer->get_mask() != m_mask) m_capture_layer->set_mask(m_mask);
                update_mask(*m_mask, false);
            }
        }
    }
    m_capture_layer->draw(m_stage_matrix, 255.0f);
}

void CStage::show_plain_capture() {
    if (!m_capture_layer) return;
    if (m_capture_layer->get_image() != m_capture) m_capture_layer->set_image(m_capture);
    else if (m_capture_layer->get_mask()) m_capture_layer->set_mask(nullptr);
}

bool CStage::prepare_masked_capture() {
    if (!m_masked) {
        m_masked = m_renderer->create_surface();
        if (!m_masked || m_masked->create(m_logical_width, m_logical_height, PixelFormat::Alpha, 0)) {
            m_masked.reset();
            return false;
        }
        m_masked_serial = 0;
    }
    // The colours follow the capture whenever it is drawn again.
    const bool colours = m_masked_serial != m_capture->get_serial();
    if (colours) {
        const size_t bytes = size_t(m_logical_width) * 4;
        CSurfaceLock capture_lock(*m_capture);
        CSurfaceLock masked_lock(*m_masked);
        for (int y = 0; y < m_logical_height; ++y) {
            const uint8_t* src = m_capture->get_row(y);
            uint8_t* dst = m_masked->get_row(y);
            if (src && dst) std::memcpy(dst, src, bytes);
        }
        m_masked_serial = m_capture->get_serial();
    }
    update_mask(*m_masked, colours);
    if (m_capture_layer->get_image() != m_masked) m_capture_layer->set_image(m_masked);
    return true;
}

void CStage::update_mask(ISurface& target, bool force) {
    const uint32_t rule_serial = m_rule->get_serial();
    // A frame with the same threshold shows the same mask: the layer keeps its picture.
    if (!force && m_mask_target == &target && m_mask_level == m_level && m_mask_vague == m_vague &&
        m_mask_rule_serial == rule_serial)
        return;
    compute_rule_mask(*m_rule, target, m_level, m_vague);
    m_mask_target = &target;
    m_mask_level = m_level;
    m_mask_vague = m_vague;
    m_mask_rule_serial = rule_serial;
}

void CStage::flip() {
    if (m_transition == kTransitionRule) show_plain_capture();
    // The tree's picture serves only the transition that ends here.
    m_tree_picture.reset();
    m_tree_picture_valid = false;
    m_transition = kTransitionNone;
    m_capture_needed = true;
    m_display.root()->commit_back();
}

void CStage::finish_effect() {
    // Finishing posts the tween's end handler, which commits and lets the script go on.
    if (m_transition_tween) m_tweens.finish_tween(m_transition_tween);
}

bool CStage::ensure_transition_surfaces() {
    if (m_capture_layer) return true;
    const int w = m_logical_width, h = m_logical_height;
    std::shared_ptr<ISurface> capture = m_renderer->create_surface();
    if (!capture || capture->create(w, h, PixelFormat::Opaque, 1)) return false;
    std::shared_ptr<ILayer> layer = make_plain_layer();
    if (!layer) return false;
    layer->set_image(capture);
    // An 8-bit mask, else one in the alpha of a 4-byte surface, else rule wipes go
    // without one.
    std::shared_ptr<ISurface> mask = m_renderer->create_surface();
    if (mask && mask->create(w, h, PixelFormat::Grey, 0) && mask->create(w, h, PixelFormat::Alpha, 0)) mask.reset();
    m_capture = std::move(capture);
    m_capture_layer = std::move(layer);
    m_mask = std::move(mask);
    m_capture_needed = true;
    return true;
}

void CStage::begin_transition(int state, std::unique_ptr<ITween> tween, std::function<void()> on_end) {
    CTweenRegistry& registry = m_tweens;
    if (m_transition_tween) registry.stop_tween(m_transition_tween);
    if (state != kTransitionRule) show_plain_capture();
    m_transition = state;
    m_transition_end = std::move(on_end);
    m_transition_tween = registry.register_tween(std::move(tween));
}

void CStage::end_transition(uint32_t id) {
    if (id != m_transition_id) return;
    m_transition_tween = 0;
    flip();
    std::function<void()> on_end = std::move(m_transition_end);
    m_transition_end = nullptr;
    if (on_end) on_end();
}

bool CStage::start_crossfade(int time, std::function<void()> on_end) {
    if (!ensure_transition_surfaces()) return true;
    m_capture_layer->set_alpha(0);
    std::weak_ptr<ILayer> layer = m_capture_layer;
    auto tween = std::make_unique<CTransitionTween>(
        [layer](int v) {
            if (auto l = layer.lock()) l->set_alpha(v);
        },
        0.0, 255.0, time);
    const uint32_t id = ++m_transition_id;
    tween->set_handler([self = std::weak_ptr<CStage*>(m_self), id] {
        if (auto s = self.lock()) (*s)->end_transition(id);
    });
    begin_transition(kTransitionFade, std::move(tween), std::move(on_end));
    return false;
}

RuleWipeResult CStage::start_rule_wipe(const std::string& rule, int time, int vague, std::function<void()> on_end) {
    // Straight from the decoders: the cache would keep a picture only transitions use.
    std::shared_ptr<ISurface> picture = m_renderer->create_surface();
    if (!picture || m_display.loaders()->load_file(picture, rule)) return RuleWipeResult::Unreadable;
    if (picture->get_format() != PixelFormat::Grey) return RuleWipeResult::NotGrey;
    if (!ensure_transition_surfaces()) return RuleWipeResult::Failed;
    const int w = m_logical_width, h = m_logical_height;
    if (picture->get_width() == w && picture->get_height() == h) {
        m_rule = std::move(picture);
    } else {
        std::shared_ptr<ISurface> tiled = m_renderer->create_surface();
        if (!tiled || tiled->create(w, h, PixelFormat::Grey, 0)) return RuleWipeResult::Failed;
        tile(*picture, *tiled, false);
        m_rule = std::move(tiled);
    }
    m_capture_layer->set_alpha(255);
    m_vague = vague;
    // The threshold runs from where no rule value has passed it to where all have.
    const double from = -double(vague), to = 255.0 + double(vague);
    m_level = tween_value_cast<int>(from);
    m_mask_target = nullptr;
    auto tween = std::make_unique<CTransitionTween>(
        [self = std::weak_ptr<CStage*>(m_self)](int v) {
            if (auto s = self.lock()) (*s)->m_level = v;
        },
        from, to, time);
    const uint32_t id = ++m_transition_id;
    tween->set_handler([self = std::weak_ptr<CStage*>(m_self), id] {
        if (auto s = self.lock()) (*s)->end_transition(id);
    });
    begin_transition(kTransitionRule, std::move(tween), std::move(on_end));
    return RuleWipeResult::Started;
}

void CStage::take_screenshot() {
    std::shared_ptr<ISurface> shot = m_renderer->create_surface();
    if (!shot || m_renderer->capture(*shot)) shot.reset();
    m_screenshot = std::move(shot);
}

bool CStage::save_screenshot(const std::string& disk_path, int width, int height) {
    if (!m_screenshot) return true;
    ISurface& shot = *m_screenshot;
    const int sw = shot.get_width(), sh = shot.get_height();
    if (sw < 1 || sh < 1 || shot.get_bytes_per_pixel() != 4) return true;
    // The bars are cut from each side. The cut is kept inside the screenshot: it may have
    // been taken at another window size, and with the side cut on the offsets are
    // negative (the picture overflows the window and there is nothing to cut).
    auto cut = [](float offset, int size) {
        const double rounded = std::floor(double(offset) + 0.5);
        return int(std::clamp(rounded, 0.0, double((size - 1) / 2)));
    };
    const int cx = cut(m_offset_x, sw), cy = cut(m_offset_y, sh);
    CSurface scaled;
    std::vector<const uint8_t*> rows(size_t(sh - 2 * cy));
    CSurfaceLock lock(shot);
    bool readable = true;
    for (int y = 0; y < sh - 2 * cy; ++y) {
        const uint8_t* row = shot.get_row(cy + y);
        if (!row) readable = false;
        else rows[size_t(y)] = row + size_t(cx) * 4;
    }
    const bool failed =
        !readable || scale_screenshot(CPixelView{rows.data(), sw - 2 * cx, sh - 2 * cy}, width, height, scaled);
    lock.unlock();
    if (failed) return true;
    return write_png_file(disk_path, scaled);
}

} // namespace corvane
