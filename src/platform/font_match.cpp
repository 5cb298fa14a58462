/*
 * Finds font files through one fontconfig configuration shared by the process. Each lookup builds
 * a pattern for the family (and optionally a character) and applies the configuration's and the
 * default substitutions. It then takes either fontconfig's single best match followed by its
 * sorted list, or only those sorted fonts that contain the character. With no configuration, every
 * lookup returns an empty list.
 */
#include "platform/font_match.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace corvane {

namespace {

// One fontconfig configuration for the process, loaded on first use (it reads every
// font's cache) and destroyed at exit.
FcConfig* config() {
    struct CHolder {
        FcConfig* config = FcInitLoadConfigAndFonts();
        ~CHolder() {
            if (config) FcConfigDestroy(config);
        }
    };
    static CHolder holder;
    return holder.config;
}

bool plain_ascii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

struct CPatternFree {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using CPattern = std::unique_ptr<FcPattern, CPatternFree>;

// A pattern of family `face`, built field by field: a face name is never parsed as
// pattern syntax.
CPattern make_pattern(const std::string& face, uint32_t ch) {
    CPattern p(FcPatternCreate());
    if (!p) return p;
    FcPatternAddString(p.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    if (!plain_ascii(face)) FcPatternAddString(p.get(), FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddBool(p.get(), FC_SCALABLE, FcTrue);
    if (ch) {
        FcCharSet* set = FcCharSetCreate();
        if (set) {
            FcCharSetAddChar(set, ch);
            FcPatternAddCharSet(p.get(), FC_CHARSET, set);
            FcCharSetDestroy(set);
        }
    }
    // Substitution runs before matching, so the configuration's family aliases and default
    // properties take part in the match and the sort.
    FcConfigSubstitute(config(), p.get(), FcMatchPattern);
    FcDefaultSubstitute(p.get());
    return p;
}

bool file_of(FcPattern* font, CFontFile& out) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file || !*file) return false;
    int index = 0;
    // A font with no face index is taken as face 0.
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    out.path = reinterpret_cast<const char*>(file);
    out.index = index;
    return true;
}

std::vector<CFontFile> sorted(const std::string& face, uint32_t ch, size_t limit) {
    std::vector<CFontFile> out;
    if (limit == 0 || !config()) return out;
    CPattern p = make_pattern(face, ch);
    if (!p) return out;
    FcResult result = FcResultNoMatch;
    FcCharSet* coverage = nullptr;
    // Trimming drops fonts that add no new coverage. The combined coverage is not used, so it is
    // freed at once.
    FcFontSet* fonts = FcFontSort(config(), p.get(), FcTrue, &coverage, &result);
    if (coverage) FcCharSetDestroy(coverage);
    for (int i = 0; fonts && i < fonts->nfont && out.size() < limit; ++i) {
        FcPattern* font = fonts->fonts[i];
        // With a character, fonts whose charset lacks it are skipped and do not count toward the
        // limit.
        if (ch) {
            FcCharSet* set = nullptr;
            if (FcPatternGetCharSet(font, FC_CHARSET, 0, &set) != FcResultMatch || !set || !FcCharSetHasChar(set, ch))
                continue;
        }
        CFontFile f;
        if (file_of(font, f)) out.push_back(std::move(f));
    }
    if (fonts) FcFontSetDestroy(fonts);
    return out;
}

} // namespace

std::vector<CFontFile> match_system_fonts(const std::string& face, size_t limit) {
    std::vector<CFontFile> out;
    if (limit == 0 || !config()) return out;
    // The best match first, as fontconfig's matching (with its substitutes) gives it,
    // then the rest of its sorted list.
    CPattern p = make_pattern(face, 0);
    if (!p) return out;
    FcResult result = FcResultNoMatch;
    FcPattern* best = FcFontMatch(config(), p.get(), &result);
    if (best) {
        CFontFile f;
        if (file_of(best, f)) out.push_back(std::move(f));
        FcPatternDestroy(best);
    }
    // The sorted list is asked for one more than the limit because it may repeat the best match,
    // which is dropped by path and index. With limit 2, a best match A and a sorted list A, B, C
    // give A, B.
    if (out.size() < limit)
        for (auto& f : sorted(face, 0, limit + 1))
            if (out.size() < limit && (out.empty() || f.path != out[0].path || f.index != out[0].index))
                out.push_back(std::move(f));
    return out;
}

std::vector<CFontFile> system_fonts_with_char(const std::string& face, uint32_t ch, size_t limit) {
    // 0 is refused here because sorted treats 0 as no character filter.
    if (ch == 0) return {};
    return sorted(face, ch, limit);
}

} // namespace corvane
