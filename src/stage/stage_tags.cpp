// Tags of the stage: flip shows the tree's back pages at once, trans through a
// transition; takess keeps a copy of the screen and savess writes it as a PNG file. The
// stage also answers the var functions about the game screen.
#include <filesystem>
#include <optional>
#include <string>

#include "base/debug_log.h"
#include "base/dynamic_variables.h"
#include "fs/paths.h"
#include "engine/corvane.h"
#include "fs/file.h"
#include "fs/file_name.h"
#include "display/display.h"
#include "stage/stage.h"
#include "gfx/surface.h"
#include "gfx/surface_manager.h"
#include "vars/corvane_variables.h"
#include "engine/var_tag.h"

namespace corvane {

namespace {

CStage& stage_of(CCorvane& e) { return *find_stage(e); }

void tag_flip(CCorvane& e, CScriptBlock&, bool) { stage_of(e).flip(); }

// Commits at once; the script goes on in the next frame.
void commit_now(CCorvane& e) {
    stage_of(e).flip();
    const uint32_t now = e.frame_time();
    e.caret().wait_until = now == 0 ? 1 : now;
    e.set_status(CCorvane::STATUS_WAIT);
}

void tag_trans(CCorvane& e, CScriptBlock& b, bool replay) {
    CStage& stage = stage_of(e);
    const int type = b.get_int("type");
    if (type != 0 && type != 1 && type != 2) return;
    if (replay) {
        // Rebuilding a saved screen shows the result, not the way to it.
        stage.flip();
        return;
    }
    if (type == 0) {
        commit_now(e);
        return;
    }
    // The transition's end lets the script go on, unless something else has taken the
    // engine out of the wait meanwhile.
    auto resume = [&e] {
        if (e.status() == CCorvane::STATUS_EFFECTWAIT || e.status() == CCorvane::STATUS_WAIT)
            e.set_status(CCorvane::STATUS_RUN);
    };
    const int time = b.get_int("time");
    bool failed = false;
    if (type == 1) {
        failed = stage.start_crossfade(time, resume);
    } else {
        switch (stage.start_rule_wipe(b.get("rule"), time, b.get_int("vague"), resume)) {
        case RuleWipeResult::Started: break;
        case RuleWipeResult::Unreadable:
            debug_log(1, "%s(%d): エクスターナルトランジション用のルール画像が読み込めません。", e.caret().file, b.line);
            return;
        case RuleWipeResult::NotGrey:
            debug_log(1, "%s(%d): エクスターナルトランジション用のルール画像のフォーマットがグレースケールではありません。",
                      e.caret().file, b.line);
            return;
        case RuleWipeResult::Failed: failed = true; break;
        }
    }
    if (failed) {
        // Without memory for the capture the change is shown at once.
        commit_now(e);
        return;
    }
    // The player may cut the transition short (effect wait) unless `input` says otherwise:
    // 0 never, 2 only while skipping.
    CCorvane::STATUS wait = CCorvane::STATUS_EFFECTWAIT;
    if (const std::string* input = b.find("input")) {
        const int32_t v = script_atoi(*input);
        if (v == 0 || (v == 2 && !e.is_skipping())) wait = CCorvane::STATUS_WAIT;
    }
    e.set_status(wait);
}

void tag_takess(CCorvane& e, CScriptBlock&, bool) { stage_of(e).take_screenshot(); }

void tag_savess(CCorvane& e, CScriptBlock& b, bool) {
    CStage& stage = stage_of(e);
    const int width = b.has("width") ? b.get_int("width") : stage.logical_width();
    const int height = b.has("height") ? b.get_int("height") : stage.logical_height();
    if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
        debug_log(1, "%s(%d): 不正なパラメータです。", e.caret().file, b.line);
        return;
    }
    const std::string& given = b.get("file");
    // Without a name there is nothing to open; like any file error it goes unreported.
    if (given.empty()) return;
    std::string name = given;
    if (CFileName(name).extension().empty()) name += ".png";
    // A name that would leave the save folder is a bad parameter: it may come from a
    // player, and must never replace a file of the game or of the system.
    const std::optional<std::string> path = save_file_path(e.settings().save_data_path, name);
    if (!path) {
        debug_log(1, "%s(%d): 不正なパラメータです。", e.caret().file, b.line);
        return;
    }
    // Nothing is written without an earlier takess, and a failed write leaves any old
    // file as it was; either way nothing is reported.
    if (stage.save_screenshot(*path, width, height)) return;
    // A later lyc of the file must load the new picture, also under the name the game
    // data reaches it by when the save folder lies inside the game folder (a save
    // screen's thumbnails).
    CSurfaceManager& surfaces = *stage.display().surfaces();
    surfaces.drop(name);
    if (name != given) surfaces.drop(given);
    const std::filesystem::path from_game =
        std::filesystem::path(*path).lexically_relative(e.settings().game_data_path);
    if (!from_game.empty() && *from_game.begin() != "..") surfaces.drop(from_game.generic_string());
}

void var_screen_width(CCorvane& e, const CScriptBlock&, const std::string& name) {
    e.variables().set_int(name, stage_of(e).logical_width());
}

void var_screen_height(CCorvane& e, const CScriptBlock&, const std::string& name) {
    e.variables().set_int(name, stage_of(e).logical_height());
}

} // namespace

void CStage::register_tags(CCorvane& engine) {
    engine.register_tag("flip", tag_flip);
    engine.register_tag("trans", tag_trans);
    engine.register_tag("takess", tag_takess);
    engine.register_tag("savess", tag_savess);
    engine.var_functions().add("screen_width", var_screen_width);
    engine.var_functions().add("screen_height", var_screen_height);
}

} // namespace corvane
