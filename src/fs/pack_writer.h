#pragma once
// Writes pack archives (pf0 to pf3), as files of their own, as patch volumes, or appended
// to an executable. Used by the corvane-pack tool and by tests.
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/charset.h"
#include "fs/pack_index.h"

namespace corvane {

class CPackWriter {
public:
    // `version` 0 to 3 (pf0 ... pf3).
    explicit CPackWriter(int version = 2);

    int version() const { return m_version; }
    // The pf3 key; the engine's own unless replaced.
    void set_key(const CPf3Key& key) { m_key = key; }

    // Adds an entry under `name` (stored as given: game encoding, `\` separators); a later
    // entry of the same name replaces the earlier one. Names are checked when written.
    void add_data(const std::string& name, std::string data);
    // The bytes of a disk file, read when the pack is written. True on failure.
    [[nodiscard]] bool add_file(const std::string& name, const std::string& disk_path, std::string& error);
    // Every regular file below `folder`, named by its path relative to the folder with `\`
    // separators. Names are converted from UTF-8 to `encoding`, or kept as they are when
    // it is empty. Files that are the same as one of `skip` are left out. True on failure.
    [[nodiscard]]
    bool add_folder(const std::string& folder, std::optional<CodePage> encoding, std::string& error,
                    const std::vector<std::string>& skip = {});
    size_t entry_count() const { return m_entries.size(); }

    // Writes the pack as a file of its own (through a temporary file renamed at the end).
    [[nodiscard]] bool write(const std::string& path, std::string& error) const;
    // Writes a copy of `executable` with the pack appended to `path`. An ELF executable
    // records the pack's position in the last 4 bytes; an MZ executable at 0x1C, or with
    // `mz_trailer` in the last 4 bytes (0x1C then holds 0). True on failure.
    [[nodiscard]]
    bool write_appended(const std::string& executable, const std::string& path, bool mz_trailer,
                        std::string& error) const;
    // Writes magic, index and data to `out`, whose current end is disk offset `base`.
    // pf0 offsets are relative to `base`; pf1 to pf3 offsets are disk offsets. `disk_file`
    // is the name recorded in pf2 and pf3 header records.
    [[nodiscard]] bool write_to(std::FILE* out, uint32_t base, const std::string& disk_file, std::string& error) const;
    // The magic and index alone, as write_to would write them.
    std::string header_bytes(uint32_t base, const std::string& disk_file) const;

private:
    struct CEntry {
        std::string data;
        std::string disk_path; // empty: the bytes are `data`
        int64_t size = 0;
    };
    [[nodiscard]] bool check(uint32_t base, const std::string& disk_file, std::string& error) const;
    std::string tagged_block(int64_t data_start, const std::string& disk_file) const;
    int64_t header_size(const std::string& disk_file) const;

    int m_version;
    CPf3Key m_key;
    std::map<std::string, CEntry> m_entries;
};

} // namespace corvane
