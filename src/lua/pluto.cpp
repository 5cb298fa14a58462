// `pluto`: plain Lua data to a byte string and back, for scripts that keep their own data
// in variables or files. Nil, booleans, numbers, strings and tables (any keys, shared and
// cyclic references kept) persist; functions, userdata and threads do not, and
// metatables are left out.
//
// Byte format, version 1: "CVPL", the version byte, then one value:
//   0 nil | 1 false | 2 true | 3 number: 8 bytes, the IEEE double, little-endian
//   4 string: length (varint), bytes
//   5 table: pair count (varint), then key and value of each pair; the table takes the
//     next id (0, 1, ...) before its pairs are read, so its pairs may refer back to it
//   6 reference: id (varint) of a table seen before
// Varints are unsigned LEB128 of at most 32 bits. Reading trusts nothing: every count is
// checked against the bytes left, so a hostile string cannot ask for more memory than
// its own size, and nesting is limited.
#include <cstring>
#include <string>

#include "lua/lua_bridge.h"
#include "lua/lua_support.h"

namespace corvane {

namespace {

constexpr char kMagic[] = "CVPL";
constexpr uint8_t kVersion = 1;
constexpr int kMaxDepth = 200;
enum Tag : uint8_t { kNil, kFalse, kTrue, kNumber, kString, kTable, kRef };

void put_varint(std::string& out, uint32_t v) {
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

struct Writer {
    std::string out;
    int seen;            // stack index: table -> id
    uint32_t next_id = 0;
    const char* error = nullptr;

    bool value(lua_State* L, int index, int depth) {
        switch (lua_type(L, index)) {
        case LUA_TNIL: out += char(kNil); return true;
        case LUA_TBOOLEAN: out += char(lua_toboolean(L, index) ? kTrue : kFalse); return true;
        case LUA_TNUMBER: {
            const double d = lua_tonumber(L, index);
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            out += char(kNumber);
            for (int i = 0; i < 8; ++i) out += static_cast<char>(bits >> (8 * i));
            return true;
        }
        case LUA_TSTRING: {
            size_t len = 0;
            const char* s = lua_tolstring(L, index, &len);
            if (len > UINT32_MAX) {
                error = "string too long to persist";
                return false;
            }
            out += char(kString);
            put_varint(out, static_cast<uint32_t>(len));
            out.append(s, len);
            return true;
        }
        case LUA_TTABLE: return table(L, index, depth);
        default:
            error = "only nil, booleans, numbers, strings and tables persist";
            return false;
        }
    }

    bool table(lua_State* L, int index, int depth) {
        if (index < 0) index = lua_gettop(L) + index + 1;
        if (depth >= kMaxDepth || !lua_checkstack(L, 6)) {
            error = "tables nested too deep to persist";
            return false;
        }
        lua_pushvalue(L, index);
        lua_rawget(L, seen);
        if (lua_type(L, -1) == LUA_TNUMBER) {
            const uint32_t id = static_cast<uint32_t>(lua_tonumber(L, -1));
            lua_pop(L, 1);
            out += char(kRef);
            put_varint(out, id);
            return true;
        }
        lua_pop(L, 1);
        lua_pushvalue(L, index);
        lua_pushnumber(L, next_id++);
        lua_rawset(L, seen);
        uint32_t count = 0;
        lua_pushnil(L);
        while (lua_next(L, index) != 0) {
            ++count;
            lua_pop(L, 1);
        }
        out += char(kTable);
        put_varint(out, count);
        lua_pushnil(L);
        while (lua_next(L, index) != 0) {
            if (!value(L, -2, depth + 1) || !value(L, -1, depth + 1)) {
                lua_pop(L, 2);
                return false;
            }
            lua_pop(L, 1);
        }
        return true;
    }
};

struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    int tables;          // stack index: id + 1 -> table
    uint32_t count = 0;  // tables read so far
    const char* error = nullptr;

    bool fail(const char* why) {
        error = why;
        return false;
    }
    size_t left() const { return static_cast<size_t>(end - p); }

    bool varint(uint32_t& v) {
        v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (p == end) return fail("truncated data");
            const uint8_t b = *p++;
            if (shift == 28 && b > 0x0F) return fail("number out of range");
            v |= static_cast<uint32_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) return true;
        }
        return fail("number out of range");
    }

    // Pushes one value; on failure pushes nothing.
    bool value(lua_State* L, int depth) {
        if (p == end) return fail("truncated data");
        switch (*p++) {
        case kNil: lua_pushnil(L); return true;
        case kFalse: lua_pushboolean(L, 0); return true;
        case kTrue: lua_pushboolean(L, 1); return true;
        case kNumber: {
            if (left() < 8) return fail("truncated data");
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(p[i]) << (8 * i);
            p += 8;
            double d;
            std::memcpy(&d, &bits, 8);
            lua_pushnumber(L, d);
            return true;
        }
        case kString: {
            uint32_t len;
            if (!varint(len)) return false;
            if (len > left()) return fail("truncated data");
            lua_pushlstring(L, reinterpret_cast<const char*>(p), len);
            p += len;
            return true;
        }
        case kTable: return table(L, depth);
        case kRef: {
            uint32_t id;
            if (!varint(id)) return false;
            if (id >= count) return fail("reference to an unknown table");
            lua_rawgeti(L, tables, static_cast<int>(id) + 1);
            return true;
        }
        default: return fail("unknown value kind");
        }
    }

    bool table(lua_State* L, int depth) {
        if (depth >= kMaxDepth || !lua_checkstack(L, 6)) return fail("tables nested too deep");
        uint32_t pairs;
        if (!varint(pairs)) return false;
        // Each pair takes two bytes at least: a count beyond that is a lie.
        if (pairs > left() / 2) return fail("truncated data");
        if (count == INT32_MAX) return fail("too many tables");
        lua_createtable(L, 0, static_cast<int>(pairs < 1024 ? pairs : 1024));
        lua_pushvalue(L, -1);
        lua_rawseti(L, tables, static_cast<int>(++count));
        for (uint32_t i = 0; i < pairs; ++i) {
            if (!value(L, depth + 1)) return drop(L, 1);
            if (lua_isnil(L, -1) || (lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) != lua_tonumber(L, -1))) {
                error = "table key is nil or NaN";
                return drop(L, 2);
            }
            if (!value(L, depth + 1)) return drop(L, 2);
            lua_rawset(L, -3);
        }
        return true;
    }

    bool drop(lua_State* L, int n) {
        lua_pop(L, n);
        return false;
    }
};

// The value to work on: the last of one or two arguments (a leading table of
// permanent values is accepted; plain data needs none).
int value_index(lua_State* L) { return lua_gettop(L) >= 2 ? 2 : 1; }

int fail(lua_State* L, const char* why) {
    lua_pushnil(L);
    lua_pushstring(L, why);
    return 2;
}

int persist(lua_State* L) {
    const int v = value_index(L);
    lua_settop(L, v);
    lua_newtable(L);
    Writer w;
    w.seen = lua_gettop(L);
    w.out.append(kMagic, 4);
    w.out += static_cast<char>(kVersion);
    if (!w.value(L, v, 0)) return fail(L, w.error);
    lua::push_string(L, w.out);
    return 1;
}

int unpersist(lua_State* L) {
    const int v = value_index(L);
    if (lua_type(L, v) != LUA_TSTRING) return fail(L, "unpersist needs a string");
    size_t len = 0;
    const char* s = lua_tolstring(L, v, &len);
    if (len < 5 || std::memcmp(s, kMagic, 4) != 0) return fail(L, "not persisted data");
    if (static_cast<uint8_t>(s[4]) != kVersion) return fail(L, "unknown version of persisted data");
    lua_settop(L, v);
    lua_newtable(L);
    Reader r{reinterpret_cast<const uint8_t*>(s) + 5, reinterpret_cast<const uint8_t*>(s) + len, lua_gettop(L)};
    if (!r.value(L, 0)) return fail(L, r.error);
    if (r.p != r.end) return fail(L, "trailing bytes after persisted data");
    return 1;
}

} // namespace

void open_pluto(lua_State* L) {
    static const luaL_Reg kFunctions[] = {{"persist", persist}, {"unpersist", unpersist}, {nullptr, nullptr}};
    luaL_register(L, "pluto", kFunctions);
    lua_pop(L, 1);
}

} // namespace corvane
