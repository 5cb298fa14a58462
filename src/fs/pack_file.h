#pragma once
// Game-data files: a loose file in the game folder or an entry of a pack archive. The
// object behaves like a read-only file limited to the entry's bytes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fs/file.h"
#include "save/archive.h"

namespace corvane {

class CPackFile : public CFile {
public:
    // Where an entry's bytes are: the disk file (the pack or one of its volumes, by the
    // name the pack was loaded under; empty for a loose file), the position of its first
    // byte in that file and its length. As a record (the entries of pf2 and pf3 indexes)
    // offset and size are 32-bit: a value that does not fit is written as -1, which
    // readers refuse (the pack writer never gets there: it refuses packs past 2 GiB).
    class CHeader : public ISerializable {
    public:
        CHeader() = default;
        CHeader(std::string file_, int64_t offset_, int64_t size_)
            : file(std::move(file_)), offset(offset_), size(size_) {}
        void serialize(CArchive& ar) const override;
        void deserialize(CArchive& ar) override;
        bool operator==(const CHeader& o) const {
            return file == o.file && offset == o.offset && size == o.size;
        }

        std::string file;
        int64_t offset = 0;
        int64_t size = 0;
    };
    using CEntryList = std::vector<std::pair<std::string, CHeader>>;

    ~CPackFile() override;
    std::shared_ptr<CFile> clone() const override;
    // Resolves a game-data name: loose file, main pack with its volumes, sub-packs named
    // after a leading part of the path. True when not found.
    [[nodiscard]] bool open(const char* name) override;
    // Reads at most the bytes left in the entry; 0 when the position is outside it.
    uint64_t read(void* buffer, uint64_t count) override;
    // Origin 0 and 2 are relative to the entry's start and end. A relative seek whose
    // target leaves the entry moves nothing and returns 0.
    [[nodiscard]] int seek(int64_t offset, int origin) override;
    // The position within the entry, -1 when outside it or not open.
    int64_t tell() override;
    int64_t size() override;
    int close() override;
    // The name that was asked for, with `/` turned into `\`.
    std::string name() const override;

    // The disk file of the current entry; empty for a loose file.
    virtual std::string entry_file() const;
    // Loads the pack's index if needed and copies its entries (sorted by name) into
    // `out`. True when the index did not load; whatever part of it was read is listed.
    [[nodiscard]] virtual bool list_entries(const std::string& pack, CEntryList& out);
    // Loads a pack's index into the process-wide index; unless `volume` is set its
    // volumes ".000" to ".999" are loaded and merged too. True on failure.
    [[nodiscard]] virtual bool load_index(const std::string& pack, bool volume);
    [[nodiscard]] virtual bool load_pack(const std::string& pack) { return load_index(pack, false); }

    // Opens the entry described by `header` directly, under `name`. True on failure.
    [[nodiscard]] bool open_entry(const CHeader& header, const std::string& name);
    const CHeader& entry() const { return m_entry; }

private:
    int64_t position_in_entry() const;

    CHeader m_entry;
};

// The file class the engine uses for all game data.
class CCorvanePackFile : public CPackFile {
public:
    std::shared_ptr<CFile> clone() const override;
};

} // namespace corvane
