/*
 * Maps a character code to its entry in an .rft table through per-magic code ranges, then exposes
 * that entry as a bounded file through the CFile calls. open_glyph keeps the underlying file open
 * while the same name is asked for. It reads the entry's 8-byte pair and records its start and
 * length, and read, seek, tell and size then work relative to that start and stop at that length.
 * open selects a whole file instead. The rft3 charset is looked up once per name and kept in a
 * process-wide map.
 */
#include "fonts/rendered_font_file.h"

#include <cstring>
#include <map>

#include "base/ini.h"
#include "fs/file_factory.h"

namespace corvane {

namespace {

struct CRange {
    uint16_t first, last;
};

// Inclusive ranges laid end to end: a code's index counts every code of the ranges before its own.
constexpr CRange kRft0[] = {{33, 126}, {161, 223}, {0x8141, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
constexpr CRange kRft1[] = {{33, 126}, {161, 223}, {0x8140, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
// Code 0 comes first, so each other code's index is one higher than in kRft1.
constexpr CRange kRft3[] = {{0, 0}, {33, 126}, {161, 223}, {0x8140, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
constexpr CRange kRft3Utf8[] = {{0, 0}, {33, 126}, {128, 0xD7FF}, {0xE000, 0xFFFF}};

// With kRft0, code 33 gives index 0 and code 161 gives 94, after the 94 codes of 33..126.
template <size_t N>
bool find_index(const CRange (&ranges)[N], uint16_t code, uint32_t& index) {
    uint32_t before = 0;
    for (const CRange& r : ranges) {
        if (code >= r.first && code <= r.last) {
            index = before + uint32_t(code - r.first);
            return true;
        }
        before += uint32_t(r.last - r.first) + 1;
    }
    return false;
}

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The rft3 files whose CHARSET has been read: file name -> is UTF-8.
std::map<std::string, bool>& rft3_charsets() {
    // Never cleared; keyed by the name asked for, not the name that opened.
    static std::map<std::string, bool> table;
    return table;
}

// Property text larger than this is no property text.
constexpr int64_t kMaxPropertyText = 1 << 20;

} // namespace

bool rft_entry_index(int magic, bool utf8, uint16_t code, uint32_t& index) {
    switch (magic) {
    case 0: return find_index(kRft0, code, index);
    case 1:
    // rft2 shares rft1's ranges; only its colour kind differs.
    case 2: return find_index(kRft1, code, index);
    case 3: return utf8 ? find_index(kRft3Utf8, code, index) : find_index(kRft3, code, index);
    default: return false;
    }
}

CRenderedFontFile::CRenderedFontFile(std::shared_ptr<CFileFactory> files)
    : m_files(files ? std::move(files) : std::make_shared<CCorvanePackFileFactory>()) {}

CRenderedFontFile::~CRenderedFontFile() = default;

// The clone shares only the file factory and starts with nothing open or selected.
std::shared_ptr<CFile> CRenderedFontFile::clone() const { return std::make_shared<CRenderedFontFile>(m_files); }

bool CRenderedFontFile::open_file(const std::string& name) {
    // m_magic is -1 after open(), so a name opened that way is opened again here to read its
    // magic.
    if (m_file && m_name == name && m_magic >= 0) return false;
    close();
    auto file = m_files->create();
    std::string disk_name = name;
    if (file->open(disk_name.c_str())) {
        disk_name = name + ".rft";
        if (file->open(disk_name.c_str())) return true;
    }
    const int64_t size = file->size();
    uint8_t magic[4];
    if (size < 4 || file->seek(0, 0) != 0 || file->read(magic, 4) != 4) return true;
    // Three bytes "rft" followed by a digit from '0' to '3'.
    if (std::memcmp(magic, "rft", 3) != 0 || magic[3] < '0' || magic[3] > '3') return true;
    m_file = std::move(file);
    m_name = name;
    m_disk_name = disk_name;
    m_file_size = size;
    m_magic = magic[3] - '0';
    m_format = m_magic == 2 ? 1 : m_magic;
    m_color = m_magic == 2;
    return false;
}

bool CRenderedFontFile::read_entry(uint32_t index, int64_t& start, int64_t& length) {
    // The table starts after the 4-byte magic, 8 bytes per entry, so entry 2 is read from bytes 20
    // to 27. Both halves are unsigned 32-bit, so start + length cannot overflow int64.
    const int64_t at = 4 + 8 * int64_t(index);
    uint8_t pair[8];
    if (at + 8 > m_file_size || m_file->seek(at, 0) != 0 || m_file->read(pair, 8) != 8) return true;
    start = le32(pair);
    length = le32(pair + 4);
    // No entry, or one that promises bytes the file does not have.
    return length == 0 || start + length > m_file_size;
}

bool CRenderedFontFile::rft3_is_utf8() {
    auto& table = rft3_charsets();
    auto it = table.find(m_name);
    if (it != table.end()) return it->second;
    bool utf8 = false;
    int64_t start = 0, length = 0;
    if (!read_entry(0, start, length) && length <= kMaxPropertyText) {
        std::string text(size_t(length), '\0');
        if (m_file->seek(start, 0) == 0 && m_file->read(text.data(), uint64_t(length)) == uint64_t(length)) {
            CIni ini;
            ini.parse(text.c_str());
            utf8 = ini.get("FONT", "CHARSET") == "UTF-8";
        }
    }
    // Stored even when entry 0 could not be read, so such a file counts as not UTF-8 for the rest
    // of the process.
    table.emplace(m_name, utf8);
    return utf8;
}

bool CRenderedFontFile::open_glyph(const std::string& name, uint16_t code) {
    // Cleared first so that any failure below leaves nothing selected: reads then return 0 and
    // seeks -1.
    m_selected = false;
    m_start = m_length = m_pos = 0;
    if (open_file(name)) return true;
    const bool utf8 = m_magic == 3 && rft3_is_utf8();
    uint32_t index = 0;
    if (!rft_entry_index(m_magic, utf8, code, index)) return true;
    int64_t start = 0, length = 0;
    if (read_entry(index, start, length)) return true;
    m_start = start;
    m_length = length;
    m_selected = true;
    return false;
}

bool CRenderedFontFile::open(const char* name) {
    m_selected = false;
    close();
    auto file = m_files->create();
    if (!name || file->open(name)) return true;
    const int64_t size = file->size();
    if (size < 0) return true;
    m_file = std::move(file);
    m_name = m_disk_name = name;
    m_file_size = size;
    m_start = 0;
    m_length = size;
    m_pos = 0;
    m_selected = true;
    return false;
}

// Seeks the underlying file on every read because read_entry and rft3_is_utf8 move its position.
// With length 100 and position 90, asking for 50 bytes reads 10.
uint64_t CRenderedFontFile::read(void* buffer, uint64_t count) {
    if (!m_selected || m_pos >= m_length) return 0;
    const uint64_t left = uint64_t(m_length - m_pos);
    if (count > left) count = left;
    if (m_file->seek(m_start + m_pos, 0) != 0) return 0;
    const uint64_t got = m_file->read(buffer, count);
    m_pos += int64_t(got);
    return got;
}

// Origins 0, 1 and 2 count from the entry's start, the current position and the entry's end. It
// returns 0 on success, 1 for a bad origin or target, and -1 when nothing is selected.
int CRenderedFontFile::seek(int64_t offset, int origin) {
    if (!m_selected) return -1;
    int64_t base;
    switch (origin) {
    case 0: base = 0; break;
    case 1: base = m_pos; break;
    case 2: base = m_length; break;
    default: return 1;
    }
    // Offsets come from decoders reading untrusted data: no overflow on the way.
    if ((offset > 0 && base > INT64_MAX - offset) || (offset < 0 && base < INT64_MIN - offset)) return 1;
    const int64_t target = base + offset;
    // The end itself is a valid position; reads there return 0.
    if (target < 0 || target > m_length) return 1;
    m_pos = target;
    return 0;
}

int64_t CRenderedFontFile::tell() { return m_selected ? m_pos : -1; }

int64_t CRenderedFontFile::size() { return m_selected ? m_length : -1; }

// Returns 0 when a file was open, -1 otherwise.
int CRenderedFontFile::close() {
    const bool was_open = m_file != nullptr;
    m_file.reset();
    m_name.clear();
    m_disk_name.clear();
    m_file_size = 0;
    m_magic = m_format = -1;
    m_color = false;
    m_selected = false;
    m_start = m_length = m_pos = 0;
    return was_open ? 0 : -1;
}

} // namespace corvane
