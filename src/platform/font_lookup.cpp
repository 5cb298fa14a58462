/*
 * Lists the installed font families once per process through fontconfig. Each font's family and
 * spacing is queried from a private configuration, folded into a map sorted by name, and copied
 * out as a vector that every later call shares.
 */
#include "platform/font_lookup.h"

#include <fontconfig/fontconfig.h>

#include <map>

namespace corvane {

const std::vector<CFontFamily>& installed_font_families() {
    static const std::vector<CFontFamily> families = [] {
        std::map<std::string, bool> found;
        // A configuration of our own, destroyed below: the process-wide one would stay
        // allocated until exit.
        FcConfig* config = FcInitLoadConfigAndFonts();
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SPACING, static_cast<char*>(nullptr));
        // An empty pattern matches every font. If any fontconfig object could not be made, the
        // list stays empty.
        FcFontSet* fonts = (config && pattern && objects) ? FcFontList(config, pattern, objects) : nullptr;
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            FcPattern* font = fonts->fonts[i];
            FcChar8* family = nullptr;
            if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch || !family || !*family) continue;
            int spacing = FC_PROPORTIONAL;
            bool fixed = FcPatternGetInteger(font, FC_SPACING, 0, &spacing) == FcResultMatch && spacing >= FC_DUAL;
            // A family seen again only ORs in its flag, so one face at FC_DUAL spacing or above
            // makes the whole family fixed pitch.
            found[reinterpret_cast<const char*>(family)] |= fixed;
        }
        if (fonts) FcFontSetDestroy(fonts);
        if (objects) FcObjectSetDestroy(objects);
        if (pattern) FcPatternDestroy(pattern);
        if (config) FcConfigDestroy(config);
        std::vector<CFontFamily> out;
        for (auto& [name, fixed] : found) out.push_back({name, fixed});
        return out;
    }();
    return families;
}

} // namespace corvane
