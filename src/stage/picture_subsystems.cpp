/*
 * Sets up an engine's picture. A client size is chosen, a renderer is picked for it, and three
 * subsystems are added to the engine in order: the display over that renderer, the message layers,
 * and the stage. When no renderer is chosen, a 1 x 1 software one stands in and the stage is
 * marked failed. The returned reference points into the stage the engine owns.
 */
#include "stage/picture_subsystems.h"

#include "display/display.h"
#include "engine/corvane.h"
#include "fonts/font_renderer.h"
#include "gfx/software_renderer.h"
#include "text/messages.h"

namespace corvane {

namespace {
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;
} // namespace

CStage& add_picture_subsystems(CCorvane& engine, IPresenter* presenter, int client_width, int client_height,
                               const CRendererOptions& renderer_options) {
    const CDynamicVariables& settings = engine.settings();
    const CIniSettings& ini = settings.ini;
    // Each side falls back on its own: first the argument, then the ini size, then 800 x 600. With
    // width 0 and ini width 0, the renderer gets 800.
    if (client_width <= 0) client_width = ini.width;
    if (client_height <= 0) client_height = ini.height;
    if (client_width <= 0) client_width = kDefaultWidth;
    if (client_height <= 0) client_height = kDefaultHeight;

    CStage::CConfig config;
    // These may stay 0; the stage then takes the renderer's size as its logical size.
    config.logical_width = ini.width;
    config.logical_height = ini.height;
    config.side_cut = ini.side_cut;
    config.side_picture = ini.side_picture;
    const bool force_software = settings.has_argument("fsr") || ini.force_software_render;
    CRendererChoice choice = choose_renderer(presenter, renderer_options.gl, client_width, client_height,
                                             renderer_options.request, force_software);
    std::shared_ptr<IGraphicsRenderer> renderer = std::move(choice.renderer);
    config.software = choice.software;
    config.renderer_report = std::move(choice.report);
    if (!renderer) {
        // The engine must never meet a null renderer: it draws into a 1 x 1 screen that
        // nobody sees, and start-up reports the failure.
        auto fallback = std::make_shared<CSoftwareRenderer>();
        (void)fallback->initialize(nullptr, 1, 1);
        renderer = std::move(fallback);
        config.software = true;
        config.failed = true;
    }
    auto display = std::make_unique<CDisplay>(renderer, ini.surface_cache_size);
    // The reference is taken before ownership moves into the engine.
    CDisplay& d = *display;
    engine.add_subsystem(std::move(display));
    // Message layers after the display (a new tree first), before the stage that draws
    // them.
    engine.add_subsystem(std::make_unique<CMessages>(engine, d, [files = d.file_factory(), loaders = d.loaders()] {
        return make_standard_font_chain(files, loaders);
    }));
    auto stage = std::make_unique<CStage>(d, engine.tweens(), std::move(config));
    CStage& s = *stage;
    engine.add_subsystem(std::move(stage));
    return s;
}

} // namespace corvane
