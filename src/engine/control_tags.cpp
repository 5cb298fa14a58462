// Tags that move the script position or make the engine wait, and the `tag` tag.
#include "base/debug_log.h"
#include "engine/corvane.h"
#include "platform/clock.h"
#include "vars/corvane_variables.h"

namespace corvane {

namespace {

void report_place_not_found(CCorvane& e, const CScriptBlock& b) {
    debug_log(1, "%s(%d): [%s file=\"%s\" label=\"%s\"] 指定された場所は見つかりません。", e.caret().file, b.line,
              b.name, b.get("file"), b.get("label"));
}

void tag_jump(CCorvane& e, CScriptBlock& b, bool) {
    if (e.jump_to(b.get("file"), b.get("label"))) report_place_not_found(e, b);
}

void tag_call(CCorvane& e, CScriptBlock& b, bool) {
    // At the call limit the call has said why it failed.
    if (e.call(b.get("file"), b.get("label")) && !e.at_call_limit()) report_place_not_found(e, b);
}

void tag_return(CCorvane& e, CScriptBlock&, bool) {
    if (e.do_return()) e.set_status(CCorvane::STATUS_EXIT);
}

void tag_exit(CCorvane& e, CScriptBlock&, bool) { e.set_status(CCorvane::STATUS_EXIT); }

void tag_stop(CCorvane& e, CScriptBlock&, bool) {
    e.enter_wait(true);
    e.set_status(CCorvane::STATUS_STOP);
    if (e.reading().automode_stop_by_stop) e.set_automode(false, true);
}

void tag_click_wait(CCorvane& e, CScriptBlock&, bool) {
    e.enter_wait(true);
    e.set_status(CCorvane::STATUS_CLICKWAIT);
}

// if, elseif, loop: a false condition goes to the target the parser fixed.
void tag_condition(CCorvane& e, CScriptBlock& b, bool) {
    if (b.get_int("estimate") != 0) return;
    e.caret().index = b.get_int(kHiddenIndex);
}

void tag_goto(CCorvane& e, CScriptBlock& b, bool) { e.caret().index = b.get_int(kHiddenIndex); }

void tag_wait(CCorvane& e, CScriptBlock& b, bool) {
    int32_t input = b.get_int("input", 0);
    if (input == 2 && e.is_skipping()) return;
    CCorvane::CCaret& c = e.caret();
    // Text written before any wait is revealed; only the timed wait shows the glyph.
    const int32_t scenario = b.get_int("scenario", 0);
    const bool timed = !b.has("se") && !b.has("video") && scenario != 1 && scenario != 2;
    e.enter_wait(timed);
    if (b.has("se")) {
        // The channel the sound subsystem has for that name; 0 (none) ends the wait.
        c.wait_sound = true;
        c.sound_channel = 0;
        for (const auto& s : e.subsystems())
            if (int32_t channel = s->wait_channel("se", b.get("se"))) c.sound_channel = channel;
    } else if (b.has("video")) {
        c.wait_video = true;
        c.video_name = b.get("video");
    } else {
        switch (scenario) {
        case 1: c.wait_message = true; break;
        case 2: c.wait_mode2 = true; break;
        default: {
            uint32_t until = timer_now() + static_cast<uint32_t>(b.get_int("time"));
            c.wait_until = until == 0 ? 1 : until;
            break;
        }
        }
    }
    if (input == 1) {
        c.click_ends_wait = true;
        e.set_status(CCorvane::STATUS_CLICKWAIT);
    } else {
        e.set_status(CCorvane::STATUS_WAIT);
    }
}

// Splits at commas; a backslash takes the next character literally. False when the text
// ends in a lone backslash.
bool split_tag_data(const std::string& data, std::vector<std::string>& items) {
    items.assign(1, std::string());
    for (size_t i = 0; i < data.size(); ++i) {
        char c = data[i];
        if (c == '\\') {
            if (++i >= data.size()) return false;
            items.back() += data[i];
        } else if (c == ',') {
            items.emplace_back();
        } else {
            items.back() += c;
        }
    }
    return true;
}

void tag_tag(CCorvane& e, CScriptBlock& b, bool replay) {
    std::vector<std::string> items;
    if (!split_tag_data(b.get("data"), items) || items.size() % 2 == 0) {
        debug_log(1, "%s(%d): パラメータが不正です。", e.caret().file, b.line);
        return;
    }
    CScriptBlock inner(items[0], 0);
    for (size_t i = 1; i + 1 < items.size(); i += 2) inner.set(items[i], std::move(items[i + 1]));
    e.execute_block(inner, replay);
}

} // namespace

void register_control_tags(CCorvane& e) {
    e.register_tag(kHiddenGoto, tag_goto);
    e.register_tag("tag", tag_tag);
    e.register_tag("jump", tag_jump);
    e.register_tag("call", tag_call);
    e.register_tag("return", tag_return);
    e.register_tag("exit", tag_exit);
    e.register_tag("stop", tag_stop);
    e.register_tag("if", tag_condition);
    e.register_tag("elseif", tag_condition);
    e.register_tag("loop", tag_condition);
    e.register_tag("@", tag_click_wait);
    e.register_tag("wait", tag_wait);
}

} // namespace corvane
