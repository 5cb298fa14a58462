/*
 * Builds the chain of fonts, in the order they are tried: outline font files, then rendered fonts,
 * then system fonts.
 */
#include "fonts/font_renderer.h"

#include "fonts/freetype_font.h"
#include "fonts/rendered_font.h"
#include "fonts/system_font.h"

namespace corvane {

std::vector<std::shared_ptr<CFont>> make_standard_font_chain(std::shared_ptr<CFileFactory> files,
                                                             std::shared_ptr<CImageLoaders> loaders) {
    // Both file-reading fonts share `files`; only the rendered font gets the loaders.
    return {std::make_shared<CFreeTypeFont>(files), std::make_shared<CRenderedFont>(files, std::move(loaders)),
            std::make_shared<CSystemFont>()};
}

} // namespace corvane
