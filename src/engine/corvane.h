#pragma once
// The engine object: tag table, script cache, caret and call stack, status, deferred
// work, the subsystems it owns, and the frame step that advances everything that moves
// and executes script blocks until something makes it wait.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "base/charset.h"
#include "base/debug_log.h"
#include "base/dynamic_variables.h"
#include "engine/reading_modes.h"
#include "engine/reading_view.h"
#include "engine/script_hooks.h"
#include "engine/subsystem.h"
#include "engine/task_queue.h"
#include "engine/var_tag.h"
#include "script/script_block.h"
#include "script/script_cache.h"

namespace corvane {

class CCorvaneVariables;
class CInput;
class CSaveData;
class CTweenRegistry;

// Hashes any string-like key, so that look-ups by a literal or a view make no string.
struct CStringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

class CCorvane : private CDebugLog::IDepthSource {
public:
    enum STATUS : int32_t {
        STATUS_RUN = 0,
        STATUS_CLICKWAIT = 1,
        STATUS_EFFECTWAIT = 2,
        STATUS_STOP = 3,
        STATUS_WAIT = 4,
        STATUS_HIDE = 5,
        STATUS_BACKLOG = 6,
        STATUS_VIDEO = 7,
        STATUS_HTTP = 8,
        STATUS_DIALOG = 9,
        STATUS_LOAD = 12,
        STATUS_EXIT = 13,
    };

    // The script position with the conditions the engine waits for; part of every save.
    class CCaret {
    public:
        std::string file;
        int32_t index = 0;
        uint32_t wait_until = 0;       // frame time a timed wait ends; 0 = none
        bool wait_message = false;     // `wait scenario=1`
        bool wait_mode2 = false;       // `wait scenario=2`
        bool wait_sound = false;
        int32_t sound_channel = 0;
        bool wait_video = false;
        std::string video_name;
        std::deque<CScriptBlock> inserted; // run before the next block of the file
        bool click_ends_wait = false;
        CScriptBlock current;          // the block being run, kept for saves
        STATUS status = STATUS_RUN;
        STATUS previous_status = STATUS_RUN;

        void clear_waits();
    };

    class CCorvaneKeyConfig;

    // A tag handler receives its own copy of the block with `$` values expanded. It may
    // carry state of its own (a subsystem's handlers capture the subsystem).
    using TagHandler = std::function<void(CCorvane& engine, CScriptBlock& block, bool replay)>;

    // The engine runs the game that `settings` describe (its own copy). `input` may be
    // null (no window): then no key or button is ever down. Subsystems are added after
    // construction (see add_subsystem).
    explicit CCorvane(const CDynamicVariables& settings = CDynamicVariables::instance(), CInput* input = nullptr);
    ~CCorvane();
    CCorvane(const CCorvane&) = delete;
    CCorvane& operator=(const CCorvane&) = delete;

    // Takes ownership, registers the subsystem's tags; its hooks run after those of the
    // subsystems added before it.
    void add_subsystem(std::unique_ptr<ISubsystem> subsystem);
    // The subsystem of exactly this type, or null.
    template <class T>
    T* find_subsystem() const {
        auto it = m_subsystem_by_type.find(std::type_index(typeid(T)));
        return it == m_subsystem_by_type.end() ? nullptr : static_cast<T*>(it->second);
    }
    const std::vector<std::unique_ptr<ISubsystem>>& subsystems() const { return m_subsystems; }
    // The message layers' side of the reading modes (hiding, backlog); null: none.
    void set_reading_view(IReadingView* view) { m_reading_view = view; }
    IReadingView* reading_view() const { return m_reading_view; }

    // The deepest the call stack may grow (calls, macros, handlers): a script that calls
    // itself without end stops there instead of eating the machine's memory.
    static constexpr size_t kMaxCallDepth = 4096;
    // How long one frame may run script blocks before the rest waits for the next frame,
    // so that a script that never waits cannot freeze the window.
    static constexpr int kFrameBudgetMs = 1000;

    // Resets the engine and loads the boot script; true on failure.
    [[nodiscard]] bool boot();
    // The whole frame at frame time `now`: the tasks other threads posted, the tweens
    // (and with them transitions and fades), the input sample, then update().
    void step(uint32_t now);
    // The script part of the frame: deferred calls, the tweens' end handlers, each
    // subsystem's frame step, then the status loop.
    void update(uint32_t now);
    // The frame's picture, by the subsystems that draw.
    void draw(bool minimized);
    // True when frames would change nothing until input arrives or a tween is added: the
    // script waits for a click or at `stop`, nothing is deferred or posted, no tween
    // runs, no reading mode advances by itself, no Lua frame event is set, and every
    // subsystem is still.
    bool is_still();
    // The window is closing (the player, or the frame limit).
    void on_close();

    STATUS status() const { return m_caret.status; }
    void set_status(int32_t status);
    // Ends a modal status: back to the previous one, then the deferred handlers.
    void resume();

    // The script reaches a wait: every subsystem reveals what was written (and shows the
    // click-wait glyph when `glyph`). leave_wait takes the glyph down again.
    void enter_wait(bool glyph);
    void leave_wait();
    // The block that runs next (an inserted one first), or null at the end of the file.
    const CScriptBlock* peek_next_block() const;

    void execute_block(CScriptBlock& block, bool replay);
    void register_tag(const std::string& name, TagHandler handler) { m_tags.insert_or_assign(name, std::move(handler)); }
    bool has_tag(std::string_view name) const { return m_tags.find(name) != m_tags.end(); }

    // Loads a script into the cache; true on failure. `file` receives the cached name.
    [[nodiscard]] bool load_script(const std::string& name, std::string* file = nullptr);
    // True on failure; the caret is unchanged then.
    [[nodiscard]] bool jump_to(const std::string& file, const std::string& label);
    [[nodiscard]] bool call(const std::string& file, const std::string& label);
    // True when the call stack was empty.
    bool do_return();
    // The call stack is as deep as it may grow: a call now fails and says why.
    bool at_call_limit() const { return m_call_stack.size() >= kMaxCallDepth; }
    // Tests shorten the frame budget (milliseconds of real time).
    void set_frame_budget(int ms) { m_frame_budget_ms = ms; }
    // Discards every cached script and loads the files in use again.
    void reload_scripts();

    // Runs at the start of the next frame.
    void defer(std::function<void()> call) { m_deferred_calls.push_back(std::move(call)); }
    // Runs the end handlers that tweens posted (tween ends run as deferred calls).
    void run_tween_handlers();
    // Runs an engine event handler now, or after the modal status ends.
    void dispatch_handler(const CScriptBlock& handler);
    // True when the handler started (made a call or a jump, or inserted a block).
    bool run_handler(const CScriptBlock& handler);
    // Engine event handlers by event name ("windowbutton", ...); an empty block is none.
    void set_event_handler(const std::string& event, CScriptBlock handler) { m_event_handlers[event] = std::move(handler); }
    void remove_event_handler(const std::string& event) { m_event_handlers.erase(event); }
    const CScriptBlock* find_event_handler(const std::string& event) const {
        auto it = m_event_handlers.find(event);
        return it == m_event_handlers.end() || it->second.name.empty() ? nullptr : &it->second;
    }
    // The window's close (0), maximise or full screen (1) or minimise (2) command: true
    // when a windowbutton handler took it, and the window must not act.
    bool offer_window_button(int value);

    CCaret& caret() { return m_caret; }
    const CCaret& caret() const { return m_caret; }
    std::deque<CCaret>& call_stack() { return m_call_stack; }
    CCorvaneVariables& variables() { return *m_variables; }
    CScriptCache& scripts() { return m_scripts; }
    std::vector<std::string>& macro_files() { return m_macro_files; }
    uint32_t frame_time() const { return m_frame_time; }
    CodePage code_page() const { return m_code_page; }
    // The reader's modes and what the player asked for.
    CReadingModes& reading() { return m_reading; }
    const CReadingModes& reading() const { return m_reading; }
    // The blocks already read; it outlives reset and boot.
    CReadState& read_state() { return m_read_state; }
    bool is_skipping() const { return m_reading.skip_allowed && (m_reading.command_skip || m_reading.control_skip); }
    // Mode setters: switching on is refused unless allowed or `forced`; a call that
    // changes nothing does nothing. True when the mode changed.
    bool set_automode(bool on, bool forced);
    bool set_command_skip(bool on, bool forced);
    bool set_control_skip(bool on, bool forced);
    // The handler of an engine event ("automodein", "hideout", ...), dispatched.
    void raise_event(std::string_view event);
    // `exec`: "rclick", "automode", "skip", "hide", "backlog", "fullscreen", "minimize".
    void exec_command(const std::string& command);
    // What `exec` "minimize" asks of the window (minimise, or restore when minimised);
    // without a window it does nothing.
    void set_minimize_command(std::function<void()> toggle) { m_toggle_minimized = std::move(toggle); }
    // What `exec` "fullscreen" asks of the window; unset (refused) while the renderer
    // cannot scale.
    void set_fullscreen_command(std::function<void()> toggle) { m_toggle_fullscreen = std::move(toggle); }

    const CDynamicVariables& settings() const { return m_settings; }
    CInput* input() { return m_input; }
    CCorvaneKeyConfig& key_config() { return *m_key_config; }
    // The engine's tweens: advanced once a frame by step().
    CTweenRegistry& tweens() { return *m_tweens; }
    const std::shared_ptr<CTweenRegistry>& tween_registry() const { return m_tweens; }
    // The functions of `[var system=...]`.
    CVarFunctions& var_functions() { return m_var_functions; }
    // The generator behind `random`, seeded when the engine is made.
    std::mt19937& random() { return m_random; }
    // Where other threads post work for the main thread.
    CTaskQueue& tasks() { return m_tasks; }
    // What the scripting bridge installs, and the event names it keeps in the game state.
    CScriptHooks& script_hooks() { return m_script_hooks; }
    const CScriptHooks& script_hooks() const { return m_script_hooks; }
    // The save files and the automatic save.
    CSaveData& save_data() { return *m_save; }
    // Whether the game state being written includes the backlog.
    bool saving_backlog() const { return m_saving_backlog; }
    void set_saving_backlog(bool on) { m_saving_backlog = on; }
    // A game state is about to be restored: pending work of the old game goes.
    void prepare_restore();

    // "file(line): [name key="value" ...] message" in UTF-8 (log it wrapped in Utf8), for
    // handlers reporting a whole tag; `message` is UTF-8.
    std::string describe_block(const CScriptBlock& block, const std::string& message) const;

private:
    int log_depth() const override { return static_cast<int>(m_call_stack.size()); }
    CLogScope log_scope() const { return CLogScope(this, m_code_page); }
    void reset_state();
    void status_loop();
    // One of the two skips (`mode`, its variable and its events) on or off.
    bool switch_skip(bool& mode, std::string_view variable, const char* in, const char* out, bool on, bool forced);
    // The reading-mode keys of the frame; true when the frame ends there.
    bool reading_mode_keys();
    // Key handlers and player commands during a click wait or `stop`; true when one
    // acted and the frame ends.
    bool wait_events();
    // Statuses 5 and 6: the keys that leave them.
    void hidden_step();
    void backlog_step();
    // The click-wait part of status 1 (after wait_events); true when the wait is over.
    bool click_wait_step();
    // Read tracking of the file block about to run; `text`: it shows text.
    void track_read(const std::string& file, int32_t index, bool text);
    // A handler or the right-click script started while the script waited (click wait
    // or `stop`): the engine goes on at once, and what was called comes back to the same
    // wait. `depth`: the call stack before it started.
    void go_on_from_wait(STATUS was, size_t depth);
    void open_rclick();
    void leave_rclick();
    // Ends status 4 and the timed part of status 1; true when the wait is over.
    bool wait_is_over() const;
    void invoke_macro(const CScriptBlock& block);
    void register_all_tags();

    CDynamicVariables m_settings;
    std::unordered_map<std::string, TagHandler, CStringHash, std::equal_to<>> m_tags;
    CVarFunctions m_var_functions;
    std::mt19937 m_random;
    std::shared_ptr<CCorvaneVariables> m_variables;
    CInput* m_input;
    std::shared_ptr<CCorvaneKeyConfig> m_key_config;
    // Before the subsystems: their layers hold tween handles, and their destructors stop
    // tweens.
    std::shared_ptr<CTweenRegistry> m_tweens;
    CTaskQueue m_tasks;
    CScriptHooks m_script_hooks;
    CScriptCache m_scripts;
    CCaret m_caret;
    std::deque<CCaret> m_call_stack;
    std::deque<CScriptBlock> m_deferred_handlers;
    std::vector<std::function<void()>> m_deferred_calls;
    std::vector<std::string> m_macro_files;
    CReadingModes m_reading;
    CReadState m_read_state;
    std::function<void()> m_toggle_minimized;
    std::function<void()> m_toggle_fullscreen;
    std::unordered_map<std::string, CScriptBlock> m_event_handlers;
    CodePage m_code_page = CodePage::ShiftJis;
    uint32_t m_frame_time = 0;
    CScriptBlock m_running; // the status loop's copy of the block it runs
    int m_frame_budget_ms = kFrameBudgetMs;
    std::vector<std::unique_ptr<ISubsystem>> m_subsystems;
    IReadingView* m_reading_view = nullptr;
    std::unordered_map<std::type_index, ISubsystem*> m_subsystem_by_type;
    std::unique_ptr<CSaveData> m_save;
    bool m_saving_backlog = true;
};

// The handler a seton<event> tag sets: the tag itself (file, label, call, handler); a
// label without a file means the file of the tag.
CScriptBlock make_event_handler(const CCorvane& engine, const std::string& event, const CScriptBlock& tag);

// The tags of the engine's own models, one function per tag module.
void register_control_tags(CCorvane& engine);
void register_macro_tags(CCorvane& engine);
void register_system_tags(CCorvane& engine);
void register_input_tags(CCorvane& engine);
void register_event_tags(CCorvane& engine);
void register_reading_tags(CCorvane& engine);
void register_var_tags(CCorvane& engine);

} // namespace corvane
