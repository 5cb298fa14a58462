/*
 * Owns one Lua state per engine and wires it both ways: the constructor opens the libraries, the
 * userdata methods and pluto, then installs the engine's caller, tag-filter and Lua-block hooks,
 * which the destructor clears before closing the state. Each path into Lua runs through lua_pcall
 * or lua::protect, so a Lua error lands in m_last_error instead of unwinding through C++. Entry
 * points return true on failure. The filter and the userdata live in the registry under
 * m_filter_ref and m_self_ref, both starting as LUA_NOREF.
 */
#include "lua/lua_bridge.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/charset.h"
#include "base/debug_log.h"
#include "engine/corvane.h"
#include "lua/lua_support.h"

namespace corvane {

namespace {

// Left as the last error text when the dotted name does not lead to a function.
constexpr char kNotFound[] = "指定されたfunctionが見つかりません";
// Left when a filter function returns anything but a boolean.
constexpr char kFilterResult[] = "TagFilterの戻り値がbooleanではありません";

int on_panic(lua_State* L) {
    // Every entry into the state is protected, so this is a bug of the bridge itself:
    // Lua cannot go on after a panic, and saying why is all that is left to do.
    debug_log(1, "[Lua] %s", lua::error_text(L));
    std::abort();
}

// Pushes the value of the dotted name, or nothing when a part before the last does not
// lead to a table; true when something was pushed.
bool push_dotted(lua_State* L, const char* name, size_t len) {
    // Each round replaces the table on top with its field, so one value stays pushed on success.
    // Example: "a.b.c" looks up a in the globals, then b in a, then c in b; if a is a number, the
    // check before the lookup of b pops it and returns false. The last part may be nil or
    // anything, for the caller to check. lua_gettable can run __index metamethods that raise, so
    // this only runs inside a protected call.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    const char* p = name;
    const char* end = name + len;
    for (;;) {
        // The search is bounded by len, so the name needs no terminating NUL.
        const char* dot = static_cast<const char*>(std::memchr(p, '.', static_cast<size_t>(end - p)));
        if (!dot) dot = end;
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            return false;
        }
        lua_pushlstring(L, p, static_cast<size_t>(dot - p));
        lua_gettable(L, -2);
        lua_remove(L, -2);
        if (dot == end) return true;
        p = dot + 1;
    }
}

} // namespace

CLua::CLua(CCorvane& engine) : m_engine(&engine), m_filter_ref(LUA_NOREF), m_self_ref(LUA_NOREF) {
    m_state = luaL_newstate();
    // The hooks below are then never installed, though the destructor still clears them.
    if (!m_state) return; // no memory: the bridge stays closed and every call fails
    lua_atpanic(m_state, &on_panic);
    // Opening libraries can raise a Lua error, so it runs inside lua::protect; open_lua_methods
    // also sets m_self and m_self_ref here.
    struct Open {
        CLua* self;
        void operator()(lua_State* L) {
            luaL_openlibs(L);
            open_lua_methods(*self);
            open_pluto(L);
        }
    } open{this};
    std::string error;
    // A failure is only logged: the state stays open, possibly missing some libraries or methods.
    if (lua::protect(m_state, open, error)) debug_log(1, "[Lua] %s", error);

    CScriptHooks& hooks = engine.script_hooks();
    // Keeps call_function's sense, true on failure, and hands the last error text out through
    // error.
    hooks.set_caller([this](const std::string& function, const CScriptBlock::Params* params, std::string& error) {
        if (!call_function(function, params)) return false;
        error = m_last_error;
        return true;
    });
    hooks.set_tag_filter([this](const CScriptBlock& block) { return filter_tag(block); });
    engine.scripts().set_lua_runner(
        [this](const std::string& file, int32_t line, const std::string& script, std::string& error) {
            // The block's line is where it ends: Lua's line numbers count from where the
            // code starts, so the chunk is named by that line.
            const auto breaks = std::count(script.begin(), script.end(), '\n');
            if (!run_chunk(script, chunk_name(file, static_cast<int32_t>(std::max<int64_t>(1, line - breaks)))))
                return false;
            error = m_last_error;
            return true;
        });
}

CLua::~CLua() {
    // The hooks capture this, so they are cleared first, even when the state never opened.
    CScriptHooks& hooks = m_engine->script_hooks();
    hooks.set_caller(nullptr);
    hooks.set_tag_filter(nullptr);
    m_engine->scripts().set_lua_runner(nullptr);
    if (!m_state) return;
    // luaL_unref ignores negative refs such as LUA_NOREF and LUA_REFNIL, so unset refs need no
    // check.
    luaL_unref(m_state, LUA_REGISTRYINDEX, m_filter_ref);
    luaL_unref(m_state, LUA_REGISTRYINDEX, m_self_ref);
    lua_close(m_state);
}

std::string CLua::chunk_name(const std::string& file, int32_t line) {
    return "=" + file + "(" + std::to_string(line) + ")";
}

std::string CLua::debug_line() const {
    if (!m_state) return "lua: closed";
    // LUA_GCCOUNT reports the memory in use in whole kilobytes.
    return "lua: " + std::to_string(lua_gc(m_state, LUA_GCCOUNT, 0)) + " KB";
}

void CLua::set_error_message(const char* utf8) { m_last_error = from_utf8(m_engine->code_page(), utf8); }

// Expects the error value on top of the stack and pops it, keeping the stack balanced.
void CLua::take_error() {
    m_last_error = lua::error_text(m_state);
    lua_pop(m_state, 1);
}

// m_self stays null until open_lua_methods runs, so nothing matches before then.
bool CLua::is_self(int index) const { return m_self && lua_touserdata(m_state, index) == m_self; }

void CLua::push_self() const { lua_rawgeti(m_state, LUA_REGISTRYINDEX, m_self_ref); }

void CLua::set_tag_filter(int index) {
    lua_State* L = m_state;
    lua_pushvalue(L, index);
    // The new ref is taken before the old one is released; a nil value gets LUA_REFNIL, which
    // filter_tag treats as no filter.
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    luaL_unref(L, LUA_REGISTRYINDEX, m_filter_ref);
    m_filter_ref = ref;
}

bool CLua::run_chunk(std::string_view code, const std::string& chunk_name) {
    if (!m_state) {
        m_last_error = "Lua is not available";
        return true;
    }
    // Loading and running are protected by Lua itself.
    if (luaL_loadbuffer(m_state, code.data(), code.size(), chunk_name.c_str()) != 0 ||
        lua_pcall(m_state, 0, 0, 0) != 0) {
        take_error();
        return true;
    }
    return false;
}

bool CLua::call_function(const std::string& function, const CScriptBlock::Params* params) {
    if (!m_state) {
        m_last_error = "Lua is not available";
        return true;
    }
    struct Call {
        CLua* self;
        const std::string* function;
        const CScriptBlock::Params* params;
        bool found = false;
        void operator()(lua_State* L) {
            // A missing name or a non-function leaves found false without raising; values left on
            // the stack are dropped when the protected call returns.
            if (!push_dotted(L, function->data(), function->size())) return;
            if (!lua_isfunction(L, -1)) return;
            found = true;
            self->push_self();
            if (params) lua::push_params(L, *params);
            // The userdata is always the first argument; the params table is passed second only
            // when params is given.
            lua_call(L, params ? 2 : 1, 0);
        }
    } call{this, &function, params};
    if (lua::protect(m_state, call, m_last_error)) return true;
    if (!call.found) {
        set_error_message(kNotFound);
        return true;
    }
    return false;
}

bool CLua::filter_tag(const CScriptBlock& block) {
    // No state, no filter set, or a filter set to nil all answer false without entering Lua.
    if (!m_state || m_filter_ref == LUA_NOREF || m_filter_ref == LUA_REFNIL) return false;
    struct Filter {
        CLua* self;
        const CScriptBlock* block;
        int filter_ref;
        enum { kNone, kFalse, kTrue, kOther } result = kNone;
        void operator()(lua_State* L) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, filter_ref);
            if (!lua_istable(L, -1)) return;
            lua::push_string(L, block->name);
            lua_gettable(L, -2);
            if (!lua_isfunction(L, -1)) return;
            self->push_self();
            lua::push_params(L, block->params);
            lua_call(L, 2, 1);
            if (!lua_isboolean(L, -1)) result = kOther;
            else result = lua_toboolean(L, -1) ? kTrue : kFalse;
        }
    } filter{this, &block, m_filter_ref};
    bool failed = lua::protect(m_state, filter, m_last_error);
    // A non-boolean result counts as a failure, just like a raised error.
    if (!failed && filter.result == Filter::kOther) {
        set_error_message(kFilterResult);
        failed = true;
    }
    if (failed) {
        debug_log(1, "[Lua] TagFilter %s: %s", block.name, m_last_error);
        // A failing filter answers false, the same as having no filter for this tag.
        return false;
    }
    return filter.result == Filter::kTrue;
}

void CLua::register_tags(CCorvane& engine) {
    // The code of a `lua` block ran when its file was loaded.
    engine.register_tag("lua", [](CCorvane&, CScriptBlock&, bool) {});
    engine.register_tag("calllua", [this](CCorvane& e, CScriptBlock& block, bool) {
        // A failure is only logged, with the caret's file and the block's line.
        if (call_function(block.get("function"), &block.params))
            debug_log(1, "%s(%d): [Lua] %s", e.caret().file, block.line, m_last_error);
    });
}

CLua& add_lua_subsystem(CCorvane& engine) {
    // The reference is taken before ownership moves to the engine, which keeps the object alive
    // from then on.
    auto lua = std::make_unique<CLua>(engine);
    CLua& ref = *lua;
    engine.add_subsystem(std::move(lua));
    return ref;
}

} // namespace corvane
