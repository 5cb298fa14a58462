#pragma once
// The settings: the command line, the paths and every system.ini value, as typed fields
// (a misspelt name does not compile, where a string key would quietly read 0). Start-up
// fills the process-wide instance; each engine keeps its own copy, so two engines in one
// process can run two games.
#include <cstdint>
#include <map>
#include <string>

namespace corvane {

// The [WINDOWS] section of system.ini with its defaults.
struct CIniSettings {
    int32_t width = 800;
    int32_t height = 600;
    bool side_cut = false;
    std::string side_picture;
    int32_t surface_cache_size = 0;
    int32_t font_cache_size = 0;
    std::string boot = "main.iet";
    std::string charset = "Shift_JIS";
    int32_t debug_mode = 0;
    int32_t debug_level = 0;
    int32_t debug_server = 0;
    bool screen_saver = false;
    std::string screen_saver_title;
    std::string save_path;
    int32_t save_path_csidl = -1;
    bool frameless = false;
    bool resizable = false;
    bool fixed_aspect_ratio = false;
    bool force_software_render = false;
};

class CDynamicVariables {
public:
    using Map = std::map<std::string, std::string>;

    // The one that start-up fills.
    static CDynamicVariables& instance();
    // Shutdown: back to the defaults.
    static void destroy();

    bool has_argument(const std::string& name) const { return arguments.count(name) != 0; }

    Map arguments;                 // the parsed command line
    std::string application_path;  // the executable
    std::string game_data_path;    // the game folder
    std::string save_data_path;    // the save folder
    CIniSettings ini;
};

} // namespace corvane
