/*
 * Turns argv into FrontEndOptions. Arguments starting with two dashes are consumed together with
 * their values. The first other argument becomes the game folder when it names an existing
 * directory, and the rest are joined into one text for the engine's parser. Bad or unknown options
 * never stop parsing: each adds a message to errors, and the field keeps its default.
 */
#include "app/front_end.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

bool is_directory(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Accepts only a whole decimal number from 0 to INT_MAX. Empty text, trailing characters such as
// "12x", a negative value or an out-of-range value (errno set by strtol) return false and leave
// out unchanged.
[[nodiscard]] bool parse_count(const char* text, int& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (*end != '\0' || errno != 0 || v < 0 || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

} // namespace

std::string join_command_line(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& a : args) {
        if (!text.empty()) text += ' ';
        if (a.find(' ') != std::string::npos) {
            // The engine's parser closes a quoted value at the same quote character.
            char q = a.find('"') == std::string::npos ? '"' : '\'';
            text += q;
            text += a;
            text += q;
        } else {
            text += a;
        }
    }
    return text;
}

FrontEndOptions parse_front_end(int argc, const char* const* argv) {
    FrontEndOptions o;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) o.start_dir = cwd;
    std::vector<std::string> rest;
    bool game_dir_decided = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // A bare "--" has only two characters, so it is not treated as an option and passes on as
        // an ordinary argument.
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            // Takes the next argument as this option's value and advances i so the loop skips it.
            // At the end of argv it records a missing-value error and returns null, and the branch
            // then sets nothing.
            auto value = [&](const char* what) -> const char* {
                if (i + 1 >= argc) {
                    o.errors.push_back(a + ": missing " + what);
                    return nullptr;
                }
                return argv[++i];
            };
            if (a == "--headless") {
                o.headless = true;
            } else if (a == "--frames") {
                const char* v = value("frame count");
                if (v && !parse_count(v, o.frames)) o.errors.push_back("--frames: not a frame count: " + std::string(v));
            } else if (a == "--fixed-clock") {
                const char* v = value("milliseconds");
                if (v && (!parse_count(v, o.fixed_clock_ms) || o.fixed_clock_ms == 0))
                    o.errors.push_back("--fixed-clock: not a positive number of milliseconds: " + std::string(v));
            } else if (a == "--report-first-frame") {
                o.report_first_frame = true;
            } else if (a == "--audio-out") {
                const char* v = value("file");
                if (v) o.audio_out = v;
            } else if (a == "--input") {
                const char* v = value("file");
                if (v) o.input_file = v;
            } else if (a == "--renderer") {
                const char* v = value("gpu or software");
                if (v && std::string(v) == "gpu") o.renderer = RendererRequest::Gpu;
                else if (v && std::string(v) == "software") o.renderer = RendererRequest::Software;
                else if (v) o.errors.push_back("--renderer: expected gpu or software: " + std::string(v));
            } else if (a == "--screen") {
                const char* v = value("WxH");
                int w = 0, h = 0;
                char extra = 0;
                // The trailing %c catches extra text: "640x480" gives 2 conversions, while
                // "640x480p" gives 3 and is refused, as is a zero or negative size.
                if (v && (std::sscanf(v, "%dx%d%c", &w, &h, &extra) != 2 || w <= 0 || h <= 0))
                    o.errors.push_back("--screen: expected WIDTHxHEIGHT: " + std::string(v));
                else if (v) {
                    o.screen_width = w;
                    o.screen_height = h;
                }
            } else {
                o.errors.push_back("unknown option " + a);
            }
            continue;
        }
        // Only the first non-option argument is tested as a folder; if it is not a directory, it
        // and all later ones go to the engine text.
        if (!game_dir_decided) {
            game_dir_decided = true;
            if (is_directory(a)) {
                o.game_dir = a;
                continue;
            }
        }
        rest.push_back(a);
    }
    o.command_line = join_command_line(rest);
    return o;
}

} // namespace corvane
