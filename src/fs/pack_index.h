#pragma once
// The process-wide state of the pack layer: the index of loaded packs, the names that
// failed to resolve through sub-packs, the pack path and the pf3 key.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "fs/pack_file.h"

namespace corvane {

// Entry name (as stored in the pack, `\` separators, compared byte-wise) to header.
using CPackEntries = std::unordered_map<std::string, CPackFile::CHeader>;
// Pack name (as it was loaded) to its entries. A pack present here counts as loaded,
// even when its index was read only in part.
using CPackIndex = std::unordered_map<std::string, CPackEntries>;

CPackIndex& pack_index();
std::unordered_set<std::string>& failed_names();
// Empties the pack index and the failed-name set together, so that the next lookup
// reads the packs and their volumes from disk again. Open files keep working.
void clear_pack_cache();

// The main pack. It is a path of the system, taken as it is (no name conversion); every
// other pack name is a game-data name.
const std::string& pack_path();
void set_pack_path(std::string path);
// The disk path of a pack name: the pack path and its volumes as they are, others
// through to_disk_name.
std::string pack_disk_name(const std::string& pack);

// Loads one pack's index (and, unless `volume`, its volumes); true on failure. This is
// what CPackFile::load_index does.
[[nodiscard]] bool load_pack_index(const std::string& pack, bool volume);

using CPf3Key = std::array<uint8_t, 20>;
// Decodes 40 hex digits; true on failure.
[[nodiscard]] bool decode_pf3_key(std::string_view hex, CPf3Key& out);
// The key of pf3 indexes: the build's key unless set_pf3_key replaced it (tools only).
const CPf3Key& pf3_key();
void set_pf3_key(const CPf3Key& key);
// XORs byte i of `data` with key byte (i + start) mod 20.
void scramble_pf3(uint8_t* data, size_t size, const CPf3Key& key, size_t start = 0);

} // namespace corvane
