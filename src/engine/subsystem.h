#pragma once
// What the engine asks of each subsystem it owns (the layer tree, the stage, and later
// text, sound, Lua, saves, network and video). The engine calls every hook on the main
// thread, in the order the subsystems were added.
#include <string>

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
    // The subsystem's part of the game state, or null when it has nothing to save.
    virtual ISerializable* game_state() = 0;
    // One line about the subsystem's state for debug reports.
    virtual std::string debug_line() const = 0;
};

} // namespace corvane
