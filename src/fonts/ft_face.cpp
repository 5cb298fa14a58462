#include "fonts/ft_face.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include "gfx/surface.h"

namespace corvane {
namespace {

// The largest glyph rasterised, in ems of its size: far past the widest ligature or
// tallest mark of a real font.
constexpr int64_t kMaxGlyphEms = 8;

} // namespace

CFtFace::~CFtFace() {
    if (m_face) FT_Done_Face(m_face);
    if (m_library) FT_Done_FreeType(m_library);
}

bool CFtFace::check() {
    // A face that cannot be scaled has no outline to rasterise at a requested size.
    return m_face == nullptr || m_face->units_per_EM == 0 || !FT_IS_SCALABLE(m_face);
}

std::shared_ptr<CFtFace> CFtFace::from_memory(std::vector<uint8_t> bytes, int index) {
    std::shared_ptr<CFtFace> f(new CFtFace());
    f->m_bytes = std::move(bytes);
    if (f->m_bytes.empty() || FT_Init_FreeType(&f->m_library) != 0) return nullptr;
    if (FT_New_Memory_Face(f->m_library, f->m_bytes.data(), FT_Long(f->m_bytes.size()), index, &f->m_face) != 0) {
        f->m_face = nullptr;
        return nullptr;
    }
    if (f->check()) return nullptr;
    return f;
}

std::shared_ptr<CFtFace> CFtFace::from_path(const std::string& path, int index) {
    std::shared_ptr<CFtFace> f(new CFtFace());
    if (FT_Init_FreeType(&f->m_library) != 0) return nullptr;
    if (FT_New_Face(f->m_library, path.c_str(), index, &f->m_face) != 0) {
        f->m_face = nullptr;
        return nullptr;
    }
    if (f->check()) return nullptr;
    return f;
}

bool CFtFace::apply_size(int size) {
    if (size == m_applied) return false;
    if (size < 1) return true;
    FT_Size_RequestRec req;
    std::memset(&req, 0, sizeof req);
    req.type = FT_SIZE_REQUEST_TYPE_CELL;
    req.width = 0;
    req.height = FT_Long(size) * 64;
    req.horiResolution = 0;
    req.vertResolution = 0;
    if (FT_Request_Size(m_face, &req) != 0) {
        m_applied = -1;
        return true;
    }
    m_applied = size;
    return false;
}

int CFtFace::ascent() const {
    if (!m_face->size || m_face->units_per_EM == 0) return 0;
    return int(int64_t(m_face->ascender) * m_face->size->metrics.y_ppem / m_face->units_per_EM);
}

int CFtFace::to_pixels(int64_t units) const {
    if (!m_face->size || m_face->units_per_EM == 0) return 0;
    return int(std::lround(double(units) * m_face->size->metrics.y_ppem / m_face->units_per_EM));
}

bool CFtFace::render(uint32_t ch, bool bold, bool italic, int ascent, int cell, CGlyphBitmap& out,
                     std::vector<uint8_t>& buffer) {
    const FT_UInt index = ch ? FT_Get_Char_Index(m_face, ch) : 0;
    if (index == 0) return true;
    FT_GlyphSlot slot = m_face->glyph;
    // Synthetic styles work on the outline: no embedded bitmaps.
    if (FT_Load_Glyph(m_face, index, FT_LOAD_NO_HINTING | (bold || italic ? FT_LOAD_NO_BITMAP : 0)) != 0) return true;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        if (bold) FT_GlyphSlot_Embolden(slot);
        if (italic) FT_GlyphSlot_Oblique(slot);
        // A hostile outline can span far more than any text needs; rasterising it would
        // take seconds and gigabytes before the glyph is refused by the surface limit.
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        const int64_t em = std::max<int64_t>({m_face->size->metrics.x_ppem, m_face->size->metrics.y_ppem, 8});
        const int64_t limit = std::min<int64_t>(kMaxGlyphEms * em, kMaxSurfaceSide);
        if ((int64_t(box.xMax) - box.xMin) / 64 > limit || (int64_t(box.yMax) - box.yMin) / 64 > limit) return true;
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return true;
    } else if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
        return true;
    }
    const FT_Bitmap& bm = slot->bitmap;
    out = CGlyphBitmap();
    const int w = int(bm.width), h = int(bm.rows);
    if (w > 0 && h > 0 && bm.buffer) {
        // Copied out of the glyph slot: the face is shared, and another font's next glyph
        // would overwrite the slot while this glyph is still in use.
        buffer.resize(size_t(w) * size_t(h));
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.num_grays == 256 && bm.pitch > 0) {
            for (int y = 0; y < h; ++y)
                std::memcpy(buffer.data() + size_t(y) * size_t(w), bm.buffer + size_t(y) * size_t(bm.pitch), size_t(w));
        } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO || bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            // An embedded bitmap strike or a coverage of fewer levels: as 0..255, rows
            // top first whatever the bitmap's direction.
            const int levels = bm.pixel_mode == FT_PIXEL_MODE_GRAY ? std::max<int>(bm.num_grays, 2) : 2;
            for (int y = 0; y < h; ++y) {
                const uint8_t* src = bm.pitch >= 0 ? bm.buffer + size_t(y) * size_t(bm.pitch)
                                                   : bm.buffer + size_t(h - 1 - y) * size_t(-bm.pitch);
                uint8_t* d = buffer.data() + size_t(y) * size_t(w);
                for (int x = 0; x < w; ++x) {
                    const int v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((src[x >> 3] >> (7 - (x & 7))) & 1)
                                                                       : src[x];
                    d[x] = uint8_t(std::min(255, v * 255 / (levels - 1)));
                }
            }
        } else {
            return true;
        }
        out.pixels = buffer.data();
        out.pitch = w;
        out.width = w;
        out.height = h;
    }
    // A hostile font can give any numbers: they are held far below integer overflow
    // (a glyph box past the largest surface side is refused later anyway).
    auto hold = [](int64_t v) { return int(std::clamp<int64_t>(v, 0, int64_t(1) << 20)); };
    out.bytes_per_pixel = 1;
    out.x_offset = hold(slot->bitmap_left);
    out.y_offset = hold(int64_t(ascent) - slot->bitmap_top);
    out.advance = std::max(hold(slot->advance.x / 64), out.x_offset + out.width);
    out.cell_height = std::max(hold(cell), out.y_offset + out.height);
    return false;
}

} // namespace corvane
