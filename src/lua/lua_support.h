#pragma once
// Small pieces the bridge's sources share. Lua raises errors with longjmp, which skips
// C++ destructors: code that runs inside a protected call keeps no object with a
// destructor alive across a Lua call that may raise.
#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "script/script_block.h"

namespace corvane::lua {

// The error value on top of the stack as text (Lua's own words for a non-string value).
inline std::string error_text(lua_State* L, int index = -1) {
    size_t len = 0;
    if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) {
        const char* s = lua_tolstring(L, index, &len);
        return std::string(s, len);
    }
    return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
}

template <class F>
int trampoline(lua_State* L) {
    F* body = static_cast<F*>(lua_touserdata(L, 1));
    lua_pop(L, 1);
    (*body)(L);
    return 0;
}

// Runs `body(L)` as a protected call; a Lua error inside it is caught here. True on
// failure, with `error` set. The stack is as before either way.
template <class F>
bool protect(lua_State* L, F& body, std::string& error) {
    if (lua_cpcall(L, &trampoline<F>, &body) == 0) return false;
    error = error_text(L);
    lua_pop(L, 1);
    return true;
}

// A Lua number as a 32-bit integer (truncated toward zero), or none when it lies outside.
inline std::optional<int32_t> to_int32(lua_Number n) {
    if (!(n > -2147483649.0 && n < 2147483648.0)) return std::nullopt;
    return static_cast<int32_t>(n);
}

// Pushes a new table of the parameters, name -> value.
inline void push_params(lua_State* L, const CScriptBlock::Params& params) {
    lua_createtable(L, 0, static_cast<int>(params.size()));
    for (const auto& [key, value] : params) {
        lua_pushlstring(L, key.data(), key.size());
        lua_pushlstring(L, value.data(), value.size());
        lua_rawset(L, -3);
    }
}

inline void push_string(lua_State* L, const std::string& s) { lua_pushlstring(L, s.data(), s.size()); }

} // namespace corvane::lua
