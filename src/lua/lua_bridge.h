#pragma once
// The embedded Lua 5.1 state of one engine. Game code reaches the engine through the
// methods of a `CLua` userdata that the engine passes as the first argument of every
// function it calls; the engine reaches Lua through the hooks this object installs in it
// (the `lua` blocks of loaded scripts, the tag filter, the script events) and through
// the `calllua` tag. Every entry into Lua is a protected call: a Lua error becomes the
// last error text and a log line, never an abort.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/subsystem.h"
#include "script/script_block.h"

struct lua_State;

namespace corvane {

class CCorvane;

class CLua final : public ISubsystem {
public:
    // Opens the state with the standard libraries, the methods and `pluto`, and installs
    // the engine's hooks. The engine must outlive the object.
    explicit CLua(CCorvane& engine);
    ~CLua() override;
    CLua(const CLua&) = delete;
    CLua& operator=(const CLua&) = delete;

    const char* name() const override { return "lua"; }
    // `lua` (its code ran when the file loaded) and `calllua`.
    void register_tags(CCorvane& engine) override;
    // The state outlives the boot procedure: global Lua data survives it.
    void reset() override {}
    ISerializable* game_state() override { return nullptr; }
    std::string debug_line() const override;
    bool is_still() const override { return true; }

    // Runs `code` as a chunk named `chunk_name` (Lua's convention: "=text" is shown as
    // is); true on failure, with the Lua message as the last error text.
    bool run_chunk(std::string_view code, const std::string& chunk_name);
    // Calls the function of dotted name `function` ("a.b.c" is field c of table b of
    // global a) with this object's userdata and, when given, a table of `params`; the
    // results are dropped. True on failure, with the last error text set.
    bool call_function(const std::string& function, const CScriptBlock::Params* params);
    // The tag filter: true when a filter function for the tag's name returned true. A
    // failing filter is logged and lets the tag run.
    bool filter_tag(const CScriptBlock& block);

    // The chunk name of code from a script file: "=file(line)", with the line the code
    // starts on, so that Lua's "file(line):n:" points at line + n - 1.
    static std::string chunk_name(const std::string& file, int32_t line);

    // In the game's encoding, as the engine logs it.
    const std::string& last_error() const { return m_last_error; }
    void set_last_error(std::string text) { m_last_error = std::move(text); }
    // Stores one of the bridge's own messages (UTF-8) as the last error text.
    void set_error_message(const char* utf8);

    lua_State* state() const { return m_state; }
    CCorvane& engine() const { return *m_engine; }
    // True when the value at `index` is this object's userdata.
    bool is_self(int index) const;
    // Pushes this object's userdata.
    void push_self() const;
    // Replaces the tag filter with the value at `index` (any value; only a table of
    // functions by tag name filters anything).
    void set_tag_filter(int index);

private:
    friend void open_lua_methods(CLua& lua);
    // Pops the error value on top of the stack into the last error text.
    void take_error();

    std::string m_last_error;
    lua_State* m_state = nullptr;
    CCorvane* m_engine;
    int m_filter_ref;
    int m_self_ref;
    const void* m_self = nullptr; // the userdata's address, to recognise `self`
};

// Opens the methods of CLua into `lua`'s state (lua_methods.cpp).
void open_lua_methods(CLua& lua);
// Opens the table `pluto` with persist and unpersist of plain data (pluto.cpp).
void open_pluto(lua_State* L);

// Creates the engine's Lua bridge and adds it as a subsystem.
CLua& add_lua_subsystem(CCorvane& engine);

} // namespace corvane
