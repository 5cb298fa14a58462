/*
 * Keeps one FreeType face per face name in a process-wide table, each entry counting the fonts
 * that hold it. open looks first at the face this font already holds, then at the table, and only
 * then reads the file. Each font counts itself once per face name, and release gives that count
 * back, dropping the table entry when it reaches zero. Because fonts sharing a face may want
 * different sizes, get_glyph reapplies this font's size before every glyph.
 */
#include "fonts/freetype_font.h"

#include <map>

#include "fonts/ft_face.h"
#include "fonts/sjis_unicode.h"
#include "fs/file_factory.h"
#include "fs/pack_file.h"
#include "gfx/image_loader.h"

namespace corvane {

class CFreeTypeFont::COneFont {
public:
    std::shared_ptr<CFtFace> face;
    // Fonts counted as holding the face; at zero the table entry is erased.
    int uses = 0;
};

namespace {

std::map<std::string, std::shared_ptr<CFreeTypeFont::COneFont>>& face_table() {
    // A function-local static, made on the first call and shared by every font.
    static std::map<std::string, std::shared_ptr<CFreeTypeFont::COneFont>> table;
    return table;
}

} // namespace

CFreeTypeFont::CFreeTypeFont(std::shared_ptr<CFileFactory> files)
    : m_files(files ? std::move(files) : std::make_shared<CCorvanePackFileFactory>()) {}

CFreeTypeFont::~CFreeTypeFont() { release(); }

int CFreeTypeFont::use_count(const std::string& face) {
    auto& table = face_table();
    auto it = table.find(face);
    return it == table.end() ? 0 : it->second->uses;
}

void CFreeTypeFont::release() {
    if (!m_one) return;
    // The entry is found by m_face, the name this font opened it under.
    if (--m_one->uses <= 0) face_table().erase(m_face);
    m_one.reset();
    m_face.clear();
}

bool CFreeTypeFont::open(const std::string& face, int, int size, bool bold, bool italic) {
    // The size is a byte of the font (and of the glyph key).
    if (bold || italic || size < 1 || size > 255) return true;
    // Same face at the same size: nothing to change.
    if (m_one && face == m_face && size == m_size) return false;
    std::shared_ptr<COneFont> one;
    bool counted = false;
    // Same face at another size reuses the held entry without counting this font a second time.
    if (m_one && face == m_face) {
        one = m_one;
    } else {
        auto& table = face_table();
        auto it = table.find(face);
        if (it != table.end()) {
            one = it->second;
        } else {
            std::shared_ptr<CFile> file = m_files->create();
            // A true return from the file's open is failure.
            if (file->open(face.c_str())) return true;
            // A loose font file is mapped by FreeType: only the parts it reads take memory
            // (a CJK font is megabytes). One inside a pack is read whole.
            std::shared_ptr<CFtFace> ft;
            auto* pack = dynamic_cast<CPackFile*>(file.get());
            if (pack && pack->entry_file().empty()) ft = CFtFace::from_path(to_disk_name(face));
            // When mapping the path gives no face, the bytes are read instead.
            if (!ft) {
                std::vector<uint8_t> bytes;
                if (read_whole_file(*file, bytes)) return true;
                ft = CFtFace::from_memory(std::move(bytes));
            }
            if (!ft) return true;
            one = std::make_shared<COneFont>();
            one->face = std::move(ft);
            table.emplace(face, one);
        }
        ++one->uses;
        counted = true;
    }
    // On a failed size the count just taken is given back, so a newly loaded face that no font
    // holds leaves the table.
    if (one->face->apply_size(size)) {
        if (counted && --one->uses <= 0) face_table().erase(face);
        return true;
    }
    // Counted means a different face from the one held, whose count is released before the new one
    // is taken.
    if (counted) release();
    m_one = std::move(one);
    m_face = face;
    m_size = uint8_t(size);
    // The ascent at this size is later passed to render, together with m_size as the cell height.
    m_ascent = m_one->face->ascent();
    return false;
}

bool CFreeTypeFont::get_glyph(uint16_t code, CGlyphBitmap& out) {
    if (!m_one) return true;
    // Another font may have set the shared face to its own size.
    if (m_one->face->apply_size(m_size)) return true;
    const uint32_t ch = code_to_unicode(code, m_code_mode);
    return m_one->face->render(ch, false, false, m_ascent, m_size, out, m_buffer);
}

} // namespace corvane
