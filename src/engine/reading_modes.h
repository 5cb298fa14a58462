#pragma once
// The reader's modes and the engine's player commands: automode, the two skips, read
// tracking, the hidden window, the right-click script and the requests `exec` leaves for
// the next wait.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/script_block.h"

namespace corvane {

struct CReadingModes {
    bool automode_allowed = false;
    bool automode = false;
    bool automode_stop_by_click = true;
    bool automode_stop_by_stop = true;
    std::vector<std::string> automode_sounds;
    // The click wait's deadline is automode's own: it goes when automode is switched off.
    bool automode_deadline = false;

    bool skip_allowed = true;
    bool command_skip = false;
    bool control_skip = false;
    bool skip_unread = false;

    bool read_tracking = true;
    bool already_read = false;  // mirrors s.status.alreadyread

    bool hide_allowed = false;
    std::vector<std::string> hide_list;

    bool rclick_allowed = false;
    std::string rclick_script = "rclick.iet";
    bool rclick_active = false;
    int32_t rclick_nesting = 0;

    // Left by `exec` for the next click wait or `stop`.
    bool request_rclick = false;
    bool request_hide = false;
    bool request_backlog = false;

    // setonpush: key code → handler.
    std::map<int32_t, CScriptBlock> key_handlers;
};

// Which blocks of which files have run: kept across resets and restarts (it is saved
// with the global data).
class CReadState {
public:
    // Records the block; true when it had been read before.
    bool mark(const std::string& file, int32_t index);
    bool is_read(const std::string& file, int32_t index) const;
    void clear() { m_files.clear(); }
    const std::unordered_map<std::string, std::vector<bool>>& files() const { return m_files; }

private:
    std::unordered_map<std::string, std::vector<bool>> m_files;
};

// Splits a comma-separated list; empty items are dropped.
std::vector<std::string> split_list(std::string_view text);

} // namespace corvane
