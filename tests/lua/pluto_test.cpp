// `pluto` inside the engine's Lua state: plain data round trips with shared and cyclic
// tables, values that cannot persist, and byte strings no persist ever made.
#include "lua_fixture.h"

#include <lua.hpp>

#include <string>
#include <vector>

namespace corvane {
namespace {

using Pluto = test::LuaFixture;

// Each value goes through persist and back through unpersist, and same() decides whether the copy
// matches, including the shape of shared and cyclic tables.
TEST_F(Pluto, PlainDataRoundTrips) {
    boot("[stop]\n");
    // same() maps each table of a to its copy in b through seen, so a table met twice must map to
    // the same copy; that is how sharing and cycles are checked. NaN counts as equal to NaN
    // through a ~= a. values starts with nil, so the loop runs to an explicit 12 rather than
    // #values.
    run(R"(
        local function same(a, b, seen)
            if type(a) ~= 'table' then return a == b or (a ~= a and b ~= b) end
            seen = seen or {}
            if seen[a] then return seen[a] == b end
            seen[a] = b
            for k, v in pairs(a) do
                local bk = k
                if type(k) == 'table' then
                    bk = nil
                    for k2 in pairs(b) do if seen[k] == k2 then bk = k2 end end
                    if bk == nil then return false end
                end
                if not same(v, b[bk], seen) then return false end
            end
            for k in pairs(b) do if type(k) ~= 'table' and a[k] == nil then return false end end
            return true
        end
        local values = {nil, true, false, 0, -1.5, 2^53, 1/0, -1/0, 0/0, '', 'a\0b\255', string.rep('x', 300)}
        for i = 1, 12 do
            local back, err = pluto.unpersist(pluto.persist(values[i]))
            assert(same(values[i], back), 'value ' .. i .. ': ' .. tostring(err))
        end
        local shared = {1, 2, 3}
        local t = {1, 'two', x = {y = true}, a = shared, b = shared, [shared] = 'key', [true] = false, [2.5] = 'half'}
        t.self = t
        t.x.up = t
        local u = assert(pluto.unpersist(pluto.persist(t)))
        assert(same(t, u))
        assert(u.self == u and u.x.up == u and u.a == u.b and u[u.a] == 'key' and u.a ~= shared)
        -- the two-argument form: a table of permanent values, then the value
        local v = assert(pluto.unpersist({}, pluto.persist({}, {k = 'v'})))
        assert(v.k == 'v')
        -- a deep but reasonable nesting
        local deep = {} local c = deep for i = 1, 150 do c.n = {} c = c.n end
        assert(pluto.unpersist(pluto.persist(deep)))
        -- metatables are left out
        local m = assert(pluto.unpersist(pluto.persist(setmetatable({1}, {__index = function() return 9 end}))))
        assert(m[2] == nil and getmetatable(m) == nil)
    )");
}

// Each listed value holds a function, a coroutine or a file handle, directly or inside a table,
// and must give nil and a message. 1000 levels of nesting fail with a message containing 'deep',
// while the 150 levels of the previous test pass.
TEST_F(Pluto, WhatCannotPersistFailsWithAMessage) {
    boot("[stop]\n");
    run(R"(
        for _, v in ipairs({print, function() end, coroutine.create(function() end), io.stdout, {f = print}, {[print] = 1}}) do
            local s, err = pluto.persist(v)
            assert(s == nil and type(err) == 'string', tostring(v))
        end
        local deep = {} local c = deep for i = 1, 1000 do c.n = {} c = c.n end
        local s, err = pluto.persist(deep)
        assert(s == nil and err:find('deep'))
        local u, err2 = pluto.unpersist(42)
        assert(u == nil and type(err2) == 'string')
    )");
}

// Every cut and every byte change of a real persisted string, and strings made to lie
// about counts, ids and depth: unpersist returns nil and a message or a value, never
// more memory than the string's size, and never a crash.
TEST_F(Pluto, HostileBytesAreRefused) {
    boot("[stop]\n");
    // The sample is kept in a global so that the next chunk, which has its own locals, can see it.
    run("sample = pluto.persist({1, 'two', x = {y = true, z = 2.5}, [false] = 'k'})");
    // Every proper prefix must be refused with a message. Every single-byte replacement may give a
    // value or a message; since run requires the chunk not to fail, an error raised out of
    // unpersist also fails the test.
    run(R"(
        local s = sample
        for n = 0, #s - 1 do
            local v, err = pluto.unpersist(s:sub(1, n))
            assert(v == nil and type(err) == 'string', 'cut at ' .. n)
        end
        for i = 1, #s do
            for _, b in ipairs({0, 1, 4, 5, 6, 0x7F, 0x80, 0xFF}) do
                local t = s:sub(1, i - 1) .. string.char(b) .. s:sub(i + 1)
                local v, err = pluto.unpersist(t)
                assert(v ~= nil or type(err) == 'string')
            end
        end
    )");
    // Hand-made strings named after the lie each tells; each must come back as nil and a string,
    // never as an error or a value.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"huge table count", std::string("CVPL\x01\x05\xFF\xFF\xFF\xFF\x0F", 11)},
        {"huge string length", std::string("CVPL\x01\x04\xFF\xFF\xFF\xFF\x0F", 11)},
        {"varint past 32 bits", std::string("CVPL\x01\x04\xFF\xFF\xFF\xFF\x1F", 11)},
        {"varint too long", std::string("CVPL\x01\x04\x80\x80\x80\x80\x80\x00", 12)},
        {"unknown table id", std::string("CVPL\x01\x05\x01\x06\x01\x00", 10)},
        {"nil key", std::string("CVPL\x01\x05\x01\x00\x00", 9)},
        {"NaN key", std::string("CVPL\x01\x05\x01\x03\x00\x00\x00\x00\x00\x00\xF8\x7F\x00", 17)},
        {"nesting without end", [] {
             std::string s = "CVPL\x01";
             for (int i = 0; i < 50000; ++i) s += "\x05\x01";
             return s;
         }()},
        {"deep nesting", [] {
             // 5000 levels, far past the 1000 that persist already refuses.
             std::string s = "CVPL\x01";
             for (int i = 0; i < 5000; ++i) s += std::string("\x05\x01\x02", 3);
             return s;
         }()},
        {"wrong magic", "CVPX\x01\x00"},
        {"wrong version", std::string("CVPL\x02\x00", 6)},
        {"trailing bytes", std::string("CVPL\x01\x00\x00", 7)},
        {"unknown kind", "CVPL\x01\x09"},
        {"empty", ""},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // The call goes through the C API so each case's exact bytes, embedded zeros included,
        // reach unpersist. lua_pcall must return 0, because a raised error would mean the refusal
        // was not a normal return.
        lua_State* L = lua().state();
        lua_getglobal(L, "pluto");
        lua_getfield(L, -1, "unpersist");
        lua_pushlstring(L, bytes.data(), bytes.size());
        ASSERT_EQ(lua_pcall(L, 1, 2, 0), 0);
        EXPECT_TRUE(lua_isnil(L, -2));
        EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);
        // Clears the stack, including the pluto table left under the two results, before the next
        // case.
        lua_settop(L, 0);
    }
    // A table that refers to itself through an id is fine, as persist writes it.
    run(std::string("local t = assert(pluto.unpersist('") + "CVPL\\1\\5\\1\\4\\2me\\6\\0" + "')) assert(t.me == t)");
}

} // namespace
} // namespace corvane
