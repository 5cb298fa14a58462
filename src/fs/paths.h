#pragma once
// Where the game data, the main pack and the save data live.
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Full path of the running executable.
std::string executable_path();
// Folder part of a path (before the last '/'), "" when there is none.
std::string folder_of(const std::string& path);

// The main pack: <game folder>/<executable name>.pfs, else <game folder>/root.pfs, else
// the executable itself (a pack may be appended to it).
std::string decide_pack_path(const std::string& executable, const std::string& game_data_path);

// The folder a SAVEPATH_CSIDL id stands for: the XDG desktop, documents and pictures
// folders, the home folder, and $XDG_DATA_HOME for every other id.
std::string special_folder(int csidl);

// Decides and creates the save folder from ini.SavePath and ini.SavePathCSIDL.
// Creation errors are ignored; the folder is returned regardless.
std::string decide_save_path(const std::string& game_data_path);

// The disk path of a file that a script names in the save folder `folder`: the game name
// (converted by to_disk_name) taken relative to the folder. Names are typed by players as
// often as by authors, so nothing may leave the folder: an absolute name, a ".." that
// climbs above it, a zero byte, and a name that is no file inside it (empty, ".", "a/..")
// give nullopt. "." and ".." inside the name are resolved here, sub-folders are kept.
// Every path the engine writes or looks up in the save folder comes from here.
std::optional<std::string> save_file_path(const std::string& folder, std::string_view file);
// save_file_path, or "" for a refused name (which no file operation opens).
std::string save_folder_path(const std::string& folder, const std::string& file);

// Creates every folder along `path`; true on failure.
[[nodiscard]] bool make_folders(const std::string& path);
// Whether a file can be created in `folder`, tested with a uniquely named temporary file
// (never a fixed name that could be a player's file).
bool folder_is_writable(const std::string& folder);

} // namespace corvane
