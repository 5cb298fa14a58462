/*
 * Writes and reads three kinds of save file: the global file (read-state flags and the g.
 * variables), the system file (the s. variables) and game saves. A game save holds the engine
 * fields under the fixed ids below, followed by each subsystem's own fields in subsystem order.
 * Saving runs save_game, then write_game_state, then write_file; loading runs load, then
 * read_body, then restore_game_state. Restoring clears the subsystems, reads the same ids back,
 * rereads the global and system files, re-anchors the call stack on possibly edited scripts and
 * then runs the restore steps. Methods returning bool return true on failure, as the archive's
 * read does.
 */
#include "engine/save_data.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "base/debug_log.h"
#include "engine/corvane.h"
#include "engine/corvane_key_config.h"
#include "fs/paths.h"
#include "vars/corvane_variables.h"
#include "vars/system_variables.h"

namespace corvane {

namespace {

// Engine fields of the game state record.
enum : int {
    // These ids are stored in save files. Changing one makes existing saves fill the wrong
    // setting, so new fields need unused ids.
    kAutomodeAllowed = 1, kSkipAllowed = 2, kCaret = 3, kCallStack = 4, kAutoSaveMode = 5,
    kRclickAllowed = 6, kRclickActive = 7, kRclickNesting = 8, kDebugMode = 9, kHideAllowed = 15,
    kHideList = 16, kDirHandler = 33, kLuaEnterFrame = 34, kAutomodeSounds = 35, kMacroFiles = 36,
    kLuaClickWaitIn = 38, kDebugLevel = 39, kFirstEventHandler = 40, kLuaClickWaitOut = 50,
    kRclickScript = 51, kKeyHandlers = 56, kStopByClick = 57, kStopByStop = 58, kKeyConfig = 65,
    kSkipUnread = 68, kLuaSave = 69, kLuaLoad = 70, kReadTracking = 71, kAutomode = 72,
    kCommandSkip = 73, kControlSkip = 74, kWindowButtonHandler = 77,
};

// The position is the id: event i is stored under kFirstEventHandler + i, so "backlogout" lands on
// 49. Reordering this list would hand saved handlers to other events.
constexpr const char* kHandlerEvents[] = {"automodein", "automodeout", "commandskipin", "commandskipout",
                                          "controlskipin", "controlskipout", "hidein", "hideout",
                                          "backlogin", "backlogout"};

// The read state: no script has a million blocks, and all files together keep at most
// this many flags, so a forged index cannot make the engine allocate without bound.
constexpr int32_t kMaxReadIndex = 1 << 20;
// Budget example: a file whose highest read index is 7 costs 8 flags, whatever how many of those
// indices are set.
constexpr size_t kMaxReadFlags = size_t(1) << 26;

// One caret (the current position, or a call-stack entry with the tag it returns to).
class CCaretRecord : public ISerializable {
public:
    // The caret being saved. return_tag is the block at the caret's index, written only for
    // call-stack entries.
    CCorvane::CCaret caret;
    CScriptBlock return_tag;
    bool has_return_tag = false;

    // The status is adjusted only in the copy written; the live caret keeps its real status.
    void serialize(CArchive& ar) const override {
        using S = CCorvane::STATUS;
        S status = caret.status;
        // A wait that depends on time or on text being shown cannot be carried over; the
        // modal statuses come back as the status they interrupted.
        if (caret.wait_until != 0 || caret.wait_message || caret.wait_mode2) status = CCorvane::STATUS_RUN;
        else if (status == S::STATUS_EFFECTWAIT || (status >= S::STATUS_HIDE && status <= 10)) status = caret.previous_status;
        ar.write(1, static_cast<int32_t>(status));
        ar.write(2, static_cast<int32_t>(caret.previous_status));
        ar.write(3, caret.file);
        ar.write(4, caret.index);
        ar.write(6, caret.inserted);
        ar.write(7, caret.click_ends_wait);
        ar.write(8, caret.current);
        if (has_return_tag) ar.write(9, return_tag);
    }
    // Fields missing from the record keep whatever the caret held before reading, which is why
    // callers seed it with the engine's caret. Any status other than click wait or stop, including
    // an effect wait, is read back as running.
    void deserialize(CArchive& ar) override {
        int32_t status = caret.status, previous = caret.previous_status;
        (void)ar.read(1, status);
        (void)ar.read(2, previous);
        (void)ar.read(3, caret.file);
        (void)ar.read(4, caret.index);
        (void)ar.read(5, caret.wait_until);
        (void)ar.read(6, caret.inserted);
        (void)ar.read(7, caret.click_ends_wait);
        (void)ar.read(8, caret.current);
        // read returns false on success, so a present id 9 marks the entry as having a return tag.
        has_return_tag = !ar.read(9, return_tag);
        // Only a running script, a click wait and `stop` can go on without what the
        // engine was waiting for.
        auto sane = [](int32_t s) {
            return s == CCorvane::STATUS_CLICKWAIT || s == CCorvane::STATUS_STOP ? static_cast<CCorvane::STATUS>(s)
                                                                                  : CCorvane::STATUS_RUN;
        };
        caret.status = sane(status);
        caret.previous_status = sane(previous);
    }
};

// The key configuration: the keys of each role; the wheel flags are not kept.
class CKeyConfigRecord : public ISerializable {
public:
    // Holds a reference, so the record must not outlive the engine's key configuration.
    explicit CKeyConfigRecord(CCorvane::CCorvaneKeyConfig& keys) : m_keys(keys) {}
    void serialize(CArchive& ar) const override { ar.write(1, m_keys.keys()); }
    void deserialize(CArchive& ar) override {
        std::map<int32_t, std::set<int32_t>> keys;
        // The keys are replaced only when the field is present; otherwise the current
        // configuration stays.
        if (!ar.read(1, keys)) m_keys.set_keys(std::move(keys));
    }

private:
    CCorvane::CCorvaneKeyConfig& m_keys;
};

// A handler read back from a save is the handler of its event, whatever name it carries.
void read_handler(CArchive& ar, int id, CCorvane& e, const std::string& event) {
    // A missing field leaves the current handler untouched. A stored empty block (see
    // write_handler) removes it.
    CScriptBlock handler;
    if (ar.read(id, handler)) return;
    if (handler.name.empty()) {
        e.remove_event_handler(event);
    } else {
        handler.name = event;
        e.set_event_handler(event, std::move(handler));
    }
}

// An event without a handler is saved as an empty block, so loading clears any handler set since.
void write_handler(CArchive& ar, int id, CCorvane& e, const std::string& event) {
    const CScriptBlock* h = e.find_event_handler(event);
    ar.write(id, h ? *h : CScriptBlock());
}

// Turns flag vectors into index sets. For example, flags {false, true, true} for a file become {1,
// 2}, and the unread tail costs nothing in the file.
std::map<std::string, std::set<int32_t>> read_state_map(const CReadState& state) {
    std::map<std::string, std::set<int32_t>> out;
    for (const auto& [file, flags] : state.files()) {
        std::set<int32_t>& s = out[file];
        for (size_t i = 0; i < flags.size(); ++i)
            if (flags[i]) s.insert(static_cast<int32_t>(i));
    }
    return out;
}

} // namespace

// Returns true and logs when the file cannot be written. The caller's archive is finished here, so
// it is spent afterwards.
bool CSaveData::write_file(const std::string& file, char type, CArchive& ar) {
    CMemoryPtr body = ar.finish();
    const std::string path = save_folder_path(m_engine.settings().save_data_path, file);
    std::string error;
    if (write_save_file(path, type, body, &error, m_fault)) {
        debug_log(1, "セーブデータを書き込めませんでした file:%s (%s)", file, error);
        return true;
    }
    return false;
}

// Uses the same ids as the global file written by global_save, so either can be read by read_body.
CMemoryPtr CSaveData::global_body() const {
    CArchive ar;
    ar.write(1, read_state_map(m_engine.read_state()));
    m_engine.variables().write_group(ar, "g.", 2);
    return ar.finish();
}

CMemoryPtr CSaveData::system_body() const {
    CArchive ar;
    m_engine.variables().write_group(ar, "s.", 1);
    return ar.finish();
}

// Skipped unless forced or the g. group changed. The changed flag is cleared once the global file
// has been attempted, even if writing failed. The system file is written on every call that gets
// past the check.
void CSaveData::global_save(bool forced) {
    CCorvaneVariables& vars = m_engine.variables();
    if (!forced && !vars.global_changed()) return;
    CArchive ar;
    ar.write(1, read_state_map(m_engine.read_state()));
    vars.write_group(ar, "g.", 2);
    (void)write_file(kGlobalFile, kSaveTypeGlobal, ar);
    vars.set_global_changed(false);
    vars.write_group(ar, "s.", 1);
    (void)write_file(kSystemFile, kSaveTypeSystem, ar);
}

// Writes the engine fields, then lets each subsystem append its own. restore_game_state must keep
// reading in this subsystem order.
void CSaveData::write_game_state(CArchive& ar, bool include_backlog) {
    CCorvane& e = m_engine;
    const CReadingModes& r = e.reading();
    ar.write(kAutomodeAllowed, r.automode_allowed);
    ar.write(kAutomode, r.automode);
    ar.write(kSkipAllowed, r.skip_allowed);
    ar.write(kCommandSkip, r.command_skip);
    ar.write(kControlSkip, r.control_skip);
    ar.write(kKeyConfig, CKeyConfigRecord(e.key_config()));
    ar.write(kMacroFiles, e.macro_files());
    ar.write(kReadTracking, r.read_tracking);
    CCaretRecord current;
    current.caret = e.caret();
    ar.write(kCaret, current);
    // Each call-stack entry keeps the tag it returns to, so that a load into an edited
    // script can find its place again.
    std::vector<CCaretRecord> stack;
    for (const CCorvane::CCaret& c : e.call_stack()) {
        CCaretRecord& rec = stack.emplace_back();
        rec.caret = c;
        rec.has_return_tag = true;
        // An empty file or an index outside the loaded blocks leaves a default tag. Its line of
        // zero or less makes repair_call_stack skip that entry.
        const std::vector<CScriptBlock>* blocks = c.file.empty() ? nullptr : e.scripts().blocks(c.file);
        if (blocks && c.index >= 0 && static_cast<size_t>(c.index) < blocks->size())
            rec.return_tag = (*blocks)[static_cast<size_t>(c.index)];
    }
    ar.write(kCallStack, stack);
    ar.write(kRclickAllowed, r.rclick_allowed);
    ar.write(kRclickScript, r.rclick_script);
    ar.write(kRclickActive, r.rclick_active);
    ar.write(kRclickNesting, r.rclick_nesting);
    ar.write(kAutoSaveMode, m_autosave_mode);
    ar.write(kDebugMode, static_cast<int32_t>(CDebugLog::instance().mode()));
    ar.write(kDebugLevel, static_cast<int32_t>(CDebugLog::instance().level()));
    ar.write(kStopByClick, r.automode_stop_by_click);
    ar.write(kStopByStop, r.automode_stop_by_stop);
    ar.write(kAutomodeSounds, r.automode_sounds);
    ar.write(kSkipUnread, r.skip_unread);
    ar.write(kHideAllowed, r.hide_allowed);
    // Stored as a set: duplicate names collapse, and the list comes back sorted rather than in
    // script order.
    ar.write(kHideList, std::set<std::string>(r.hide_list.begin(), r.hide_list.end()));
    ar.write(kKeyHandlers, r.key_handlers);
    for (int i = 0; i < 10; ++i) write_handler(ar, kFirstEventHandler + i, e, kHandlerEvents[i]);
    write_handler(ar, kWindowButtonHandler, e, "windowbutton");
    write_handler(ar, kDirHandler, e, "dirchg");
    const CScriptHooks& hooks = e.script_hooks();
    ar.write(kLuaEnterFrame, hooks.name(CScriptHooks::kEnterFrame));
    ar.write(kLuaClickWaitIn, hooks.name(CScriptHooks::kClickWaitIn));
    ar.write(kLuaClickWaitOut, hooks.name(CScriptHooks::kClickWaitOut));
    ar.write(kLuaSave, hooks.name(CScriptHooks::kSave));
    ar.write(kLuaLoad, hooks.name(CScriptHooks::kLoad));
    // The subsystems' own fields (messages, layers, sound, the variable store, the
    // backlog).
    e.set_saving_backlog(include_backlog);
    for (const auto& s : e.subsystems())
        if (ISerializable* part = s->game_state()) part->serialize(ar);
    e.set_saving_backlog(true);
}

CMemoryPtr CSaveData::game_state_body(bool include_backlog) {
    CArchive ar;
    write_game_state(ar, include_backlog);
    return ar.finish();
}

// The save hook runs before the state is captured, so whatever it changes is part of the save.
bool CSaveData::save_game(const std::string& file, bool include_backlog) {
    CScriptBlock::Params params{{"file", file}};
    m_engine.script_hooks().raise(CScriptHooks::kSave, &params);
    m_archive.clear();
    write_game_state(m_archive, include_backlog);
    return write_file(file, kSaveTypeGame, m_archive);
}

// If the file cannot be read, it returns true and the load hook does not run. Otherwise the hook
// runs after the state has been restored.
bool CSaveData::load(const std::string& file) {
    const std::string path = save_folder_path(m_engine.settings().save_data_path, file);
    CSaveFileView view;
    if (read_save_file(path, view)) return true;
    read_body(view.type, view.block, view.body_offset, view.body_size());
    CScriptBlock::Params params{{"file", file}};
    m_engine.script_hooks().raise(CScriptHooks::kLoad, &params);
    return false;
}

// Chooses by the file's type byte; a body of any other type is ignored.
void CSaveData::read_body(char type, CConstMemoryPtr block, size_t offset, size_t size) {
    CArchive ar;
    ar.open(std::move(block), offset, size);
    CCorvane& e = m_engine;
    if (type == kSaveTypeGlobal) {
        std::map<std::string, std::set<int32_t>> read;
        if (!ar.read(1, read)) {
            CReadState& state = e.read_state();
            state.clear();
            size_t budget = kMaxReadFlags;
            for (const auto& [name, indices] : read) {
                if (indices.empty()) continue;
                const int32_t last = *indices.rbegin();
                // The set is ascending: the last index decides how many flags it needs.
                if (last >= kMaxReadIndex || static_cast<size_t>(last) + 1 > budget) continue;
                // For the {0, 3, 7} example, 8 flags come off the budget. A file that would exceed
                // what is left is skipped whole, not truncated.
                budget -= static_cast<size_t>(last) + 1;
                for (int32_t i : indices)
                    if (i >= 0) state.mark(name, i);
            }
        }
        e.variables().read_group(ar, 2);
    } else if (type == kSaveTypeSystem) {
        e.variables().read_group(ar, 1);
    } else if (type == kSaveTypeGame) {
        restore_game_state(ar);
    }
}

// The clear comes first so that fields absent from the record leave an empty screen and not the
// previous one.
void CSaveData::restore_game_state(CArchive& ar) {
    CCorvane& e = m_engine;
    // What the screen showed goes; the record's fields rebuild it.
    e.prepare_restore();
    for (const auto& s : e.subsystems()) s->restore(e, ISubsystem::kRestoreClear);

    CReadingModes& r = e.reading();
    (void)ar.read(kAutomodeAllowed, r.automode_allowed);
    (void)ar.read(kAutomode, r.automode);
    (void)ar.read(kSkipAllowed, r.skip_allowed);
    (void)ar.read(kCommandSkip, r.command_skip);
    (void)ar.read(kControlSkip, r.control_skip);
    CKeyConfigRecord keys(e.key_config());
    (void)ar.read(kKeyConfig, keys);
    (void)ar.read(kMacroFiles, e.macro_files());
    (void)ar.read(kReadTracking, r.read_tracking);
    CCaretRecord current;
    current.caret = e.caret();
    // Seeding with the live caret means a record missing some caret fields keeps their current
    // values.
    if (!ar.read(kCaret, current)) e.caret() = std::move(current.caret);
    std::vector<CCaretRecord> stack;
    std::vector<CScriptBlock> return_tags;
    if (!ar.read(kCallStack, stack)) {
        // Truncating before pairing keeps return_tags aligned one-to-one with the rebuilt stack.
        if (stack.size() > CCorvane::kMaxCallDepth) stack.resize(CCorvane::kMaxCallDepth);
        e.call_stack().clear();
        for (CCaretRecord& rec : stack) {
            e.call_stack().push_back(std::move(rec.caret));
            return_tags.push_back(std::move(rec.return_tag));
        }
    }
    (void)ar.read(kRclickAllowed, r.rclick_allowed);
    (void)ar.read(kRclickScript, r.rclick_script);
    (void)ar.read(kRclickActive, r.rclick_active);
    (void)ar.read(kRclickNesting, r.rclick_nesting);
    // Negative nesting from a damaged record is clamped to zero.
    if (r.rclick_nesting < 0) r.rclick_nesting = 0;
    (void)ar.read(kAutoSaveMode, m_autosave_mode);
    // The debug mode and level change only when their ids are present.
    int32_t level = 0;
    if (!ar.read(kDebugMode, level)) CDebugLog::instance().set_mode(level);
    if (!ar.read(kDebugLevel, level)) CDebugLog::instance().set_level(level);
    (void)ar.read(kStopByClick, r.automode_stop_by_click);
    (void)ar.read(kStopByStop, r.automode_stop_by_stop);
    (void)ar.read(kAutomodeSounds, r.automode_sounds);
    (void)ar.read(kSkipUnread, r.skip_unread);
    (void)ar.read(kHideAllowed, r.hide_allowed);
    std::set<std::string> hide;
    if (!ar.read(kHideList, hide)) r.hide_list.assign(hide.begin(), hide.end());
    // Key handlers are renamed "push" whatever name they were saved under, as event handlers take
    // their event's name.
    if (!ar.read(kKeyHandlers, r.key_handlers))
        for (auto& [key, handler] : r.key_handlers) handler.name = "push";
    for (int i = 0; i < 10; ++i) read_handler(ar, kFirstEventHandler + i, e, kHandlerEvents[i]);
    read_handler(ar, kWindowButtonHandler, e, "windowbutton");
    read_handler(ar, kDirHandler, e, "dirchg");
    CScriptHooks& hooks = e.script_hooks();
    (void)ar.read(kLuaEnterFrame, hooks.name(CScriptHooks::kEnterFrame));
    (void)ar.read(kLuaClickWaitIn, hooks.name(CScriptHooks::kClickWaitIn));
    (void)ar.read(kLuaClickWaitOut, hooks.name(CScriptHooks::kClickWaitOut));
    (void)ar.read(kLuaSave, hooks.name(CScriptHooks::kSave));
    (void)ar.read(kLuaLoad, hooks.name(CScriptHooks::kLoad));

    // The subsystems read their fields: the variable store is replaced, the backlog made
    // anew, the message layers the scripts made come back.
    for (const auto& s : e.subsystems())
        if (ISerializable* part = s->game_state()) part->deserialize(ar);
    // The store came back without the global and system groups: they are the player's,
    // and the files hold their current values.
    for (const char* name : {kGlobalFile, kSystemFile}) {
        CSaveFileView view;
        // A file that cannot be read, or one that turns out to be a game save, is skipped and the
        // store keeps its values.
        if (!read_save_file(save_folder_path(e.settings().save_data_path, name), view) &&
            view.type != kSaveTypeGame)
            read_body(view.type, view.block, view.body_offset, view.body_size());
    }
    write_engine_identity(e.variables(), e.settings().game_data_path, e.settings().save_data_path);

    // This runs after the scripts and variables are back, so that load_script sees the restored
    // state.
    repair_call_stack(return_tags);

    const CCorvane::STATUS status = e.caret().status;
    const CCorvane::STATUS previous = e.caret().previous_status;
    // While the restore steps run, the caret reports a load in progress. Afterwards it gets back
    // the status read from the save.
    e.caret().status = CCorvane::STATUS_LOAD;
    for (auto step : {ISubsystem::kRestoreMessages, ISubsystem::kRestoreLayers, ISubsystem::kRestoreGlyphs,
                      ISubsystem::kRestoreSound})
        for (const auto& s : e.subsystems()) s->restore(e, step);
    e.caret().status = status;
    e.caret().previous_status = previous;
    // Automode and both skips end switched off, whatever the record held for them.
    e.set_automode(false, true);
    e.set_command_skip(false, true);
    e.set_control_skip(false, true);
}

// Each caret is first settled on its file. Then each call-stack entry whose saved return tag no
// longer sits at its index is moved to the first identical block in the file.
void CSaveData::repair_call_stack(const std::vector<CScriptBlock>& return_tags) {
    CCorvane& e = m_engine;
    // A position in a file that is gone, or outside its file, is the end of that file:
    // the engine returns from there as from a finished script.
    auto settle = [&](CCorvane::CCaret& c) {
        std::string loaded;
        if (c.file.empty()) return;
        if (e.load_script(c.file, &loaded)) {
            debug_log(1, "ロードデータのスクリプトを読み込めませんでした file:%s", c.file);
            return;
        }
        c.file = loaded;
        const std::vector<CScriptBlock>* blocks = e.scripts().blocks(loaded);
        // Example: with 12 blocks, a saved index of 40 or -3 becomes 12, the end of the file. An
        // index of exactly 12 is kept.
        const int32_t size = blocks ? static_cast<int32_t>(std::min<size_t>(blocks->size(), INT32_MAX)) : 0;
        if (c.index < 0 || c.index > size) c.index = size;
    };
    settle(e.caret());
    size_t i = 0;
    for (CCorvane::CCaret& c : e.call_stack()) {
        const CScriptBlock* tag = i < return_tags.size() ? &return_tags[i] : nullptr;
        ++i;
        settle(c);
        // A line of zero or less marks an entry saved without a usable return tag, and it is left
        // as settled.
        if (!tag || tag->line <= 0 || c.file.empty()) continue;
        // The script may have been edited since the save: the tag the call returns to is
        // looked for where it was, then from the top.
        const std::vector<CScriptBlock>* blocks = e.scripts().blocks(c.file);
        if (!blocks || c.index < 0 || static_cast<size_t>(c.index) >= blocks->size()) {
            debug_log(1, "ロードデータの自己修復に失敗しました file:%s index:%d", c.file, c.index);
            continue;
        }
        if ((*blocks)[static_cast<size_t>(c.index)] == *tag) continue;
        // If the script has several identical blocks, the first one wins.
        auto found = std::find(blocks->begin(), blocks->end(), *tag);
        if (found == blocks->end()) {
            debug_log(1, "ロードデータの自己修復に失敗しました file:%s index:%d", c.file, c.index);
            continue;
        }
        const auto repaired = static_cast<unsigned long>(found - blocks->begin());
        debug_log(1, "ロードデータを自己修復しました file:%s index:%d->%lu", c.file, c.index, repaired);
        c.index = static_cast<int32_t>(repaired);
    }
}

} // namespace corvane

namespace corvane {

namespace {

// Nothing happens during replay. The game is saved only when `file` is given, and the global and
// system files are written every time.
void tag_save(CCorvane& e, CScriptBlock& b, bool replay) {
    if (replay) return;
    if (const std::string* file = b.find("file")) (void)e.save_data().save_game(*file, true);
    e.save_data().global_save(true);
}

void tag_load(CCorvane& e, CScriptBlock& b, bool replay) {
    if (replay) return;
    e.save_data().global_save(true);
    // Writing the global file first matters because restoring rereads it: the player's current g.
    // and s. values survive the load. The transition runs only when the load succeeded and the tag
    // has a `type` parameter.
    if (e.save_data().load(b.get("file")) || !b.has("type")) return;
    // The screen change is shown as `trans` shows it. A restored wait is entered again
    // when the transition is over, as a handler that interrupted it would come back.
    CCorvane::CCaret& c = e.caret();
    // A restored click wait is pushed back as its own tag and the caret runs. After the transition
    // the wait is entered again; a restored stop is re-inserted the same way.
    if (c.status == CCorvane::STATUS_CLICKWAIT && !c.current.name.empty()) {
        c.inserted.push_front(c.current);
        c.status = CCorvane::STATUS_RUN;
    } else if (c.status == CCorvane::STATUS_STOP) {
        c.inserted.emplace_front("stop", c.current.line);
        c.status = CCorvane::STATUS_RUN;
    }
    CScriptBlock trans("trans", b.params, b.line);
    e.execute_block(trans, false);
}

// Only "0", "1" and "2" change the mode; any other value or a missing `allow` keeps the current
// mode.
void tag_autosave(CCorvane& e, CScriptBlock& b, bool) {
    const std::string* allow = b.find("allow");
    if (!allow) return;
    if (*allow == "0") e.save_data().set_autosave_mode(0);
    else if (*allow == "1") e.save_data().set_autosave_mode(1);
    else if (*allow == "2") e.save_data().set_autosave_mode(2);
}

} // namespace

void register_save_tags(CCorvane& engine) {
    engine.register_tag("save", tag_save);
    engine.register_tag("load", tag_load);
    engine.register_tag("autosave", tag_autosave);
}

} // namespace corvane
