#pragma once
// The save-file container: "BOW", a type byte, a 32-bit little-endian version and one
// record body. Writing never destroys the file it replaces: the bytes go to a temporary
// file beside it, are flushed to the disk and only then renamed over the old one.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "save/memory.h"

namespace corvane {

inline constexpr char kSaveTypeGlobal = 'G';
inline constexpr char kSaveTypeSystem = 'X';
inline constexpr char kSaveTypeGame = 'S';
inline constexpr int32_t kSaveFileVersion = 1000;
inline constexpr size_t kSaveHeaderSize = 8;
// No save the engine writes comes near this; a larger file is not read at all.
inline constexpr size_t kMaxSaveFileSize = size_t(256) << 20;

// The steps of a write, named for a fault hook: "open", "write", "sync", "rename".
// The hook returns true to make that step fail, as a full disk or a crash would.
using SaveFaultHook = std::function<bool(std::string_view step)>;

// Writes header and body to `path`, creating the folders along it. True on failure, with
// `error` set; the previous file at `path` is then untouched.
[[nodiscard]] bool write_save_file(const std::string& path, char type, const CConstMemoryPtr& body,
                                   std::string* error = nullptr, const SaveFaultHook& fault = {});

// The header and body of a container held in memory.
struct CSaveFileView {
    char type = 0;
    int32_t version = 0;
    CConstMemoryPtr block;  // the whole file
    size_t body_offset = kSaveHeaderSize;
    size_t body_size() const { return block ? block->size() - body_offset : 0; }
};

// Checks a container: at least 8 bytes, "BOW", a version from 1000 to 1099. True on
// failure.
[[nodiscard]] bool parse_save_file(CConstMemoryPtr block, CSaveFileView& out);
// Reads the file at `path` (a plain disk file) and parses it. True on failure.
[[nodiscard]] bool read_save_file(const std::string& path, CSaveFileView& out);

} // namespace corvane
