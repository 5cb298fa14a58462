/*
 * Reads game data whole through CCorvanePackFile, so the pack layer's look-up order applies.
 */
#include "fs/game_file.h"

#include "fs/pack_file.h"

namespace corvane {

bool read_game_file(const std::string& name, std::string& out) {
    CCorvanePackFile f;
    if (f.open(name.c_str())) return true;
    const int64_t size = f.size();
    // An unknown (-1) or oversized length fails before any allocation.
    if (size < 0 || size > kMaxWholeFileSize) return true;
    out.resize(static_cast<size_t>(size));
    if (size > 0 && f.read(out.data(), uint64_t(size)) != uint64_t(size)) {
        // A short read leaves nothing partial behind.
        out.clear();
        return true;
    }
    return false;
}

bool load_game_ini(CIni& ini, const std::string& name, CodePage cp) {
    std::string data;
    if (read_game_file(name, data)) return true;
    ini.parse(data.c_str(), cp);
    return false;
}

} // namespace corvane
