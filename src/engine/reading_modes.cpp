// The reading modes at work: the mode setters, read tracking, the reading-mode keys, the
// player's commands during a click wait or `stop`, and the hidden-window and backlog
// statuses.
#include "engine/reading_modes.h"

#include "base/debug_log.h"
#include "engine/corvane.h"
#include "engine/corvane_key_config.h"
#include "input/input.h"
#include "platform/key_table.h"
#include "platform/message_box.h"
#include "vars/corvane_variables.h"
#include "vars/system_variables.h"

namespace corvane {

// True when the block was already read, and marks it either way. The file's flags grow on demand:
// marking index 5 in a new file sizes them to 6. A negative index is never stored and always
// reports unread.
bool CReadState::mark(const std::string& file, int32_t index) {
    if (index < 0) return false;
    std::vector<bool>& read = m_files[file];
    const size_t i = static_cast<size_t>(index);
    if (i >= read.size()) read.resize(i + 1, false);
    if (read[i]) return true;
    read[i] = true;
    return false;
}

bool CReadState::is_read(const std::string& file, int32_t index) const {
    auto it = m_files.find(file);
    return it != m_files.end() && index >= 0 && static_cast<size_t>(index) < it->second.size() &&
           it->second[static_cast<size_t>(index)];
}

// Empty items are dropped: "a,,b," gives a and b, and an empty text gives no item. The loop runs
// while start <= size, so a final item with no trailing comma is still taken.
std::vector<std::string> split_list(std::string_view text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        if (comma > start) items.emplace_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

namespace {

constexpr int kF5 = 116;

} // namespace

// Copies the handler so the block passed on stays valid even if the map changes while it is
// dispatched. An entry with an empty name counts as no handler.
void CCorvane::raise_event(std::string_view event) {
    auto it = m_event_handlers.find(std::string(event));
    if (it == m_event_handlers.end() || it->second.name.empty()) return;
    CScriptBlock handler = it->second;
    dispatch_handler(handler);
}

// Switching on is refused unless allowed or forced; switching off is always accepted. The
// indicator, the deadline, the system variable and then the in/out event follow, in that order,
// only on a real change.
bool CCorvane::set_automode(bool on, bool forced) {
    CReadingModes& r = m_reading;
    if (on && !r.automode_allowed && !forced) return false;
    if (on == r.automode) return false;
    r.automode = on;
    if (m_reading_view) m_reading_view->show_automode_indicator(on);
    if (!on && r.automode_deadline) {
        // The deadline was automode's: the click wait waits for a click again.
        m_caret.wait_until = 0;
        r.automode_deadline = false;
    }
    m_variables->set_int(sysvar::kAutoMode, on ? 1 : 0);
    raise_event(on ? "automodein" : "automodeout");
    return true;
}

// The same rules as set_automode, shared by both skips; only `mode`, its variable and its two
// event names differ.
bool CCorvane::switch_skip(bool& mode, std::string_view variable, const char* in, const char* out, bool on,
                           bool forced) {
    if (on && !m_reading.skip_allowed && !forced) return false;
    if (on == mode) return false;
    mode = on;
    m_variables->set_int(variable, on ? 1 : 0);
    raise_event(on ? in : out);
    return true;
}

bool CCorvane::set_command_skip(bool on, bool forced) {
    return switch_skip(m_reading.command_skip, sysvar::kCommandSkip, "commandskipin", "commandskipout", on, forced);
}

bool CCorvane::set_control_skip(bool on, bool forced) {
    return switch_skip(m_reading.control_skip, sysvar::kControlSkip, "controlskipin", "controlskipout", on, forced);
}

// mark() returning false means this is the block's first run. already_read and its variable are
// written only when the state flips, not on every block.
void CCorvane::track_read(const std::string& file, int32_t index, bool text) {
    CReadingModes& r = m_reading;
    if (!m_read_state.mark(file, index)) {
        // Only unread text stops the skip: the blocks of a handler or a menu that have
        // not run before would otherwise stop it the first time the player starts it.
        if (text && !r.skip_unread) set_command_skip(false, true);
        if (r.already_read) {
            r.already_read = false;
            m_variables->set_int(sysvar::kAlreadyRead, 0);
        }
    } else if (!r.already_read) {
        r.already_read = true;
        m_variables->set_int(sysvar::kAlreadyRead, 1);
    }
}

// Checks automode, then command skip; ending either one ends the frame. Control skip follows role
// 14 being held, not an edge, so it lasts only while the key is down. It is not forced, so it
// stays off where skip is not allowed.
bool CCorvane::reading_mode_keys() {
    CReadingModes& r = m_reading;
    CCorvaneKeyConfig& keys = *m_key_config;
    if (r.automode && keys.is_role_triggered(r.automode_stop_by_click ? 10 : 11)) {
        set_automode(false, false);
        return true;
    }
    if (r.command_skip && keys.is_role_triggered(13)) {
        set_command_skip(false, false);
        return true;
    }
    set_control_skip(keys.is_role_down(14), false);
    return false;
}

// Does nothing if the script will not load or the caret is already in it, so the right-click
// script cannot open over itself. The status and stack depth are taken before the call so
// go_on_from_wait can return to the same wait.
void CCorvane::open_rclick() {
    CReadingModes& r = m_reading;
    std::string script;
    // The script's cached name, so that the check below compares like with like.
    if (load_script(r.rclick_script, &script) || m_caret.file == script) return;
    const STATUS was = m_caret.status;
    const size_t depth = m_call_stack.size();
    if (call(script, "")) return;
    r.rclick_active = true;
    r.rclick_nesting = 0;
    go_on_from_wait(was, depth);
}

void CCorvane::leave_rclick() {
    CReadingModes& r = m_reading;
    // Back to the right-click script's own level, then to its "leave".
    while (r.rclick_nesting > 0 && !do_return()) {
    }
    const STATUS was = m_caret.status;
    // If the "leave" label cannot be reached, the caret stays where the returns left it.
    if (!jump_to(r.rclick_script, "leave")) go_on_from_wait(was, m_call_stack.size());
}

// The order sets priority: key handlers, then right-click, hide, backlog, automode, skip. The
// first that acts ends the frame. Request flags set by `exec` act even where the role key is not
// allowed.
bool CCorvane::wait_events() {
    CReadingModes& r = m_reading;
    CCorvaneKeyConfig& keys = *m_key_config;
    // Key handlers.
    if (m_input) {
        for (const auto& [key, handler] : r.key_handlers) {
            if (!m_input->is_down_edge(key)) continue;
            // A copy, so the block run stays valid even if the handler changes key_handlers.
            CScriptBlock h = handler;
            if (run_handler(h)) return true;
        }
    }
    // The screen's direction never changes on a desktop: no dirchg here.
    if (!r.rclick_active) {
        if ((r.rclick_allowed && keys.is_role_triggered(1)) || r.request_rclick) {
            r.request_rclick = false;
            open_rclick();
            return true;
        }
    } else if (keys.is_role_triggered(2) || r.request_rclick) {
        r.request_rclick = false;
        leave_rclick();
        return true;
    }
    if (!r.rclick_active) {
        if ((r.hide_allowed && keys.is_role_triggered(3)) || r.request_hide) {
            r.request_hide = false;
            if (m_reading_view) m_reading_view->hide_messages(true, r.hide_list);
            set_status(STATUS_HIDE);
            return true;
        }
        if (m_reading_view && ((m_reading_view->backlog_allowed() && keys.is_role_triggered(5)) || r.request_backlog)) {
            r.request_backlog = false;
            // Nothing to browse: the click wait goes on.
            if (m_reading_view->open_backlog()) {
                set_status(STATUS_BACKLOG);
                return true;
            }
        }
        // Cleared even without a reading view, so a backlog request that cannot be met is dropped
        // rather than kept.
        r.request_backlog = false;
    }
    if (keys.is_role_triggered(9)) {
        set_automode(true, false);
        return true;
    }
    if (keys.is_role_triggered(12)) {
        set_command_skip(true, false);
        return true;
    }
    // Runs only when the debug log is on, and does not end the frame: the wait goes on from the
    // reloaded scripts.
    if (CDebugLog::instance().mode() != 0 && m_input && m_input->is_down_edge(kF5)) {
        reload_scripts();
        show_message_box("デバッグ",
                         "読み込み済みのスクリプトを全て破棄し、\n現在のスクリプトを再読み込みしました。\n"
                         "スクリプトを編集した場合は、\n実行位置がずれることによって、\n異常な動作になることがあります。");
    }
    return false;
}

bool CCorvane::click_wait_step() {
    CReadingModes& r = m_reading;
    if (m_key_config->is_role_triggered(0) || is_skipping()) {
        // While the text is still being revealed, the first click shows the rest.
        bool revealing = false;
        // Every subsystem is asked, since |= does not short-circuit. If none was still revealing,
        // the click ends the wait.
        for (auto& s : m_subsystems) revealing |= s->complete_reveal();
        if (!revealing) return true;
        m_variables->set_int(sysvar::kClickSkip, 1);
    }
    const bool revealing = m_reading_view && m_reading_view->is_revealing();
    if (r.automode && !revealing && m_caret.wait_until == 0) {
        uint32_t until = m_frame_time + static_cast<uint32_t>(m_variables->get_int(sysvar::kAutoModeWait));
        // 0 means no wait, so a deadline that wraps to 0 becomes 1.
        m_caret.wait_until = until == 0 ? 1 : until;
        r.automode_deadline = true;
    }
    // The signed difference survives wrap-around. With wait_until 0xFFFFFFF0 and now 0x10 the
    // difference is 0x20, so the wait is over; it ends only once now passes wait_until.
    if (m_caret.wait_until == 0 || static_cast<int32_t>(m_frame_time - m_caret.wait_until) <= 0) return false;
    // Any subsystem holding automode keeps the wait, even past the deadline.
    if (r.automode)
        for (auto& s : m_subsystems)
            if (s->holds_automode(*this, true)) return false;
    return true;
}

void CCorvane::hidden_step() {
    if (m_key_config->is_role_triggered(4)) resume();
}

void CCorvane::backlog_step() {
    // The backlog also ends when there is no view, or when step_backlog() reports it finished.
    if (m_key_config->is_role_triggered(6) || !m_reading_view || m_reading_view->step_backlog()) resume();
}

void CCorvane::exec_command(const std::string& command) {
    CReadingModes& r = m_reading;
    bool* request = command == "rclick"    ? &r.request_rclick
                    : command == "hide"    ? &r.request_hide
                    : command == "backlog" ? &r.request_backlog
                                           : nullptr;
    if (request) {
        *request = true;
        // A wait that is over at once: the request is acted on at the next click wait.
        set_status(STATUS_WAIT);
        // A deadline already in the past, avoiding 0 (no wait). At now = 1, now-1 is 0, so now-2
        // wraps to 0xFFFFFFFF, and 1 - 0xFFFFFFFF is 2, which is positive, so the wait is over at
        // once.
        m_caret.wait_until = m_frame_time - 1 == 0 ? m_frame_time - 2 : m_frame_time - 1;
    } else if (command == "automode") {
        set_automode(true, true);
    } else if (command == "skip") {
        // Toggles command skip, forced, so it works even where skip is not allowed; automode is
        // likewise forced on.
        set_command_skip(!r.command_skip, true);
    } else if (command == "minimize") {
        if (m_toggle_minimized) m_toggle_minimized();
    } else if (command == "fullscreen") {
        // Refused while the software renderer runs: it cannot scale to a full screen.
        if (m_toggle_fullscreen) m_toggle_fullscreen();
    }
}

} // namespace corvane
