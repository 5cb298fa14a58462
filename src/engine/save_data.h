#pragma once
// The save files of one engine: the global data ("saveg.dat": read state and "g."
// variables; "system.dat": "s." variables), full game states written by `save` and the
// automatic save, and the restore that brings a game state back. The engine writes its
// own fields; every subsystem writes and reads its part of the same record through
// ISubsystem::game_state() and rebuilds its part of the screen in the restore steps.
#include <cstdint>
#include <string>
#include <vector>

#include "script/script_block.h"

#include "save/archive.h"
#include "save/save_file.h"

namespace corvane {

class CCorvane;

class CSaveData {
public:
    static constexpr const char* kGlobalFile = "saveg.dat";
    static constexpr const char* kSystemFile = "system.dat";
    static constexpr const char* kAutoSaveFile = "autosave.dat";

    explicit CSaveData(CCorvane& engine) : m_engine(engine) {}
    CSaveData(const CSaveData&) = delete;
    CSaveData& operator=(const CSaveData&) = delete;

    // 0 off, 1 on closing, 2 also at every click wait and `stop`.
    int32_t autosave_mode() const { return m_autosave_mode; }
    void set_autosave_mode(int32_t mode) { m_autosave_mode = mode; }

    // Writes the game state to `file` (a name in the save folder). True on failure, which
    // is logged; the file that was there stays whole.
    bool save_game(const std::string& file, bool include_backlog);
    // Loads any of the three kinds of file; true on failure (the engine is unchanged).
    bool load(const std::string& file);
    // Writes "saveg.dat" then "system.dat", unless not `forced` and no "g." variable
    // changed since the last time.
    void global_save(bool forced);

    // The bodies, for tests and measurements.
    CMemoryPtr game_state_body(bool include_backlog);
    CMemoryPtr global_body() const;
    CMemoryPtr system_body() const;
    // Reads a body of the given type as a loaded file would be read.
    void read_body(char type, CConstMemoryPtr block, size_t offset, size_t size);

    // Makes a step of every write fail when the hook says so (tests of a failing disk).
    void set_fault_hook(SaveFaultHook hook) { m_fault = std::move(hook); }

private:
    bool write_file(const std::string& file, char type, CArchive& ar);
    void write_game_state(CArchive& ar, bool include_backlog);
    void restore_game_state(CArchive& ar);
    void repair_call_stack(const std::vector<CScriptBlock>& return_tags);

    CCorvane& m_engine;
    int32_t m_autosave_mode = 0;
    CArchive m_archive;
    SaveFaultHook m_fault;
};

// The save, load and autosave tags.
void register_save_tags(CCorvane& engine);

} // namespace corvane
