#pragma once
// The engine object: tag table, script cache, caret and call stack, status, deferred
// work, and the frame update that executes script blocks until something makes it wait.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/charset.h"
#include "script/script_block.h"
#include "script/script_cache.h"

namespace corvane {

class CCorvaneVariables;
class CInput;
class CLayerRecords;
class CStage;
class IPresenter;

class CCorvane {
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

    // A tag handler receives its own copy of the block with `$` values expanded.
    using TagHandler = void (*)(CCorvane& engine, CScriptBlock& block, bool replay);

    // `input` may be null (no window): then no key or button is ever down. The stage
    // presents through `presenter` (null: frames are composed but shown nowhere) with a
    // client area of the given size (0: the logical size).
    explicit CCorvane(CInput* input = nullptr, IPresenter* presenter = nullptr, int client_width = 0,
                      int client_height = 0);
    ~CCorvane();
    CCorvane(const CCorvane&) = delete;
    CCorvane& operator=(const CCorvane&) = delete;

    // Resets the engine and loads the boot script; true on failure.
    bool boot();
    // One frame: deferred calls, the per-frame services, then the status loop.
    void update(uint32_t now);
    // The window is closing (the player, or the frame limit).
    void on_close();

    STATUS status() const { return m_caret.status; }
    void set_status(int32_t status);
    // Ends a modal status: back to the previous one, then the deferred handlers.
    void resume();

    void execute_block(CScriptBlock& block, bool replay);
    void register_tag(const std::string& name, TagHandler handler) { m_tags[name] = handler; }
    bool has_tag(const std::string& name) const { return m_tags.count(name) != 0; }

    // Loads a script into the cache; true on failure. `file` receives the cached name.
    bool load_script(const std::string& name, std::string* file = nullptr);
    // True on failure; the caret is unchanged then.
    bool jump_to(const std::string& file, const std::string& label);
    bool call(const std::string& file, const std::string& label);
    // True when the call stack was empty.
    bool do_return();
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
    // Reading modes are not built yet: the engine never skips.
    bool is_skipping() const { return false; }

    CInput* input() { return m_input; }
    CStage& stage() { return *m_stage; }
    // The tags that rebuild each layer, for saves.
    CLayerRecords& layer_records() { return *m_layer_records; }
    CCorvaneKeyConfig& key_config() { return *m_key_config; }

    // "file(line): [name key="value" ...] message" in UTF-8 (log it wrapped in Utf8), for
    // handlers reporting a whole tag; `message` is UTF-8.
    std::string describe_block(const CScriptBlock& block, const std::string& message) const;

private:
    void reset_state();
    void status_loop();
    // Ends status 4 and the timed part of status 1; true when the wait is over.
    bool wait_is_over() const;
    void invoke_macro(const CScriptBlock& block);
    void register_all_tags();

    std::unordered_map<std::string, TagHandler> m_tags;
    std::shared_ptr<CCorvaneVariables> m_variables;
    CInput* m_input;
    std::shared_ptr<CCorvaneKeyConfig> m_key_config;
    std::shared_ptr<CStage> m_stage;
    std::shared_ptr<CLayerRecords> m_layer_records;
    CScriptCache m_scripts;
    CCaret m_caret;
    std::deque<CCaret> m_call_stack;
    std::deque<CScriptBlock> m_deferred_handlers;
    std::vector<std::function<void()>> m_deferred_calls;
    std::vector<std::string> m_macro_files;
    std::string m_rclick_script;
    std::unordered_map<std::string, CScriptBlock> m_event_handlers;
    CodePage m_code_page = CodePage::ShiftJis;
    uint32_t m_frame_time = 0;
    CScriptBlock m_running; // the status loop's copy of the block it runs
};

// Tag registration, one function per subsystem.
void register_control_tags(CCorvane& engine);
void register_macro_tags(CCorvane& engine);
void register_system_tags(CCorvane& engine);
void register_input_tags(CCorvane& engine);
void register_event_tags(CCorvane& engine);
void register_var_tags(CCorvane& engine);
void register_layer_tags(CCorvane& engine);
void register_stage_tags(CCorvane& engine);
void register_tween_tags(CCorvane& engine);
void register_layer_event_tags(CCorvane& engine);

} // namespace corvane
