// The methods of the CLua userdata. One table lists them with the kind of argument each
// takes and the message a wrong argument leaves; one dispatcher checks the argument and
// runs the method. A wrong argument never raises a Lua error: the message becomes the
// last error text and the method returns nothing.
#include <cstring>
#include <optional>
#include <random>

#include "base/debug_log.h"
#include "engine/corvane.h"
#include "fs/file.h"
#include "fs/game_file.h"
#include "input/input.h"
#include "lua/lua_bridge.h"
#include "lua/lua_support.h"
#include "platform/clock.h"
#include "vars/corvane_variables.h"

namespace corvane {

namespace {

enum class Arg {
    None,    // no argument is read
    Any,     // any value, absent included
    String,
    Number,
    Table,
    Key,     // a number naming a key code, 0 to 255
    TagDesc, // a tag name, or a table {name, key = value, ...}
};

struct CMethod {
    const char* name;
    Arg arg;
    const char* bad_argument; // UTF-8; null when no argument can be wrong
    // Runs with the argument at stack index `a`; returns the number of results.
    int (*run)(CLua& lua, lua_State* L, int a);
};

const char kWrongTag[] = "tagの引数が不正です";

std::string to_string(lua_State* L, int index) {
    size_t len = 0;
    const char* s = lua_tolstring(L, index, &len);
    return std::string(s, len);
}

// A number argument: a number, or a boolean as 0 or 1; none for anything else.
std::optional<lua_Number> number(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TNUMBER) return lua_tonumber(L, index);
    if (lua_type(L, index) == LUA_TBOOLEAN) return lua_toboolean(L, index) ? 1 : 0;
    return std::nullopt;
}

// The field of the table at `t` under a string key, pushed (raw: no metamethods run).
void raw_field(lua_State* L, int t, const char* key) {
    lua_pushstring(L, key);
    lua_rawget(L, t < 0 ? t - 1 : t);
}

// The tag a tag description names, with line -1, which keeps it away from the filter.
// False when the description is not one.
bool read_tag(lua_State* L, int a, CScriptBlock& block) {
    block.line = -1;
    if (lua_type(L, a) == LUA_TSTRING) {
        block.name = to_string(L, a);
        return true;
    }
    lua_rawgeti(L, a, 1);
    const bool named = lua_type(L, -1) == LUA_TSTRING;
    if (named) block.name = to_string(L, -1);
    lua_pop(L, 1);
    if (!named) return false;
    lua_pushnil(L);
    while (lua_next(L, a) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING) {
            if (lua_type(L, -1) == LUA_TSTRING) {
                block.params.insert_or_assign(to_string(L, -2), to_string(L, -1));
            } else if (lua_type(L, -1) == LUA_TNUMBER) {
                if (auto n = lua::to_int32(lua_tonumber(L, -1)))
                    block.params.insert_or_assign(to_string(L, -2), std::to_string(*n));
            }
        }
        lua_pop(L, 1);
    }
    return true;
}

int m_include(CLua& lua, lua_State* L, int a) {
    const std::string path = to_string(L, a);
    const std::string chunk = CLua::chunk_name(path, 1);
    std::string code;
    // A plain file first; the game data (packs included) only when that does not load.
    CFile file;
    bool loaded = false;
    if (!file.open(path.c_str())) {
        const int64_t size = file.size();
        if (size >= 0 && size <= kMaxWholeFileSize) {
            code.resize(static_cast<size_t>(size));
            if (file.read(code.data(), code.size()) == code.size()) {
                loaded = luaL_loadbuffer(L, code.data(), code.size(), chunk.c_str()) == 0;
                if (!loaded) lua_pop(L, 1); // the message: the game data gets its turn
            }
        }
    }
    if (loaded) {
        // Run once: a runtime error is the script's, and running the file again from the
        // game data would only repeat what it did before the error.
        if (lua_pcall(L, 0, 0, 0) != 0) {
            lua.set_last_error(lua::error_text(L));
            lua_pop(L, 1);
        }
        return 0;
    }
    if (read_game_file(path, code)) {
        lua.set_error_message("includeで対象のファイルが見つかりません");
        return 0;
    }
    (void)lua.run_chunk(code, chunk);
    return 0;
}

int m_debug(CLua&, lua_State* L, int a) {
    debug_log(0, "Lua: %s", to_string(L, a));
    return 0;
}

int m_now(CLua&, lua_State* L, int) {
    lua_pushinteger(L, static_cast<lua_Integer>(timer_now() & 0x7FFFFFFFu));
    return 1;
}

int m_random(CLua& lua, lua_State* L, int) {
    std::uniform_int_distribution<int> pick(0, 65535);
    lua_pushinteger(L, pick(lua.engine().random()));
    return 1;
}

int m_file(CLua& lua, lua_State* L, int a) {
    std::string data;
    if (read_game_file(to_string(L, a), data)) {
        lua.set_error_message("指定されたファイルが見つかりません");
        return 0;
    }
    lua::push_string(L, data);
    return 1;
}

int m_tag(CLua& lua, lua_State* L, int a) {
    CScriptBlock block;
    if (!read_tag(L, a, block)) {
        lua.set_error_message(kWrongTag);
        return 0;
    }
    lua.engine().execute_block(block, false);
    return 0;
}

int m_enqueue_tag(CLua& lua, lua_State* L, int a) {
    CScriptBlock block;
    if (!read_tag(L, a, block)) {
        lua.set_error_message(kWrongTag);
        return 0;
    }
    lua.engine().caret().inserted.push_back(std::move(block));
    return 0;
}

int m_var(CLua& lua, lua_State* L, int a) {
    lua::push_string(L, lua.engine().variables().evaluate_to_string(to_string(L, a)));
    return 1;
}

int m_set_tag_filter(CLua& lua, lua_State*, int a) {
    lua.set_tag_filter(a);
    return 0;
}

int m_get_script_status(CLua& lua, lua_State* L, int) {
    lua_pushinteger(L, lua.engine().caret().status);
    return 1;
}

int m_set_script_status(CLua& lua, lua_State* L, int a) {
    auto status = lua::to_int32(*number(L, a));
    if (!status) {
        lua.set_error_message("setScriptStatusの引数が不正です");
        return 0;
    }
    // Directly: none of the events a status change raises. A status the engine does not
    // know ends each frame until something sets another.
    lua.engine().caret().status = static_cast<CCorvane::STATUS>(*status);
    return 0;
}

void push_position(lua_State* L, const std::string& file, int32_t index) {
    lua_createtable(L, 0, 2);
    lua::push_string(L, file);
    lua_setfield(L, -2, "file");
    lua_pushinteger(L, index);
    lua_setfield(L, -2, "index");
}

int m_get_script_stack(CLua& lua, lua_State* L, int) {
    CCorvane& e = lua.engine();
    lua_createtable(L, static_cast<int>(e.call_stack().size()), 1);
    int i = 0;
    for (const CCorvane::CCaret& c : e.call_stack()) {
        push_position(L, c.file, c.index);
        lua_rawseti(L, -2, i++);
    }
    push_position(L, e.caret().file, e.caret().index);
    lua_rawseti(L, -2, i);
    return 1;
}

int m_set_script_stack(CLua& lua, lua_State* L, int a) {
    CCorvane& e = lua.engine();
    raw_field(L, a, "file");
    if (lua_type(L, -1) == LUA_TSTRING) {
        std::string file = to_string(L, -1);
        // A file not loaded yet is loaded as a jump would; one that does not exist stays
        // named, and the engine finds it at its end.
        std::string loaded;
        e.caret().file = e.load_script(file, &loaded) ? file : loaded;
    }
    lua_pop(L, 1);
    raw_field(L, a, "index");
    if (auto index = number(L, -1)) {
        // An index outside the file (or outside 32 bits) is the end of the file.
        e.caret().index = lua::to_int32(*index).value_or(INT32_MAX);
    }
    lua_pop(L, 1);
    return 0;
}

int m_get_script_block(CLua& lua, lua_State* L, int a) {
    static const char kWrong[] = "getScriptBlockの引数が不正です";
    raw_field(L, a, "file");
    raw_field(L, a, "index");
    const std::optional<lua_Number> n = number(L, -1);
    if (lua_type(L, -2) != LUA_TSTRING || !n) {
        lua_pop(L, 2);
        lua.set_error_message(kWrong);
        return 0;
    }
    const std::string file = to_string(L, -2);
    const auto index = lua::to_int32(*n);
    lua_pop(L, 2);
    const CScriptCache& scripts = lua.engine().scripts();
    const std::string* cached = scripts.resolve(file);
    const std::vector<CScriptBlock>* blocks = cached ? scripts.blocks(*cached) : nullptr;
    if (!blocks || !index || *index < 0 || static_cast<size_t>(*index) >= blocks->size()) {
        lua.set_error_message("getScriptBlockの引数が不正です。指定されたブロックは見つかりません");
        return 0;
    }
    const CScriptBlock& b = (*blocks)[static_cast<size_t>(*index)];
    lua_createtable(L, 0, 3);
    lua::push_string(L, b.name);
    lua_setfield(L, -2, "command");
    lua_pushinteger(L, b.line);
    lua_setfield(L, -2, "line");
    lua::push_params(L, b.params);
    lua_setfield(L, -2, "parameter");
    return 1;
}

int m_set_event_handler(CLua& lua, lua_State* L, int a) {
    struct Name {
        const char* key;
        CScriptHooks::Event event;
    };
    static const Name kNames[] = {
        {"onEnterFrame", CScriptHooks::kEnterFrame},     {"onClickWait", CScriptHooks::kClickWaitIn},
        {"onClickWaitIn", CScriptHooks::kClickWaitIn},   {"onClickWaitOut", CScriptHooks::kClickWaitOut},
        {"onSave", CScriptHooks::kSave},                 {"onLoad", CScriptHooks::kLoad},
    };
    CScriptHooks& hooks = lua.engine().script_hooks();
    lua_pushnil(L);
    while (lua_next(L, a) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TSTRING) {
            const char* key = lua_tostring(L, -2);
            for (const Name& n : kNames)
                if (std::strcmp(key, n.key) == 0) hooks.name(n.event) = to_string(L, -1);
        }
        lua_pop(L, 1);
    }
    return 0;
}

template <bool (CInput::*Test)(int)>
int m_key(CLua& lua, lua_State* L, int a) {
    CInput* input = lua.engine().input();
    const int key = static_cast<int>(*number(L, a)); // checked to be 0 to 255
    lua_pushboolean(L, input && (input->*Test)(key));
    return 1;
}

int m_get_mouse_point(CLua& lua, lua_State* L, int) {
    CInput* input = lua.engine().input();
    const CPoint p = input ? input->get_point() : CPoint{};
    lua_createtable(L, 0, 2);
    lua_pushinteger(L, p.x);
    lua_setfield(L, -2, "x");
    lua_pushinteger(L, p.y);
    lua_setfield(L, -2, "y");
    return 1;
}

const CMethod kMethods[] = {
    {"include", Arg::String, "includeの引数が不正です", m_include},
    {"debug", Arg::String, "debugの引数が不正です", m_debug},
    {"now", Arg::None, nullptr, m_now},
    {"random", Arg::None, nullptr, m_random},
    {"file", Arg::String, "fileの引数が不正です", m_file},
    {"tag", Arg::TagDesc, kWrongTag, m_tag},
    {"enqueueTag", Arg::TagDesc, kWrongTag, m_enqueue_tag},
    {"var", Arg::String, "varの引数が不正です", m_var},
    {"setTagFilter", Arg::Any, nullptr, m_set_tag_filter},
    {"getScriptStatus", Arg::None, nullptr, m_get_script_status},
    {"setScriptStatus", Arg::Number, "setScriptStatusの引数が不正です", m_set_script_status},
    {"getScriptStack", Arg::None, nullptr, m_get_script_stack},
    {"setScriptStack", Arg::Table, "setScriptStackの引数が不正です", m_set_script_stack},
    {"getScriptBlock", Arg::Table, "getScriptBlockの引数が不正です", m_get_script_block},
    {"setEventHandler", Arg::Table, "setEventHandlerの引数が不正です", m_set_event_handler},
    {"isPush", Arg::Key, "isPushの引数が不正です", m_key<&CInput::is_push>},
    {"isDown", Arg::Key, "isDownの引数が不正です", m_key<&CInput::is_down>},
    {"isDownEdge", Arg::Key, "isDownEdgeの引数が不正です", m_key<&CInput::is_down_edge>},
    {"isUpEdge", Arg::Key, "isUpEdgeの引数が不正です", m_key<&CInput::is_up_edge>},
    {"isDecide", Arg::Key, "isDecideの引数が不正です", m_key<&CInput::is_down_edge>},
    {"getMousePoint", Arg::None, nullptr, m_get_mouse_point},
};

bool accepts(lua_State* L, int a, Arg arg) {
    switch (arg) {
    case Arg::None:
    case Arg::Any: return true;
    case Arg::String: return lua_type(L, a) == LUA_TSTRING;
    case Arg::Number: return number(L, a).has_value();
    case Arg::Table: return lua_type(L, a) == LUA_TTABLE;
    case Arg::Key: {
        const std::optional<lua_Number> n = number(L, a);
        return n && *n >= 0 && *n < 256;
    }
    case Arg::TagDesc: return lua_type(L, a) == LUA_TSTRING || lua_type(L, a) == LUA_TTABLE;
    }
    return false;
}

// Upvalues: the CLua object and the method's index in kMethods.
int dispatch(lua_State* L) {
    CLua& lua = *static_cast<CLua*>(lua_touserdata(L, lua_upvalueindex(1)));
    const CMethod& m = kMethods[lua_tointeger(L, lua_upvalueindex(2))];
    // Called with a colon the instance comes first; called with a dot it may not.
    const int a = lua.is_self(1) ? 2 : 1;
    if (!accepts(L, a, m.arg)) {
        lua.set_error_message(m.bad_argument);
        return 0;
    }
    // A C++ exception must not cross Lua's C frames.
    try {
        return m.run(lua, L, a);
    } catch (const std::exception& e) {
        lua.set_last_error(e.what());
    } catch (...) {
        lua.set_last_error("unknown error");
    }
    return 0;
}

} // namespace

void open_lua_methods(CLua& lua) {
    lua_State* L = lua.state();
    // The instance: a userdata whose metatable's __index is the table of methods.
    lua_newuserdata(L, 1);
    lua_createtable(L, 0, 3);
    lua_createtable(L, 0, static_cast<int>(std::size(kMethods)));
    for (size_t i = 0; i < std::size(kMethods); ++i) {
        lua_pushlightuserdata(L, &lua);
        lua_pushinteger(L, static_cast<lua_Integer>(i));
        lua_pushcclosure(L, &dispatch, 2);
        lua_setfield(L, -2, kMethods[i].name);
    }
    lua_setfield(L, -2, "__index");
    lua_pushliteral(L, "CLua");
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, -2);
    lua.m_self = lua_touserdata(L, -1);
    lua.m_self_ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

} // namespace corvane
