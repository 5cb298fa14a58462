// The Lua bridge through real Lua code run by a real engine: the methods game code calls,
// wrong arguments, `lua` blocks, `calllua`, the tag filter and the script events.
#include "lua_fixture.h"

#include "vars/corvane_variables.h"

namespace corvane {
namespace {

using test::LuaFixture;
using test::write_game_file;

using LuaMethods = LuaFixture;

// Each case runs `code` as the body of function t(c), called through calllua, and
// expects the log it leaves.
TEST_F(LuaMethods, EachMethodReachesTheEngine) {
    // One case: a label for the failure trace, the Lua body of t, and the log that body must leave
    // ahead of the closing line every case shares.
    struct Case {
        const char* name;
        const char* code;
        // Only the part the Lua code itself writes; the check appends "main.iet(4): debugprint
        // next".
        const char* log;
    };
    // Every body runs after [var name=n data=7], so n is 7 at call time; in the var case "n*2+1"
    // gives 15, "'x'+n" gives x7, and the broken '1+' gives an empty string, which traces to
    // "15x7||". In the booleans case index = true is read as 1, which names the var block, and
    // isDown(false) is read as key 0.
    const Case cases[] = {
        {"debug", "c:debug('hello')", "Lua: hello\n"},
        {"now is the engine's clock, 31 bits",
         "local n = c:now() c:debug(tostring(n >= 0 and n < 2^31 and n == math.floor(n)))", "Lua: true\n"},
        {"random stays in 0 to 65535 and moves",
         "local lo, hi = 65536, -1 for i = 1, 400 do local r = c:random() lo = math.min(lo, r) hi = math.max(hi, r) end "
         "c:debug(tostring(lo >= 0 and hi <= 65535 and lo < hi))",
         "Lua: true\n"},
        {"file reads the whole game file", "local f = c:file('data.txt') c:debug(#f .. f:sub(3))", "Lua: 3b\n"},
        {"var evaluates as a $ parameter", "c:debug(c:var(\"n*2+1\") .. c:var(\"'x'+n\") .. '|' .. c:var('1+') .. '|')",
         "Lua: 15x7||\n"},
        {"tag runs at once with line -1", "c:tag({'debugprint', data = 'now', level = 1, other = {}}) c:debug('after')",
         "main.iet(-1): debugprint now\nLua: after\n"},
        {"tag by name alone", "c:tag('debugprint') c:debug('x')", "main.iet(-1): debugprint \nLua: x\n"},
        {"enqueueTag runs queued tags in order before the next script tag",
         "c:enqueueTag({'debugprint', data = 'q1', level = 1}) c:enqueueTag({'debugprint', data = 'q2', level = 1}) "
         "c:debug('queued')",
         "Lua: queued\nmain.iet(-1): debugprint q1\nmain.iet(-1): debugprint q2\n"},
        {"getScriptStatus", "c:debug(tostring(c:getScriptStatus()))", "Lua: 0\n"},
        {"booleans are 0 and 1 where a number is expected",
         "c:debug(c:getScriptBlock({file = 'main.iet', index = true}).command .. tostring(c:isDown(false)))",
         "Lua: varfalse\n"},
        {"getScriptStack without a call has only the current position",
         "local s = c:getScriptStack() c:debug(s[0].file .. ' ' .. s[0].index .. ' ' .. tostring(s[1]))",
         "Lua: main.iet 3 nil\n"},
        {"getScriptBlock", "local b = c:getScriptBlock({file = 'main', index = 3}) "
                           "c:debug(b.command .. ' ' .. b.line .. ' ' .. b.parameter.data)",
         "Lua: debugprint 4 next\n"},
        {"getMousePoint without a window", "local p = c:getMousePoint() c:debug(p.x .. ',' .. p.y)", "Lua: 0,0\n"},
        {"key tests without a window", "c:debug(tostring(c:isDown(90)) .. tostring(c:isPush(0)))",
         "Lua: falsefalse\n"},
        {"a method called with a dot takes its argument first", "c.debug('dotted')", "Lua: dotted\n"},
    };
    // Each case writes the game file and boots again, so no state from an earlier case reaches the
    // next one.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Three bytes with a zero byte in the middle: c:file keeps that byte, so #f is 3 and
        // f:sub(3) is "b", which gives "3b".
        write_game_file("data.txt", std::string("a\0b", 3));
        boot(std::string("[lua]function t(c) ") + k.code + " end[/lua]\n[var name=n data=7]\n[calllua function=t]\n"
                                                            "[debugprint data=next]\n[stop]\n");
        // One frame runs the whole script from the lua block up to [stop].
        frame();
        EXPECT_EQ(take_log(), std::string(k.log) + "main.iet(4): debugprint next\n");
    }
}

// The call stack seen and changed from Lua: two entries inside a call; a new position
// moves execution, and one that does not exist ends the file.
TEST_F(LuaMethods, ScriptStackAndStatus) {
    // The called file runs calllua inside, which sees two stack entries, then returns to main.iet.
    write_game_file("sub.iet", "*go\n[calllua function=inside]\n[return]\n");
    // Blocks of main.iet are counted from 0: lua 0, call 1, calllua skip 2, the two skipped prints
    // 3 and 4, calllua halt 5. skip therefore jumps to index 5, past both prints, and its extra
    // key other is ignored.
    boot("[lua]\n"
         "function inside(c) local s = c:getScriptStack() c:debug(s[0].file .. s[0].index .. ' ' .. s[1].file .. s[1].index) end\n"
         "function skip(c) c:setScriptStack({file = 'main.iet', index = 5, other = 1}) end\n"
         "function far(c) c:setScriptStack({index = 1e12}) end\n"
         "function halt(c) c:setScriptStatus(99) end\n"
         "[/lua]\n"
         "[call file=sub.iet label=go]\n"
         "[calllua function=skip]\n"
         "[debugprint data=skipped]\n"
         "[debugprint data=skipped]\n"
         "[calllua function=halt]\n"
         "[debugprint data=resumed]\n"
         "[calllua function=far]\n"
         "[debugprint data=skipped]\n");
    // The first frame logs only the line written inside sub.iet: s[0] is the return point main.iet
    // index 2 and s[1] the position in sub.iet.
    frame();
    EXPECT_EQ(take_log(), "  Lua: main.iet2 sub.iet1\n");
    // An unknown status ends every frame until something sets another one.
    EXPECT_EQ(engine().status(), 99);
    // With status 99 set by halt, the frame runs no tag and logs nothing.
    frame();
    EXPECT_EQ(take_log(), "");
    // Writing the status straight into the caret lets execution resume after halt.
    engine().caret().status = CCorvane::STATUS_RUN;
    frame();
    // An index past every file is the end of the boot file: the script ends.
    EXPECT_EQ(take_log(), "main.iet(12): debugprint resumed\n");
    // far asked for index 1e12, past the last block, so the script has ended.
    EXPECT_EQ(engine().status(), CCorvane::STATUS_EXIT);

    // A fresh boot: jumping to a file that is not there ends the script before the next print.
    boot("[lua]function away(c) c:setScriptStack({file = 'missing.iet', index = 0}) end[/lua]\n"
         "[calllua function=away]\n[debugprint data=never]\n");
    frame();
    EXPECT_EQ(take_log(), "");
    EXPECT_EQ(engine().status(), CCorvane::STATUS_EXIT);
    // The caret keeps the file name it was given, even though no block of that file ran.
    EXPECT_EQ(engine().caret().file, "missing.iet");
}

// A wrong argument logs its message and makes the method return nothing; the Lua call itself does
// not fail.
TEST_F(LuaMethods, WrongArgumentsLeaveTheirMessageAndReturnNothing) {
    // The script only stops, so the engine sits at STATUS_STOP and no tag runs while the cases
    // execute.
    boot("[stop]\n");
    frame();
    // main.iet holds the single block [stop] at index 0, so index 1 names no block; keys are
    // checked against 0 to 255, and NaN, 1e9 and a string are refused as well.
    const std::pair<const char*, const char*> cases[] = {
        {"c:include(1)", "includeの引数が不正です"},
        {"c:debug({})", "debugの引数が不正です"},
        {"c:file()", "fileの引数が不正です"},
        {"c:file('missing.txt')", "指定されたファイルが見つかりません"},
        {"c:tag(5)", "tagの引数が不正です"},
        {"c:tag({data = 'no name'})", "tagの引数が不正です"},
        {"c:enqueueTag(nil)", "tagの引数が不正です"},
        {"c:var(3)", "varの引数が不正です"},
        {"c:setScriptStatus('1')", "setScriptStatusの引数が不正です"},
        {"c:setScriptStatus(1e20)", "setScriptStatusの引数が不正です"},
        {"c:setScriptStack('x')", "setScriptStackの引数が不正です"},
        {"c:getScriptBlock({file = 'main.iet'})", "getScriptBlockの引数が不正です"},
        {"c:getScriptBlock({file = 'main.iet', index = 1})",
         "getScriptBlockの引数が不正です。指定されたブロックは見つかりません"},
        {"c:getScriptBlock({file = 'other.iet', index = 0})",
         "getScriptBlockの引数が不正です。指定されたブロックは見つかりません"},
        {"c:setEventHandler('onEnterFrame')", "setEventHandlerの引数が不正です"},
        {"c:isPush('a')", "isPushの引数が不正です"},
        {"c:isDown(256)", "isDownの引数が不正です"},
        {"c:isDownEdge(-1)", "isDownEdgeの引数が不正です"},
        {"c:isUpEdge(1e9)", "isUpEdgeの引数が不正です"},
        {"c:isDecide(0/0)", "isDecideの引数が不正です"},
        {"c:include('missing.lua')", "includeで対象のファイルが見つかりません"},
    };
    for (const auto& [code, message] : cases) {
        SCOPED_TRACE(code);
        // Cleared first, so the message checked belongs to this case alone.
        lua().set_last_error("");
        run(std::string("function t(c) result = ") + code + " end");
        // false means the Lua call succeeded: the bad argument raised no Lua error.
        ASSERT_FALSE(lua().call_function("t", nullptr)) << lua().last_error();
        EXPECT_EQ(last_error(), message);
        // A nil result shows that the method returned no value.
        run("assert(result == nil)");
    }
    // Nothing raised, nothing changed.
    EXPECT_EQ(engine().script_hooks().name(CScriptHooks::kEnterFrame), "");
    // The refused setEventHandler set no hook, and the refused setScriptStatus calls left the
    // status at STOP.
    EXPECT_EQ(engine().status(), CCorvane::STATUS_STOP);
}

// The extra boot argument is input: a pointer move to 400,300 and key 90 held, then released on
// the next step.
TEST_F(LuaMethods, KeysAndPointerFollowTheInput) {
    boot("[lua]function keys(c)\n"
         "  c:debug(string.format('%s %s %s %s %s', tostring(c:isDown(90)), tostring(c:isDownEdge(90)),\n"
         "    tostring(c:isPush(90)), tostring(c:isDecide(90)), tostring(c:isUpEdge(90))))\n"
         "  local p = c:getMousePoint() c:debug(p.x .. ',' .. p.y)\n"
         "end\n"
         "function hook(c) c:setEventHandler({onEnterFrame = 'keys'}) end[/lua]\n"
         "[calllua function=hook]\n[stop]\n",
         "1 move 400 300\n1 key down 90\n2 key up 90\n");
    // The log holds two onEnterFrame reports: while key 90 is held isDown, isDownEdge, isPush and
    // isDecide are true; after release only isUpEdge is true, and the pointer stays at 400,300.
    frame();
    frame();
    frame();
    EXPECT_EQ(take_log(), "Lua: true true true true false\nLua: 400,300\n"
                          "Lua: false false false false true\nLua: 400,300\n");
}

// Each file bumps count on its first line, so count shows how far the file ran.
TEST_F(LuaMethods, IncludeRunsAFileOnce) {
    write_game_file("lib/good.lua", "count = (count or 0) + 1\nfunction from_lib(c) c:debug('lib') end\n");
    write_game_file("bad_run.lua", "count = (count or 0) + 1\nerror('stop here')\n");
    write_game_file("bad_syntax.lua", "count = (count or 0) + 1\nthis is not lua\n");
    boot("[stop]\n");
    // t includes whatever file the global arg names.
    run("function t(c) c:include(arg) end");
    for (const auto& [file, error] : {std::pair<const char*, const char*>{"lib/good.lua", ""},
                                      {"bad_run.lua", "bad_run.lua(1):2: stop here"},
                                      {"bad_syntax.lua", "bad_syntax.lua(1):2: '=' expected near 'is'"}}) {
        SCOPED_TRACE(file);
        lua().set_last_error("");
        // count starts from 0 for each file, so the assert sees only this include.
        run(std::string("count = 0 arg = '") + file + "'");
        // A failing include leaves its message in last_error without failing the call.
        ASSERT_FALSE(lua().call_function("t", nullptr));
        EXPECT_EQ(last_error(), error);
        run(std::string("assert(count == ") + (std::string(file) == "bad_syntax.lua" ? "0" : "1") + ", count)");
    }
    // The function defined by lib/good.lua can still be called after the include.
    ASSERT_FALSE(lua().call_function("from_lib", nullptr));
    EXPECT_EQ(take_log(), "Lua: lib\n");
}

using LuaCalls = LuaFixture;

TEST_F(LuaCalls, LuaBlocksCalllua) {
    boot("[lua]\n"
         "a = {b = {c = function(c, p) c:debug(p['function'] .. ' ' .. p.x .. ' ' .. tostring(p.y)) end}}\n"
         "[/lua]\n"
         "[lua]\nlocal x = 1\nthis is wrong\n[/lua]\n"
         "[lua]function boom() error('deep') end function fail(c) boom() end[/lua]\n"
         "[calllua function=a.b.c x=$1+1]\n"
         "[calllua function=a.b.missing]\n"
         "[calllua function=a.b.c.d]\n"
         "[calllua function=fail]\n"
         "[debugprint data=end]\n");
    EXPECT_EQ(take_log(), "main.iet(7): [Lua] main.iet(4):3: '=' expected near 'is'\n");
    frame();
    EXPECT_EQ(take_log(), "Lua: a.b.c 2 nil\n"
                          "main.iet(10): [Lua] 指定されたfunctionが見つかりません\n"
                          "main.iet(11): [Lua] 指定されたfunctionが見つかりません\n"
                          "main.iet(12): [Lua] main.iet(8):1: deep\n"
                          "main.iet(13): debugprint end\n");
    // None of these failures stops the script: it runs on to its end and exits.
    EXPECT_EQ(engine().status(), CCorvane::STATUS_EXIT);
}

// The filter maps a tag name to a function: true consumes the tag, false lets it run, and any
// other return or an error is logged and the tag still runs.
TEST_F(LuaCalls, TagFilter) {
    boot("[lua]\n"
         "c0 = nil\n"
         "function hold(c) c:setTagFilter({\n"
         "  debugprint = function(c, p) if p.data == 'eat' then c:debug('ate ' .. p.level) return true end return false end,\n"
         "  macroadd = function() end,\n"
         "  var = function() error('filter broke') end,\n"
         "}) end\n"
         "function issue(c) c:tag({'debugprint', data = 'eat', level = 1}) c:enqueueTag({'debugprint', data = 'eat', level = 1}) end\n"
         "[/lua]\n"
         "[calllua function=hold]\n"
         "[debugprint data=eat level=$1]\n"
         "[debugprint data=keep]\n"
         "[macroadd file=x.iet]\n"
         "[var name=v data=1]\n"
         "[calllua function=issue]\n"
         "[debugprint data=$v]\n");
    // $1 is evaluated before the filter sees it, so it logs "ate 1"; tags sent through c:tag and
    // enqueueTag skip the filter and print eat with line -1.
    frame();
    EXPECT_EQ(take_log(), "Lua: ate 1\n"
                          "main.iet(12): debugprint keep\n"
                          "[Lua] TagFilter macroadd: TagFilterの戻り値がbooleanではありません\n"
                          "[Lua] TagFilter var: main.iet(1):6: filter broke\n"
                          "main.iet(-1): debugprint eat\n"
                          "main.iet(-1): debugprint eat\n"
                          "main.iet(16): debugprint 1\n");
    // The macroadd ran although its filter returned no boolean.
    EXPECT_EQ(engine().macro_files().back(), "x.iet");
    // The filter is not cleared by a failure, and replays pass it untouched.
    CScriptBlock block("var", {{"name", "v"}, {"data", "2"}}, 3);
    // A replay (true) skips the filter: nothing is logged and v becomes 2.
    engine().execute_block(block, true);
    EXPECT_EQ(take_log(), "");
    EXPECT_EQ(engine().variables().evaluate_to_string("v"), "2");
    // Run normally, the same block reaches the filter again, and it still fails.
    engine().execute_block(block, false);
    EXPECT_EQ(take_log(), "[Lua] TagFilter var: main.iet(1):6: filter broke\n");
}

TEST_F(LuaCalls, EventsCallTheirFunctionAndFailureClearsIt) {
    boot("[lua]\n"
         "frames = 0\n"
         "function frame(c) frames = frames + 1 c:debug('frame ' .. frames .. ' status ' .. c:getScriptStatus())\n"
         "  if frames == 2 then error('frame broke') end end\n"
         "function cin(c) c:debug('in') end\n"
         "function cout(c, p) c:debug('out ' .. tostring(p)) end\n"
         "function set(c) c:setEventHandler({onEnterFrame = 'frame', onClickWait = 'cin', onClickWaitOut = 'cout', [1] = 'x', onOther = 'y'}) end\n"
         "[/lua]\n"
         "[calllua function=set]\n"
         "[debugprint data=wait]\n"
         "@\n"
         "[debugprint data=on]\n"
         "[stop]\n");
    // Reaching the click wait raises onClickWait, so "in" follows the wait print.
    frame();
    EXPECT_EQ(take_log(), "main.iet(10): debugprint wait\nLua: in\n");
    frame();
    // While the click wait holds, getScriptStatus gives 1.
    EXPECT_EQ(take_log(), "Lua: frame 1 status 1\n");
    // Leaving the wait raises onClickWaitOut at once, with no parameter, so p is nil.
    engine().set_status(CCorvane::STATUS_RUN);
    EXPECT_EQ(take_log(), "Lua: out nil\n");
    frame();
    EXPECT_EQ(take_log(), "Lua: frame 2 status 0\n"
                          "[Lua] onEnterFrame frame: main.iet(1):4: frame broke\n"
                          "main.iet(12): debugprint on\n");
    EXPECT_EQ(engine().script_hooks().name(CScriptHooks::kEnterFrame), "");
    // The hook is gone and the script has stopped, so the frame logs nothing.
    frame();
    EXPECT_EQ(take_log(), "");

    // The save and load events take the file; a failing one is cleared as well.
    run("function saved(c, p) c:debug('saved ' .. p.file) end function loaded() error('no') end "
        "function set2(c) c:setEventHandler({onSave = 'saved', onLoad = 'loaded', onClickWaitIn = ''}) end");
    // An empty name for onClickWaitIn leaves that hook empty.
    ASSERT_FALSE(lua().call_function("set2", nullptr));
    CScriptHooks& hooks = engine().script_hooks();
    EXPECT_EQ(hooks.name(CScriptHooks::kClickWaitIn), "");
    const CScriptBlock::Params file{{"file", "save01.dat"}};
    // The parameter table reaches the handler, so p.file is "save01.dat"; the loaded chunk comes
    // from run, which names it "test".
    hooks.raise(CScriptHooks::kSave, &file);
    hooks.raise(CScriptHooks::kLoad, &file);
    EXPECT_EQ(take_log(), "Lua: saved save01.dat\n[Lua] onLoad loaded: test:1: no\n");
    EXPECT_EQ(hooks.name(CScriptHooks::kSave), "saved");
    EXPECT_EQ(hooks.name(CScriptHooks::kLoad), "");

    // A hook that names nothing callable fails like any other; boot clears them all.
    hooks.name(CScriptHooks::kClickWaitOut) = "nowhere";
    // A name that points at no function gives the not-found message.
    hooks.raise(CScriptHooks::kClickWaitOut);
    EXPECT_EQ(take_log(), "[Lua] onClickWaitOut nowhere: 指定されたfunctionが見つかりません\n");
    // false is success; a boot empties every hook.
    ASSERT_FALSE(engine().boot());
    EXPECT_EQ(hooks.name(CScriptHooks::kSave), "");
    // Global Lua data survives the boot procedure.
    run("assert(frames == 2)");
}

} // namespace
} // namespace corvane
