#pragma once
// The .rft pre-rendered font file: a magic ("rft0".."rft3") and a table of (offset,
// length) pairs, little-endian, one entry per character code; each entry is a complete
// image file of one glyph at its full cell size. Entry 0 of an rft3 file is the font's
// property text instead (section FONT: metrics, COLOR_32, CHARSET).
//
// CRenderedFontFile is a read-only view onto one entry: position 0 is the entry's first
// byte, reads stop at its end and seeks outside it fail.
#include <cstdint>
#include <memory>
#include <string>

#include "fs/file.h"

namespace corvane {

class CFileFactory;

// The entry index of a code in a file of the given magic number (0..3); `utf8` chooses
// the rft3 ranges of a UTF-8 file. False when the code has no entry.
[[nodiscard]] bool rft_entry_index(int magic, bool utf8, uint16_t code, uint32_t& index);

class CRenderedFontFile : public CFile {
public:
    explicit CRenderedFontFile(std::shared_ptr<CFileFactory> files);
    ~CRenderedFontFile() override;

    std::shared_ptr<CFile> clone() const override;
    // Opens a whole game file as the view (no entry chosen). True on failure.
    [[nodiscard]] bool open(const char* name) override;
    // Opens the .rft file `name` (or, failing that, `name` + ".rft") and selects the
    // entry of `code`. True on failure: no such file, an unknown magic, a code without
    // an entry, an entry of length 0, or an entry that reaches past the file's end.
    [[nodiscard]] virtual bool open_glyph(const std::string& name, uint16_t code);
    // Set for rft2 files: their glyph images are 32-bit colour.
    virtual bool is_color() const { return m_color; }
    // 0, 1 or 3 (rft2 counts as 1); -1 when nothing is open.
    int format() const { return m_format; }

    uint64_t read(void* buffer, uint64_t count) override;
    [[nodiscard]] int seek(int64_t offset, int origin) override;
    int64_t tell() override;
    int64_t size() override;
    int close() override;
    std::string name() const override { return m_name; }

private:
    // Makes `name` the open underlying file (kept open while the same name is asked
    // for again) and reads its magic. True on failure.
    [[nodiscard]] bool open_file(const std::string& name);
    // The (offset, length) pair of entry `index`, checked against the file. True when
    // it cannot be read or does not describe bytes of the file.
    [[nodiscard]] bool read_entry(uint32_t index, int64_t& start, int64_t& length);
    // The CHARSET of an rft3 file, read once per file name for the whole process.
    bool rft3_is_utf8();

    std::shared_ptr<CFileFactory> m_files;
    std::shared_ptr<CFile> m_file;
    std::string m_name;       // the name asked for
    std::string m_disk_name;  // the name that opened (with ".rft" when that was needed)
    int64_t m_file_size = 0;
    int m_magic = -1;  // 0..3
    int m_format = -1;
    bool m_color = false;
    bool m_selected = false;
    int64_t m_start = 0;
    int64_t m_length = 0;
    int64_t m_pos = 0;
};

} // namespace corvane
