/*
 * Runs the program from the front-end options to exit. It fills the dynamic-variable registry with
 * the parsed command line, the game folder (also made the working directory), the pack path and
 * the system.ini settings, may stop early for a screen-saver request, then makes the window
 * backend, the audio output and the main window and runs its loop. The registry is destroyed
 * before each return. boot_failure_report builds the boot failure text from the same registry
 * values.
 */
#include "app/startup.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "base/dynamic_variables.h"
#include "fs/paths.h"
#include "base/settings.h"
#include "base/charset.h"
#include "app/main_window.h"
#include "platform/window_backend.h"
#include "fs/file.h"
#include "fs/game_file.h"
#include "gfx/png.h"
#include "fs/pack_index.h"
#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/message_box.h"

namespace corvane {

namespace {

constexpr uint32_t kFixedClockBase = 1000;

bool plain_file_opens(const std::string& name) {
    CFile f;
    return !f.open_disk(name);
}

std::string absolute_folder(const std::string& dir) {
    char buf[PATH_MAX];
    // realpath resolves a relative or linked folder; when it fails, as for a missing folder, the
    // name is returned as given.
    if (realpath(dir.c_str(), buf)) return buf;
    return dir;
}

// A screen saver is started with /p (preview), /c or nothing (configuration),
// or /s (run). True when start-up must stop here.
bool screen_saver_request_ends_startup() {
    auto& reg = CDynamicVariables::instance();
    if (!reg.ini.screen_saver) return false;
    const auto& args = reg.arguments;
    // Either case of each switch is accepted because parse_command_line keeps names as written.
    // Preview ends start-up with nothing shown, and without a run switch the title is shown
    // instead of running.
    if (args.count("p") || args.count("P")) return true;
    if (!args.count("s") && !args.count("S")) {
        show_message_box("", to_utf8(game_code_page(), reg.ini.screen_saver_title));
        return true;
    }
    return false;
}

std::unique_ptr<IWindowBackend> make_backend(const FrontEndOptions& options) {
    Size screen{options.screen_width, options.screen_height};
    if (!options.headless) {
        // Without a display the run falls back to the headless backend rather than failing.
        if (auto sdl = make_sdl_backend(screen)) return sdl;
        std::fprintf(stderr, "corvane: no display could be opened; running headless\n");
    }
    HeadlessOptions headless;
    if (screen.width > 0) headless.desktop = screen;
    headless.input_file = options.input_file;
    headless.base_dir = options.start_dir;
    headless.write_png = [](const std::string& path, const uint8_t* bgra, int w, int h, int stride) {
        return write_png_file(path, bgra, w, h, stride);
    };
    return make_headless_backend(headless);
}

// The WAV capture with --audio-out; else the device, except headless; else silence,
// said once when there is sound to play.
std::unique_ptr<IAudioOutput> make_audio(const FrontEndOptions& options) {
    std::string notice;
    if (!options.audio_out.empty()) {
        std::string path = options.audio_out;
        // A relative capture path is taken from the start folder, since by now the working
        // directory is the game folder.
        if (path[0] != '/' && !options.start_dir.empty()) path = options.start_dir + "/" + path;
        if (auto wav = make_wav_audio_output(path, options.fixed_clock_ms)) return wav;
        notice = "corvane: the sound output cannot be written to " + path + "; running silent";
    } else if (!options.headless) {
        if (auto device = make_sdl_audio_output()) return device;
        notice = "corvane: no audio device could be opened; running silent";
    } else {
        notice = "corvane: headless, with no audio device (see --audio-out); running silent";
    }
    return make_silent_audio_output(options.fixed_clock_ms, notice);
}

} // namespace

std::string boot_failure_report() {
    auto& reg = CDynamicVariables::instance();
    const std::string& pack = pack_path();
    std::string text = "起動スクリプトの読み込みに失敗しました。\n\nパックファイルパス: ";
    text += pack;
    text += plain_file_opens(pack) ? " <OK>" : " <NG>";
    text += "\nパッチファイル状況: ";
    // Room for the pack path plus the volume suffix; snprintf truncates a longer name.
    char name[PATH_MAX + 8];
    // Lists each volume from .000 to .999 that opens, each followed by a space, so the line is
    // empty when none opens.
    for (int n = 0; n <= 999; ++n) {
        std::snprintf(name, sizeof name, "%s.%03d", pack.c_str(), n);
        if (plain_file_opens(name)) text += std::to_string(n) + " ";
    }
    text += "\nホームディレクトリ: " + reg.game_data_path;
    text += "\nセーブディレクトリ: " + reg.save_data_path;
    text += "\n起動スクリプトパス: " + to_utf8(game_code_page(), reg.ini.boot) + "\n";
    return text;
}

int run_corvane(const FrontEndOptions& options) {
    for (const auto& e : options.errors) std::fprintf(stderr, "corvane: %s\n", e.c_str());
    if (options.fixed_clock_ms > 0) use_fixed_clock(kFixedClockBase);

    auto& reg = CDynamicVariables::instance();
    reg.arguments = parse_command_line(options.command_line);
    std::string exe = executable_path();
    reg.application_path = exe;
    std::string game = options.game_dir.empty() ? folder_of(exe) : absolute_folder(options.game_dir);
    // A failed chdir is only reported; start-up goes on in the old working directory, so later
    // relative names such as system.ini are looked up there.
    if (chdir(game.c_str()) != 0) std::fprintf(stderr, "corvane: cannot enter the game folder %s\n", game.c_str());
    reg.game_data_path = game;
    set_pack_path(decide_pack_path(exe, game));
    // Reset to defaults so that keys missing from system.ini, or a missing file, leave them in
    // place.
    reg.ini = CIniSettings();
    CIni ini;
    if (!load_game_ini(ini, "system.ini")) apply_ini_settings(ini, reg.ini);
    // This early return destroys the registry too, as the normal end does.
    if (screen_saver_request_ends_startup()) {
        CDynamicVariables::destroy();
        return 0;
    }
    reg.save_data_path = decide_save_path(game);

    {
        std::unique_ptr<IWindowBackend> backend = make_backend(options);
        // Made before the window and destroyed after it: the engine mixes into it.
        std::unique_ptr<IAudioOutput> audio = make_audio(options);
        LoopOptions loop;
        loop.audio = audio.get();
        loop.fixed_clock_ms = options.fixed_clock_ms;
        loop.frame_limit = options.frames;
        loop.report_first_frame = options.report_first_frame;
        loop.renderer = options.renderer;
        loop.offer_gl = !options.headless || options.renderer == RendererRequest::Gpu;
        CMainWindow window(*backend, loop);
        // create_main returns true on failure; window_created then chooses between the
        // window-creation message and the boot failure report.
        if (window.create_main()) {
            if (!window.window_created())
                show_message_box("起動エラー",
                                 "ウィンドウの生成に失敗しました。\nデスクトップ解像度が低すぎることが原因の可能性があります。",
                                 MessageIcon::Error);
            else
                show_message_box("起動エラー", boot_failure_report(), MessageIcon::Error);
        } else {
            window.run();
        }
    }
    CDynamicVariables::destroy();
    return 0;
}

} // namespace corvane
