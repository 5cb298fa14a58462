#pragma once
// Whole-file reading of game data through the file layer (loose file, main pack,
// volumes, sub-packs).
#include <string>

namespace corvane {

// Reads the whole game-data file `name` into `out`; true on failure (not found or
// unreadable), as every opening operation of the engine.
bool read_game_file(const std::string& name, std::string& out);

} // namespace corvane
