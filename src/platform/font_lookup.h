#pragma once
// The fonts installed on the system, through fontconfig.
#include <string>
#include <vector>

namespace corvane {

struct CFontFamily {
    std::string name;  // UTF-8
    bool fixed_pitch;
};

// The family names of the installed fonts, asked of fontconfig once per process (the
// query reads every font's cache), sorted and without repeats since fontconfig's own
// order is not stable between runs. A family counts as fixed pitch when any of its faces
// is monospaced or dual-width (CJK monospace fonts are).
const std::vector<CFontFamily>& installed_font_families();

} // namespace corvane
