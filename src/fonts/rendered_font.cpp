/*
 * Opens a pre-rendered font by building the .rft name from face and size and reads its line
 * metrics and glyph kind once, in open. It then serves each glyph by selecting the code's entry in
 * the CRenderedFontFile view and decoding that entry through the image loaders into one reused
 * scratch surface. Every method returns true on failure. get_glyph needs a successful open first,
 * and the pixels it hands out point into the scratch surface that the next decode loads into
 * again.
 */
#include "fonts/rendered_font.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "base/ini.h"
#include "fonts/rendered_font_file.h"
#include "gfx/image_loader.h"
#include "gfx/surface.h"

namespace corvane {

namespace {

// An integer of the property text; anything that is not one counts as 0.
int32_t property(const CIni& ini, const char* key) {
    // strtoll reads leading base-10 digits and ignores what follows, so "12px" gives 12. No
    // digits, or a value beyond long long, gives 0, and "3000000000" is clamped to INT32_MAX.
    const std::string& text = ini.get("FONT", key);
    // Cleared first because strtoll sets errno only on error.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE) return 0;
    return int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// Property text larger than this is no property text.
constexpr int64_t kMaxPropertyText = 1 << 20;

} // namespace

CRenderedFont::CRenderedFont(std::shared_ptr<CFileFactory> files, std::shared_ptr<CImageLoaders> loaders)
    : CRenderedFont(std::make_shared<CRenderedFontFile>(std::move(files)), std::move(loaders)) {}

CRenderedFont::CRenderedFont(std::shared_ptr<CRenderedFontFile> opener, std::shared_ptr<CImageLoaders> loaders)
    : m_loaders(loaders ? std::move(loaders) : make_standard_loaders()), m_file(std::move(opener)),
      m_scratch(std::make_shared<CSurface>()) {}

CRenderedFont::~CRenderedFont() = default;

// The charset is ignored. For face "serif" and size 16 the name is "serif_16.rft", and asking for
// the name already open keeps the font as it is.
bool CRenderedFont::open(const std::string& face, int, int size, bool bold, bool italic) {
    if (bold || italic || !m_file || size < 0 || size > 255) return true;
    const std::string name = face + "_" + std::to_string(size) + ".rft";
    if (name == m_name) return false;
    int32_t metrics[4] = {0, 0, 0, 0};
    bool color = false;
    // Code 0 has an entry only in the rft3 ranges, where entry 0 is the property text. Other
    // magics fail here and are probed with 'A' instead, and those files give their colour kind
    // themselves.
    if (!m_file->open_glyph(name, 0)) {
        const int64_t length = m_file->size();
        std::vector<uint8_t> bytes;
        if (length < 0 || length > kMaxPropertyText || read_whole_file(*m_file, bytes)) return true;
        const std::string text(bytes.begin(), bytes.end());
        CIni ini;
        ini.parse(text.c_str());
        metrics[0] = property(ini, "STRIKEOUT_SIZE");
        metrics[1] = property(ini, "STRIKEOUT_POSITION");
        metrics[2] = property(ini, "UNDERSCORE_SIZE");
        metrics[3] = property(ini, "UNDERSCORE_POSITION");
        color = property(ini, "COLOR_32") != 0;
    } else if (!m_file->open_glyph(name, 'A')) {
        color = m_file->is_color();
    } else {
        return true;
    }
    // Members change only after every check has passed, so a failed open leaves the previous font
    // in use.
    m_strikeout_size = metrics[0];
    m_strikeout_position = metrics[1];
    m_underline_size = metrics[2];
    m_underline_position = metrics[3];
    m_color = color;
    m_name = name;
    m_size = uint8_t(size);
    return false;
}

bool CRenderedFont::get_glyph(uint16_t code, CGlyphBitmap& out) {
    if (m_name.empty()) return true;
    if (m_file->open_glyph(m_name, code)) {
        const bool half = code == 0x20, full = is_fullwidth_space(code, m_code_mode);
        if (!half && !full) return true;
        out = CGlyphBitmap();
        // An odd size rounds the half-width space up: size 15 gives advance 8.
        out.advance = half ? (m_size + 1) / 2 : m_size;
        out.cell_height = m_size;
        return false;
    }
    // The loaders read through m_file, whose selected entry looks like a whole image file to them.
    if (m_loaders->load(m_scratch, m_file)) return true;
    // The file's kind decides the pixel size: an image of the other kind would be read
    // with the wrong number of bytes per pixel.
    const PixelFormat format = m_scratch->get_format();
    const bool color_image = format == PixelFormat::Alpha || format == PixelFormat::Opaque;
    if (m_color ? !color_image : format != PixelFormat::Grey) return true;
    const uint8_t* pixels = m_scratch->get_row(0);
    if (!pixels) return true;
    out = CGlyphBitmap();
    out.pixels = pixels;
    out.advance = out.width = m_scratch->get_width();
    out.cell_height = out.height = m_scratch->get_height();
    out.bytes_per_pixel = m_color ? 4 : 1;
    out.pitch = m_scratch->get_pitch();
    return false;
}

} // namespace corvane
