#include "gfx/software_renderer.h"

#include <cstring>

#include "platform/presenter.h"

namespace corvane {

bool CSoftwareRenderer::initialize(IPresenter* presenter, int width, int height) {
    m_screen.reset();
    m_target.reset();
    m_presenter = presenter;
    auto screen = std::make_shared<CSurface>();
    // An empty or absurd client area cannot be drawn into.
    if (screen->create(width, height, PixelFormat::Alpha, 0)) return true;
    m_screen = std::move(screen);
    return false;
}

void CSoftwareRenderer::clear() {
    if (m_screen) m_screen->clear();
}

int CSoftwareRenderer::get_width() const { return m_screen ? m_screen->get_width() : 0; }
int CSoftwareRenderer::get_height() const { return m_screen ? m_screen->get_height() : 0; }

std::shared_ptr<ISurface> CSoftwareRenderer::get_target() {
    if (m_target) return m_target;
    return m_screen;
}

bool CSoftwareRenderer::capture(ISurface& out) {
    if (!m_screen) return true;
    const int w = m_screen->get_width(), h = m_screen->get_height();
    if (out.create(w, h, PixelFormat::Opaque, 0)) return true;
    out.lock();
    for (int y = 0; y < h; ++y) {
        uint8_t* d = out.get_row(y);
        const uint8_t* s = m_screen->get_row(y);
        if (!d || !s) continue;
        std::memcpy(d, s, size_t(w) * 4);
        // A format-1 picture is opaque: its fourth byte says so.
        for (int x = 0; x < w; ++x) d[x * 4 + 3] = 255;
    }
    out.update();
    out.unlock();
    return false;
}

std::shared_ptr<ISurface> CSoftwareRenderer::create_surface() {
    return std::make_shared<CSurface>();
}

void CSoftwareRenderer::present() {
    if (!m_presenter || !m_screen) return;
    m_presenter->present(m_screen->get_row(0), m_screen->get_width(), m_screen->get_height(),
                         m_screen->get_pitch());
}

std::shared_ptr<IGraphicsRenderer> choose_renderer(IPresenter* presenter, int client_width, int client_height,
                                                   bool force_software, bool& software_mode) {
    // With no hardware renderer yet, every start runs the software one.
    (void)force_software;
    auto renderer = std::make_shared<CSoftwareRenderer>();
    if (renderer->initialize(presenter, client_width, client_height)) return nullptr;
    software_mode = true;
    return renderer;
}

} // namespace corvane
