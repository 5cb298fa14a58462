#include "engine/corvane.h"

#include <chrono>
#include <optional>
#include <ctime>

#include "base/charset.h"
#include "base/debug_log.h"
#include "engine/core_subsystems.h"
#include "engine/corvane_key_config.h"
#include "engine/save_data.h"
#include "input/input.h"
#include "tween/tween_registry.h"
#include "vars/corvane_variables.h"
#include "vars/system_variables.h"

namespace corvane {

namespace {

bool time_has_passed(uint32_t deadline, uint32_t now) {
    // Frame times wrap as 32-bit values; compare by distance.
    return static_cast<int32_t>(now - deadline) > 0;
}

} // namespace

void CCorvane::CCaret::clear_waits() {
    wait_until = 0;
    wait_message = false;
    wait_mode2 = false;
    wait_sound = false;
    wait_video = false;
    click_ends_wait = false;
}

CCorvane::CCorvane(const CDynamicVariables& settings, CInput* input)
    : m_settings(settings), m_random(static_cast<uint32_t>(std::time(nullptr))),
      m_variables(std::make_shared<CCorvaneVariables>()), m_input(input),
      m_key_config(std::make_shared<CCorvaneKeyConfig>(input)), m_tweens(std::make_shared<CTweenRegistry>()),
      m_save(std::make_unique<CSaveData>(*this)) {
    m_variables->add_quote_character('\'');
    register_all_tags();
    add_subsystem(std::make_unique<CVariableSubsystem>(m_variables));
    add_subsystem(std::make_unique<CInputSubsystem>());
    m_macro_files = {"macro.iet"};
}

CCorvane::~CCorvane() {
    // Subsystems go first, newest first: a later one may hold on to an earlier one.
    while (!m_subsystems.empty()) m_subsystems.pop_back();
    m_tweens->clear();
}

void CCorvane::add_subsystem(std::unique_ptr<ISubsystem> subsystem) {
    if (!subsystem) return;
    ISubsystem& s = *subsystem;
    m_subsystem_by_type[std::type_index(typeid(s))] = &s;
    m_subsystems.push_back(std::move(subsystem));
    s.register_tags(*this);
}

void CCorvane::register_all_tags() {
    register_control_tags(*this);
    register_macro_tags(*this);
    register_system_tags(*this);
    register_event_tags(*this);
    register_reading_tags(*this);
    register_save_tags(*this);
}

void CCorvane::reset_state() {
    m_caret = CCaret();
    m_call_stack.clear();
    m_deferred_handlers.clear();
    m_deferred_calls.clear();
    m_macro_files = {"macro.iet"};
    // The read state stays: it belongs to the player, not to the script.
    m_reading = CReadingModes();
    m_event_handlers.clear();
    m_script_hooks.clear_names();
    m_save->set_autosave_mode(0);
    // A new empty layer tree (and so on for every subsystem): nothing is left to rebuild
    // from a save.
    for (auto& s : m_subsystems) s->reset();
    // End handlers of the old tree's tweens belong to the script that is gone.
    m_tweens->take_handlers();
}

bool CCorvane::boot() {
    const CIniSettings& ini = m_settings.ini;
    const std::string& boot_script = ini.boot;
    m_code_page = script_code_page(ini.charset);
    m_variables->set_code_page(m_code_page);
    CLogScope scope = log_scope();

    reset_state();

    CDebugLog& log = CDebugLog::instance();
    log.set_mode(ini.debug_mode);
    log.set_level(ini.debug_level);

    write_boot_defaults(*m_variables);
    // The player's global and system data; the identity written after them always wins.
    (void)m_save->load(CSaveData::kGlobalFile);
    (void)m_save->load(CSaveData::kSystemFile);
    m_variables->set_global_changed(false);
    write_engine_identity(*m_variables, m_settings.game_data_path, m_settings.save_data_path);

    std::string file;
    if (load_script(boot_script, &file)) return true;
    m_caret.file = file;
    m_caret.index = 0;
    return false;
}

void CCorvane::on_close() {
    if (m_caret.status == STATUS_EXIT) return;  // the end of the script saved already
    if (m_save->autosave_mode() == 1 || m_save->autosave_mode() == 2)
        (void)m_save->save_game(CSaveData::kAutoSaveFile, true);
    m_save->global_save(true);
}

void CCorvane::prepare_restore() {
    m_deferred_handlers.clear();
    m_deferred_calls.clear();
    m_caret.inserted.clear();
    // Tween end handlers of the old picture have nothing left to act on.
    m_tweens->take_handlers();
}

void CCorvane::set_status(int32_t value) {
    if (m_caret.status == STATUS_LOAD) return;
    const STATUS was = m_caret.status;
    m_caret.previous_status = was;
    m_caret.status = static_cast<STATUS>(value);
    if (value == STATUS_RUN) {
        m_caret.clear_waits();
        m_reading.automode_deadline = false;
        if (was == STATUS_CLICKWAIT || was == STATUS_STOP || was == STATUS_WAIT) leave_wait();
    }
    // Entering the hidden window or the backlog has its event; the status holds it back
    // until the status ends.
    if (value == STATUS_HIDE && was != STATUS_HIDE) raise_event("hidein");
    if (value == STATUS_BACKLOG && was != STATUS_BACKLOG) raise_event("backlogin");
    if (value == STATUS_CLICKWAIT) m_script_hooks.raise(CScriptHooks::kClickWaitIn);
    else if (value == STATUS_RUN && was == STATUS_CLICKWAIT) m_script_hooks.raise(CScriptHooks::kClickWaitOut);
    if ((value == STATUS_CLICKWAIT || value == STATUS_STOP) && m_save->autosave_mode() == 2 && !is_skipping()) {
        (void)m_save->save_game(CSaveData::kAutoSaveFile, false);
        m_save->global_save(false);
    }
    if (value == STATUS_EXIT && was != STATUS_EXIT) m_save->global_save(true);
}

void CCorvane::enter_wait(bool glyph) {
    for (auto& s : m_subsystems) s->enter_wait(*this, glyph);
}

void CCorvane::leave_wait() {
    for (auto& s : m_subsystems) s->leave_wait();
}

const CScriptBlock* CCorvane::peek_next_block() const {
    if (!m_caret.inserted.empty()) return &m_caret.inserted.front();
    const std::vector<CScriptBlock>* blocks = m_caret.file.empty() ? nullptr : m_scripts.blocks(m_caret.file);
    if (!blocks || m_caret.index < 0 || static_cast<size_t>(m_caret.index) >= blocks->size()) return nullptr;
    return &(*blocks)[static_cast<size_t>(m_caret.index)];
}

void CCorvane::resume() {
    const STATUS ended = m_caret.status;
    // What the status hid comes back, however it ends.
    if (ended == STATUS_HIDE && m_reading_view) m_reading_view->hide_messages(false, m_reading.hide_list);
    if (ended == STATUS_BACKLOG && m_reading_view) m_reading_view->close_backlog();
    set_status(m_caret.previous_status);
    while (!m_deferred_handlers.empty()) {
        CScriptBlock handler = std::move(m_deferred_handlers.front());
        m_deferred_handlers.pop_front();
        run_handler(handler);
    }
    // After the handlers held back meanwhile: leaving the hidden or backlog state has
    // its own event.
    const char* left = ended == STATUS_HIDE ? "hideout" : ended == STATUS_BACKLOG ? "backlogout" : nullptr;
    if (!left) return;
    auto it = m_event_handlers.find(left);
    if (it == m_event_handlers.end() || it->second.name.empty()) return;
    CScriptBlock handler = it->second;
    run_handler(handler);
}

bool CCorvane::run_handler(const CScriptBlock& handler) {
    const std::string* handler_tag = handler.find("handler");
    const STATUS was = m_caret.status;
    const size_t depth = m_call_stack.size();
    bool started = false;
    if (handler.has("file") || handler.has("label")) {
        const std::string* c = handler.find("call");
        bool failed = (c && *c != "0") ? call(handler.get("file"), handler.get("label"))
                                       : jump_to(handler.get("file"), handler.get("label"));
        if (failed) return false;
        started = true;
    } else if (handler_tag && (!m_caret.file.empty() || m_call_stack.empty())) {
        // Return to this position after the handler's own blocks. That return closes a
        // local scope, so one is opened here as a call would: otherwise it would close
        // the scope of the macro or call that was interrupted. A caret that is already
        // empty belongs to an earlier handler (several events of one frame): it just
        // takes the next block, so the handlers' blocks run in the order they came.
        m_call_stack.push_back(m_caret);
        m_caret.file.clear();
        m_caret.index = 0;
        m_caret.inserted.clear();
        m_variables->push_local_scope();
    }
    if (handler_tag) {
        m_caret.inserted.emplace_back(*handler_tag, handler.params, handler.line);
        started = true;
    }
    if (started) go_on_from_wait(was, depth);
    return started;
}

void CCorvane::go_on_from_wait(STATUS was, size_t depth) {
    // A script halted by `stop` or a click wait moves on through events: one that started
    // runs at once. What comes back (a call, or inserted blocks) returns to the same wait,
    // so a rollover that only changes a layer does not release a menu or skip a line. A
    // timed wait keeps waiting, at the new position.
    if (was != STATUS_STOP && was != STATUS_CLICKWAIT) return;
    if (m_call_stack.size() > depth) {
        CCaret& back = m_call_stack.back();
        if (was == STATUS_STOP) back.inserted.emplace_front("stop", back.current.line);
        else back.inserted.push_front(back.current);
    }
    set_status(STATUS_RUN);
}

bool CCorvane::offer_window_button(int value) {
    auto it = m_event_handlers.find("windowbutton");
    if (it == m_event_handlers.end() || it->second.name.empty()) return false;
    // The modal statuses a player can close (hide, backlog, video, network, dialog) end
    // first, as if closed.
    if (m_caret.status >= STATUS_HIDE && m_caret.status <= STATUS_DIALOG) resume();
    m_variables->set_int("s.status.windowbutton", value);
    CScriptBlock handler = it->second;
    run_handler(handler);
    return true;
}

void CCorvane::dispatch_handler(const CScriptBlock& handler) {
    switch (m_caret.status) {
    case STATUS_RUN:
    case STATUS_CLICKWAIT:
    case STATUS_STOP:
    case STATUS_WAIT: run_handler(handler); break;
    default: m_deferred_handlers.push_back(handler); break;
    }
}

bool CCorvane::load_script(const std::string& name, std::string* file) {
    return m_scripts.load(name, file);
}

bool CCorvane::jump_to(const std::string& file, const std::string& label) {
    std::string name = file.empty() ? m_caret.file : file;
    std::string loaded;
    if (load_script(name, &loaded)) return true;
    int32_t index = 0;
    if (!label.empty()) {
        index = m_scripts.label(loaded, label);
        if (index < 0) return true;
    }
    m_caret.file = std::move(loaded);
    m_caret.index = index;
    leave_wait();
    return false;
}

bool CCorvane::call(const std::string& file, const std::string& label) {
    if (at_call_limit()) {
        debug_log(1, "%s(%d): [%s] 呼び出しが深すぎるため(%d段)、呼び出しを中止しました。", m_caret.file,
                  m_caret.current.line, m_caret.current.name, static_cast<int>(kMaxCallDepth));
        return true;
    }
    m_call_stack.push_back(m_caret);
    if (jump_to(file, label)) {
        m_call_stack.pop_back();
        return true;
    }
    m_caret.inserted.clear();
    m_variables->push_local_scope();
    if (m_reading.rclick_active) ++m_reading.rclick_nesting;
    return false;
}

bool CCorvane::do_return() {
    if (m_call_stack.empty()) return true;
    CCaret& top = m_call_stack.back();
    m_caret.file = std::move(top.file);
    m_caret.index = top.index;
    m_caret.inserted = std::move(top.inserted);
    m_call_stack.pop_back();
    m_variables->pop_local_scope();
    if (m_reading.rclick_active) {
        // The right-click script's own return ends it.
        if (m_reading.rclick_nesting == 0) {
            m_reading.rclick_active = false;
            m_save->global_save(false);
        } else {
            --m_reading.rclick_nesting;
        }
    }
    return false;
}

void CCorvane::reload_scripts() {
    m_scripts.clear();
    for (const CCaret& c : m_call_stack)
        if (!c.file.empty()) (void)load_script(c.file); // a file that fails now counts as ended
    if (!m_caret.file.empty()) (void)load_script(m_caret.file);
}

std::string CCorvane::describe_block(const CScriptBlock& block, const std::string& message) const {
    std::string text = m_caret.file + "(" + std::to_string(block.line) + "): [" + block.name;
    for (const auto& [key, value] : block.params) text += " " + key + "=\"" + value + "\"";
    return to_utf8(m_code_page, text + "] ") + message;
}

void CCorvane::execute_block(CScriptBlock& block, bool replay) {
    if (block.name.empty()) return;
    // The status loop runs inside the frame's scope already; a block run from outside
    // (a replay, a test) installs this engine's.
    std::optional<CLogScope> scope;
    const CDebugLog::IDepthSource* self = this;
    if (CDebugLog::instance().depth_source() != self) scope.emplace(self, m_code_page);
    CDebugLog& log = CDebugLog::instance();
    bool trace = !replay && log.enabled(3) && !block.hidden();
    std::string shown; // the parameters as the trace line writes them
    std::string expanded;
    for (auto& [key, value] : block.params) {
        bool expand = CCompute::is_expression(value);
        if (expand) m_variables->expand_parameter(value, expanded);
        if (trace && !(key.size() && key[0] == '\v')) {
            shown += ' ';
            shown += key;
            shown += "=\"";
            shown += value;
            shown += '"';
            if (expand) {
                shown += '(';
                shown += expanded;
                shown += ')';
            }
        }
        if (expand) value.swap(expanded);
    }
    if (trace) {
        if (block.line >= 1)
            log.log(3, "%s(%d): %s%s", m_caret.file, block.line, block.name, shown);
        else
            log.log(3, "%s%s", block.name, shown);
    }
    // Tags made by the bridge itself carry line -1 and pass the filter untouched.
    if (!replay && block.line != -1 && m_script_hooks.filter(block)) return;
    auto it = m_tags.find(block.name);
    if (it != m_tags.end()) {
        // Called in place: tags are registered while subsystems are added, never while a
        // script runs, and the table's nodes never move.
        it->second(*this, block, replay);
        return;
    }
    invoke_macro(block);
}

void CCorvane::invoke_macro(const CScriptBlock& block) {
    for (size_t i = 0; i < m_macro_files.size(); ++i) {
        // Copy: the call below may not touch the list, but a name reference into it
        // must not outlive a change by a later handler either.
        std::string file = m_macro_files[i];
        if (call(file, block.name)) {
            // The limit was reported by the call: the tag is not unknown.
            if (at_call_limit()) return;
            continue;
        }
        CCorvaneVariables* scope = m_variables->top_local_scope();
        if (scope)
            for (const auto& [key, value] : block.params) scope->set_string(key, value);
        return;
    }
    debug_log(1, "%s(%d): [%s] 未知のタグ、または未定義のマクロです。", m_caret.file, block.line, block.name);
}

bool CCorvane::wait_is_over() const {
    const CCaret& c = m_caret;
    if (c.wait_until != 0) {
        if (!time_has_passed(c.wait_until, m_frame_time)) return false;
        // Automode lets a voice finish before it moves on.
        if (m_reading.automode)
            for (const auto& s : m_subsystems)
                if (s->holds_automode(*this, false)) return false;
        return true;
    }
    // Message, sound and video conditions: the subsystem that tracks one holds the wait;
    // with none holding it, nothing is pending, so the wait is over.
    for (const auto& s : m_subsystems)
        if (s->holds_wait(*this)) return false;
    return c.wait_message || c.wait_mode2 || c.wait_sound || c.wait_video;
}

void CCorvane::run_tween_handlers() {
    // Never inside the advance: a handler may delete the layer or tween being advanced.
    CTweenRegistry& registry = *m_tweens;
    while (registry.has_handlers())
        for (auto& handler : registry.take_handlers()) handler();
}

void CCorvane::step(uint32_t now) {
    CLogScope scope = log_scope();
    // Other threads' results first, so that this frame sees them.
    m_tasks.drain();
    // Tweens before input and script, so that the script and the picture of this frame
    // see their values.
    m_tweens->advance(now);
    if (m_input && m_caret.status != STATUS_DIALOG) m_input->poll(now);
    update(now);
}

bool CCorvane::is_still() {
    if (m_caret.status != STATUS_CLICKWAIT && m_caret.status != STATUS_STOP) return false;
    // A click wait with a deadline ends by itself.
    if (m_caret.wait_until != 0) return false;
    if (!m_deferred_calls.empty() || !m_deferred_handlers.empty() || m_tweens->size() != 0 || !m_tasks.empty())
        return false;
    const CReadingModes& r = m_reading;
    if (r.automode || r.command_skip || r.control_skip || r.request_rclick || r.request_hide || r.request_backlog)
        return false;
    if (!m_script_hooks.name(CScriptHooks::kEnterFrame).empty()) return false;
    for (const auto& s : m_subsystems)
        if (!s->is_still()) return false;
    return true;
}

void CCorvane::draw(bool minimized) {
    CLogScope scope = log_scope();
    for (auto& s : m_subsystems) s->draw(minimized);
}

void CCorvane::update(uint32_t now) {
    CLogScope scope = log_scope();
    m_frame_time = now;
    if (!m_deferred_calls.empty()) {
        std::vector<std::function<void()>> calls;
        calls.swap(m_deferred_calls);
        for (auto& f : calls) f();
    }
    run_tween_handlers();
    for (auto& s : m_subsystems) s->frame_step();
    // The channel of debug mode 2 arrives with the system tags; until then its pending
    // output is dropped each frame instead of growing without bound.
    if (CDebugLog::instance().mode() == 2) CDebugLog::instance().take_pending();
    m_script_hooks.raise(CScriptHooks::kEnterFrame);
    if (reading_mode_keys()) return;
    status_loop();
}

void CCorvane::status_loop() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    uint32_t blocks = 0;
    for (;;) {
        switch (m_caret.status) {
        case STATUS_RUN: {
            // Reading the clock costs more than a block: look only every so often.
            if ((++blocks & 0xFF) == 0 && Clock::now() - started >= std::chrono::milliseconds(m_frame_budget_ms)) {
                debug_log(1, "%s(%d): 1フレームで%dミリ秒以上スクリプトを実行したため、続きは次のフレームで実行します。",
                          m_caret.file, m_caret.current.line, m_frame_budget_ms);
                return;
            }
            if (!m_caret.inserted.empty()) {
                m_running = std::move(m_caret.inserted.front());
                m_caret.inserted.pop_front();
            } else {
                const CScriptBlock* next = peek_next_block();
                if (!next) {
                    if (do_return()) {
                        set_status(STATUS_EXIT);
                        return;
                    }
                    continue;
                }
                // A copy: a script reload may discard the cache while the block runs.
                m_running = *next;
                if (m_reading.read_tracking && m_running.name != "alreadyread") {
                    const size_t depth = m_call_stack.size();
                    const int32_t index = m_caret.index;
                    track_read(m_caret.file, index, m_running.name == "print");
                    // Unread text stopped the skip, and its handler started: it runs
                    // first, and this block after it.
                    if (m_call_stack.size() != depth || m_caret.index != index || !m_caret.inserted.empty() ||
                        m_caret.status != STATUS_RUN)
                        continue;
                }
                ++m_caret.index;
            }
            m_caret.current = m_running;
            execute_block(m_running, false);
            if (m_caret.status == STATUS_EXIT) return;
            if (m_caret.status != STATUS_RUN) return;
            break;
        }
        case STATUS_CLICKWAIT:
            if (wait_events()) return;
            if (m_caret.status != STATUS_CLICKWAIT) break;
            if (click_wait_step()) {
                set_status(STATUS_RUN);
                break;
            }
            return;
        case STATUS_STOP:
            if (wait_events()) return;
            if (m_caret.status != STATUS_STOP) break;
            return;
        case STATUS_HIDE:
            hidden_step();
            return;
        case STATUS_BACKLOG:
            backlog_step();
            return;
        case STATUS_EFFECTWAIT:
            // The decide role or skipping cuts the running effect short; its end handler
            // commits the picture and lets the script go on.
            if (m_key_config->is_role_triggered(0) || is_skipping()) {
                for (auto& s : m_subsystems) s->finish_effect();
                run_tween_handlers();
                m_variables->set_int(sysvar::kClickSkip, 1);
            }
            return;
        case STATUS_WAIT:
            if (wait_is_over()) {
                set_status(STATUS_RUN);
                break;
            }
            return;
        default: return;
        }
    }
}

} // namespace corvane
