#pragma once
// What the engine asks of each subsystem it owns (the layer tree, the stage, and later
// text, sound, Lua, saves, network and video). The engine calls every hook on the main
// thread, in the order the subsystems were added.
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

class CCorvane;
class ISerializable;

class ISubsystem {
public:
    virtual ~ISubsystem() = default;

    // A short name for debug reports ("display", "stage", ...).
    virtual const char* name() const = 0;
    // Adds the subsystem's tags and `var` functions to the engine; called once, when the
    // subsystem is added.
    virtual void register_tags(CCorvane& engine) = 0;
    // The boot procedure (and `reset`): everything the old script made goes.
    virtual void reset() = 0;
    // Once a frame, after the deferred calls and the tweens' end handlers, before the
    // status loop.
    virtual void frame_step() {}
    // The frame's picture (only the stage draws); `minimized`: the window shows nothing.
    virtual void draw(bool minimized) { (void)minimized; }
    // The decide role cut the effect the engine waits for (status 2) short.
    virtual void finish_effect() {}
    // A `wait` on a named thing of this kind ("se": a sound effect id): the number the
    // caret records for it, or 0 when this subsystem knows no such name.
    virtual int32_t wait_channel(std::string_view kind, const std::string& name) const {
        (void)kind;
        (void)name;
        return 0;
    }
    // True while a wait condition of the engine's caret that this subsystem tracks is
    // still pending (the engine asks every subsystem before it ends status 4).
    virtual bool holds_wait(const CCorvane& engine) const {
        (void)engine;
        return false;
    }
    // The script reached a wait (`@`, `stop`, `wait`): what it wrote since the last one is
    // revealed now; with `glyph` the click-wait glyph is shown as well.
    virtual void enter_wait(CCorvane& engine, bool glyph) {
        (void)engine;
        (void)glyph;
    }
    // The player asked to go on during a click wait. True when something was still
    // being revealed: it is shown whole now, and the wait goes on.
    virtual bool complete_reveal() { return false; }
    // A wait ended or the script jumped: the click-wait glyph comes down.
    virtual void leave_wait() {}
    // True while automode must not advance yet for this subsystem: a voice is playing,
    // or with `sound_list` one of the sounds automode waits for.
    virtual bool holds_automode(const CCorvane& engine, bool sound_list) const {
        (void)engine;
        (void)sound_list;
        return false;
    }
    // True when, left alone, the subsystem changes nothing (picture, sound, script) until
    // an input event or a tween of the engine's registry: the window may then sleep until
    // one comes. The default asks for every frame.
    virtual bool is_still() const { return false; }
    // The subsystem's part of the game state, or null when it has nothing to save. It
    // writes and reads its own fields of the one game-state record (ids of its own).
    virtual ISerializable* game_state() = 0;
    // Loading a game state, in this order: kRestoreClear before the record is read (what
    // the screen shows goes), then, after every part was read, one step per kind of
    // record replayed, each subsystem in its own step.
    enum RestoreStep { kRestoreClear, kRestoreMessages, kRestoreLayers, kRestoreGlyphs, kRestoreSound };
    virtual void restore(CCorvane& engine, RestoreStep step) {
        (void)engine;
        (void)step;
    }
    // One line about the subsystem's state for debug reports.
    virtual std::string debug_line() const = 0;
};

} // namespace corvane
