#pragma once
// Whole-file reading of game data through the file layer (loose file, main pack,
// volumes, sub-packs).
#include <string>

#include "base/ini.h"

namespace corvane {

// Reads the whole game-data file `name` into `out`; true on failure (not found or
// unreadable), as every opening operation of the engine.
[[nodiscard]] bool read_game_file(const std::string& name, std::string& out);

// Reads a game-data file into `ini` through the file layer; true on failure (nothing
// parsed).
[[nodiscard]] bool load_game_ini(CIni& ini, const std::string& name, CodePage cp = CodePage::ShiftJis);

} // namespace corvane
