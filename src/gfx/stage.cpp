#include "gfx/stage.h"

#include <cmath>
#include <cstring>

#include "app/dynamic_variables.h"
#include "display/corvane_layer.h"
#include "display/layer.h"
#include "display/pointer.h"
#include "fs/file_factory.h"
#include "gfx/image_loader.h"
#include "gfx/renderer.h"
#include "gfx/software_renderer.h"
#include "gfx/surface.h"
#include "gfx/surface_manager.h"

namespace corvane {

namespace {

constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

// Repeats `picture` over `target` from its top-left corner, rows and columns wrapping.
void tile(ISurface& picture, ISurface& target) {
    const int pw = picture.get_width(), ph = picture.get_height();
    if (pw <= 0 || ph <= 0 || picture.get_format() == kFormatGrey || target.get_format() == kFormatGrey) return;
    picture.lock();
    target.lock();
    for (int y = 0; y < target.get_height(); ++y) {
        const uint8_t* src = picture.get_row(y % ph);
        uint8_t* dst = target.get_row(y);
        if (!src || !dst) break;
        for (int x = 0; x < target.get_width(); ++x) {
            std::memcpy(dst + size_t(x) * 4, src + size_t(x % pw) * 4, 4);
            dst[size_t(x) * 4 + 3] = 255;  // the bars are opaque whatever the picture says
        }
    }
    target.update();
    target.unlock();
    picture.unlock();
}

} // namespace

CStage::CStage(IPresenter* presenter, int client_width, int client_height) {
    auto& reg = CDynamicVariables::instance();
    if (client_width <= 0) client_width = reg.get_int("ini.Width");
    if (client_height <= 0) client_height = reg.get_int("ini.Height");
    if (client_width <= 0) client_width = kDefaultWidth;
    if (client_height <= 0) client_height = kDefaultHeight;

    m_renderer = choose_renderer(presenter, client_width, client_height, m_software);
    if (!m_renderer) {
        m_failed = true;
        auto fallback = std::make_shared<CSoftwareRenderer>();
        fallback->initialize(nullptr, 1, 1);
        m_renderer = fallback;
        m_software = true;
    }
    m_factory = std::make_shared<CCorvanePackFileFactory>();
    m_loaders = make_standard_loaders(m_factory);
    m_surfaces = std::make_shared<CSurfaceManager>(m_renderer, m_loaders);
    reset_root();

    m_logical_width = reg.get_int("ini.Width");
    m_logical_height = reg.get_int("ini.Height");
    if (m_logical_width <= 0) m_logical_width = m_renderer->get_width();
    if (m_logical_height <= 0) m_logical_height = m_renderer->get_height();
    float s, x, y;
    layout(s, x, y);
}

CStage::~CStage() {
    // The tree releases its images into the manager; it must go first.
    m_root.reset();
}

void CStage::reset_root() {
    m_root = std::make_shared<CCorvaneLayer>(m_renderer, m_surfaces);
    m_clear_count = 2;
}

void CStage::layout(float& input_scale, float& offset_x, float& offset_y) {
    const float wr = float(m_renderer->get_width()), hr = float(m_renderer->get_height());
    const float lw = float(m_logical_width), lh = float(m_logical_height);
    const float sx = wr / lw, sy = hr / lh;
    const bool side_cut = CDynamicVariables::instance().get_bool("ini.SideCut");
    m_scale = 1.0f;
    m_offset_x = m_offset_y = 0.0f;
    m_bars_visible = false;
    input_scale = 1.0f;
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
    offset_x = m_offset_x;
    offset_y = m_offset_y;
}

void CStage::make_bars(int bar_width, int bar_height, int second_left, int second_top) {
    m_bars[0].reset();
    m_bars[1].reset();
    m_bar_surface.reset();
    // A rounding to 0 leaves nothing to cover.
    if (bar_width <= 0 || bar_height <= 0) return;
    m_bar_surface = make_surface(bar_width, bar_height, kFormatOpaque);
    if (!m_bar_surface) return;
    m_bar_surface->fill(0xFF000000u);
    const std::string& side = CDynamicVariables::instance().get_string("ini.SidePicture");
    if (!side.empty()) {
        // A side picture that does not load is ignored: the bars stay black.
        auto picture = std::make_shared<CSurface>();
        if (!m_loaders->load_file(picture, side)) tile(*picture, *m_bar_surface);
    }
    for (int i = 0; i < 2; ++i) {
        m_bars[i] = m_renderer->create_layer();
        m_bars[i]->set_image(m_bar_surface);
    }
    m_bars[1]->set_left(second_left);
    m_bars[1]->set_top(second_top);
    m_bars_visible = true;
}

void CStage::update() {
    m_root->prepare(m_stage_matrix, 255.0f);
    // Sliders and message layers join the pass here, in that order, once they exist.
    m_renderer->get_pointer_context()->run_pending();
}

void CStage::draw(bool minimized) {
    if (minimized) return;
    // Everything the picture depends on: the front tree's properties, images and child
    // lists, and the bars. Equal to the last presented frame means nothing to do.
    uint64_t signature = mix_signature(m_root->get_content_signature(), m_bars_visible ? 1 : 0);
    if (m_presented && m_clear_count == 0 && signature == m_presented_signature) return;
    m_presented = true;
    m_presented_signature = signature;
    m_renderer->begin_scene();
    if (m_clear_count > 0) {
        m_renderer->clear();
        --m_clear_count;
    } else if (m_root->get_children().empty()) {
        m_renderer->clear();
    }
    m_root->draw(m_stage_matrix, 255.0f);
    // Above the tree, in this order, as each arrives: the transition picture, the
    // sliders, the message layers that are not hidden.
    if (m_bars_visible) {
        for (auto& bar : m_bars)
            if (bar) bar->draw(m_plain_matrix, 255.0f);
    }
    m_renderer->end_scene();
}

void CStage::flip() {
    // A running transition's state and mask are dropped here once transitions exist.
    m_root->commit_back();
}

void CStage::finish_effect() {
    // Transitions arrive here; with none running there is nothing to cut short.
}

} // namespace corvane
