#pragma once
// The Linux front end's command line: `corvane [--options] [GAME_DIR] [engine options]`.
// `--` options are taken out; the remaining arguments become the engine's command-line
// text, which is parsed by the engine's own rules.
#include <string>
#include <vector>

#include "gpu/renderer_choice.h"

namespace corvane {

struct FrontEndOptions {
    bool headless = false;
    int frames = -1;            // close after this many frames; negative: no limit
    int fixed_clock_ms = 0;     // 0: the real clock
    std::string start_dir;      // the command's current folder; relative names start here
    std::string input_file;     // scripted input
    std::string audio_out;      // the mixed sound as a WAV file; empty: the device
    bool report_first_frame = false; // print when the first frame was presented (benchmarks)
    RendererRequest renderer = RendererRequest::Automatic;  // --renderer gpu|software
    int screen_width = 0;       // desktop size for window placement; 0: the real one
    int screen_height = 0;
    std::string game_dir;       // empty: the executable's folder
    std::string command_line;   // what the engine parses
    std::vector<std::string> errors;
};

// argv[0] is skipped. GAME_DIR is the first argument that is not a `--` option (or its
// value) when it names an existing folder.
FrontEndOptions parse_front_end(int argc, const char* const* argv);

// Joins arguments into command-line text, quoting those that hold blanks.
std::string join_command_line(const std::vector<std::string>& args);

} // namespace corvane
