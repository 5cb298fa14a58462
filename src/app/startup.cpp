#include "app/startup.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "app/dynamic_variables.h"
#include "app/paths.h"
#include "app/settings.h"
#include "base/charset.h"
#include "engine/corvane.h"
#include "fs/file.h"
#include "fs/pack_index.h"
#include "platform/clock.h"
#include "platform/message_box.h"

namespace corvane {

namespace {

constexpr uint32_t kFixedClockBase = 1000;
constexpr uint32_t kFramePeriodMs = 16; // about 60 frames per second until the window loop paces

bool plain_file_opens(const std::string& name) {
    CFile f;
    return !f.open(name.c_str());
}

std::string absolute_folder(const std::string& dir) {
    char buf[PATH_MAX];
    if (realpath(dir.c_str(), buf)) return buf;
    return dir;
}

// Step 7: a screen saver is started with /p (preview), /c or nothing (configuration),
// or /s (run). True when start-up must stop here.
bool screen_saver_request_ends_startup() {
    auto& reg = CDynamicVariables::instance();
    if (!reg.get_bool("ini.ScreenSaver")) return false;
    const auto& args = reg.get_map("ApplicationArguments");
    if (args.count("p") || args.count("P")) return true;
    if (!args.count("s") && !args.count("S")) {
        show_message_box("", to_utf8(game_code_page(), reg.get_string("ini.ScreenSaverTitle")));
        return true;
    }
    return false;
}

// Until the window loop exists the frames run here: the fixed clock advances exactly
// its step per frame; the real clock sleeps the rest of each period.
void run_frames(CCorvane& engine, const FrontEndOptions& options) {
    for (long frame = 0;; ++frame) {
        if (options.frames >= 0 && frame >= options.frames) {
            engine.on_close();
            return;
        }
        uint32_t start = timer_now();
        engine.update(start);
        if (engine.status() == CCorvane::STATUS_EXIT) return;
        if (fixed_clock_active()) {
            advance_fixed_clock(static_cast<uint32_t>(options.fixed_clock_ms));
        } else {
            uint32_t spent = timer_now() - start;
            if (spent < kFramePeriodMs) sleep_ms(kFramePeriodMs - spent);
        }
    }
}

} // namespace

std::string boot_failure_report() {
    auto& reg = CDynamicVariables::instance();
    const std::string& pack = pack_path();
    std::string text = "起動スクリプトの読み込みに失敗しました。\n\nパックファイルパス: ";
    text += pack;
    text += plain_file_opens(pack) ? " <OK>" : " <NG>";
    text += "\nパッチファイル状況: ";
    char name[PATH_MAX + 8];
    for (int n = 0; n <= 999; ++n) {
        std::snprintf(name, sizeof name, "%s.%03d", pack.c_str(), n);
        if (plain_file_opens(name)) text += std::to_string(n) + " ";
    }
    text += "\nホームディレクトリ: " + reg.get_string("GameDataPath");
    text += "\nセーブディレクトリ: " + reg.get_string("SaveDataPath");
    text += "\n起動スクリプトパス: " + to_utf8(game_code_page(), reg.get_string("ini.Boot")) + "\n";
    return text;
}

int run_corvane(const FrontEndOptions& options) {
    for (const auto& e : options.errors) std::fprintf(stderr, "corvane: %s\n", e.c_str());
    if (options.fixed_clock_ms > 0) use_fixed_clock(kFixedClockBase);
    if (!options.headless)
        std::fprintf(stderr, "corvane: this build has no window backend yet; running headless\n");

    auto& reg = CDynamicVariables::instance();
    reg.set_map("ApplicationArguments", parse_command_line(options.command_line));
    std::string exe = executable_path();
    reg.set_string("ApplicationPath", exe);
    std::string game = options.game_dir.empty() ? folder_of(exe) : absolute_folder(options.game_dir);
    if (chdir(game.c_str()) != 0) std::fprintf(stderr, "corvane: cannot enter the game folder %s\n", game.c_str());
    reg.set_string("GameDataPath", game);
    set_pack_path(decide_pack_path(exe, game));
    load_system_ini();
    if (screen_saver_request_ends_startup()) {
        CDynamicVariables::destroy();
        return 0;
    }
    reg.set_string("SaveDataPath", decide_save_path(game));

    {
        auto engine = std::make_unique<CCorvane>();
        if (engine->boot()) {
            show_message_box("起動エラー", boot_failure_report(), MessageIcon::Error);
        } else {
            run_frames(*engine, options);
        }
    }
    CDynamicVariables::destroy();
    return 0;
}

} // namespace corvane
