// `pluto.unpersist`: any bytes after the header. What reads must persist again, and that
// must read back and persist once more (the bytes may differ: table order is Lua's).
#include "fuzz_common.h"

#include <lua.hpp>

#include "lua/lua_bridge.h"

using namespace corvane;

namespace {

int open(lua_State* L) {
    luaL_openlibs(L);
    open_pluto(L);
    return 0;
}

// Calls pluto.<name> on the string; true with the result left on the stack when it gave
// a value, false with the stack as before otherwise.
bool call(lua_State* L, const char* name, int arg) {
    lua_getglobal(L, "pluto");
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    lua_pushvalue(L, arg);
    if (lua_pcall(L, 1, 2, 0) != 0) fuzz::broken("unpersist raised a Lua error");
    // A failure is nil and a message; a persisted nil reads back as nil alone.
    if (lua_isnil(L, -2) && !lua_isnil(L, -1)) {
        fuzz::check(lua_type(L, -1) == LUA_TSTRING, "a failure without a message");
        lua_pop(L, 2);
        return false;
    }
    lua_pop(L, 1);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static lua_State* L = [] {
        lua_State* s = luaL_newstate();
        if (!s || lua_cpcall(s, &open, nullptr) != 0) fuzz::broken("the Lua state did not open");
        return s;
    }();
    // The header is given, so every run reaches the values.
    std::string bytes("CVPL\x01", 5);
    bytes.append(reinterpret_cast<const char*>(data), size);
    lua_pushlstring(L, bytes.data(), bytes.size());
    if (call(L, "unpersist", 1)) {
        fuzz::check(call(L, "persist", 2), "what was read does not persist");
        fuzz::check(call(L, "unpersist", 3), "what was persisted does not read back");
        fuzz::check(call(L, "persist", 4), "the second value does not persist");
    }
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
