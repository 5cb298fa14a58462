#pragma once
// Finding installed font files through fontconfig: by family name, and by a character
// that a font lacks.
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct CFontFile {
    std::string path;
    int index = 0;  // face index within the file
};

// The installed fonts fontconfig prefers for the family `face` (UTF-8), best first: the
// family itself when installed, else fontconfig's substitutes. A face that is not plain
// ASCII asks for Japanese coverage too. At most `limit` files; none when no font is
// installed.
std::vector<CFontFile> match_system_fonts(const std::string& face, size_t limit = 1);

// Installed fonts that have the character `ch`, in fontconfig's order of preference for
// `face`; at most `limit`.
std::vector<CFontFile> system_fonts_with_char(const std::string& face, uint32_t ch, size_t limit = 1);

} // namespace corvane
