// The script cache: loading through the file layer, the ".iet" fallback, cached names,
// error logging, lua blocks and discarding.
#include "base/debug_log.h"
#include "script/binary_script.h"
#include "script/script_cache.h"
#include "script/script_test_util.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Captures the debug log at level 1 for the life of the fixture.
class ScriptCacheTest : public ::testing::Test {
protected:
    // Runs before each test so the two-byte bytes in the scripts and messages are read as
    // Shift-JIS.
    void SetUp() override { m_cache.set_code_page(CodePage::ShiftJis); }

    CTempGameDir m_dir;
    CScriptCache m_cache;
    CLogCapture m_log_capture;
    // A reference to the capture's text, so each check sees all logged so far; valid because
    // m_log_capture is declared, and so constructed, before it.
    const std::string& m_log = m_log_capture.text();
};

} // namespace

TEST_F(ScriptCacheTest, IetFallbackAndCachedNames) {
    write_file("main.iet", "*top\n[r]\n");
    std::string file;
    // load returns false on success and reports the resolved name: "main" did not open, so ".iet"
    // was added. Blocks and labels are kept under that name only, and label gives -1 for an
    // unknown label or file.
    ASSERT_FALSE(m_cache.load("main", &file));
    EXPECT_EQ(file, "main.iet");
    ASSERT_NE(m_cache.blocks("main.iet"), nullptr);
    EXPECT_EQ(describe(*m_cache.blocks("main.iet")), "r");
    EXPECT_EQ(m_cache.blocks("main"), nullptr);
    EXPECT_EQ(m_cache.label("main.iet", "top"), 0);
    EXPECT_EQ(m_cache.label("main.iet", "none"), -1);
    EXPECT_EQ(m_cache.label("other", "top"), -1);

    // Both spellings now hit the cache, even after the file is gone.
    std::filesystem::remove("main.iet");
    file.clear();
    // Served from the cache although the file is gone; both spellings lead to one entry, so the
    // size stays 1.
    EXPECT_FALSE(m_cache.load("main.iet", &file));
    EXPECT_EQ(file, "main.iet");
    EXPECT_FALSE(m_cache.load("main", &file));
    EXPECT_EQ(file, "main.iet");
    ASSERT_NE(m_cache.resolve("main"), nullptr);
    EXPECT_EQ(*m_cache.resolve("main"), "main.iet");
    EXPECT_EQ(m_cache.size(), 1u);

    // A name that opens as it is keeps that name.
    write_file("plain", "[a]");
    EXPECT_FALSE(m_cache.load("plain", &file));
    EXPECT_EQ(file, "plain");

    // Discarding everything: the vanished file no longer loads.
    m_cache.clear();
    EXPECT_EQ(m_cache.size(), 0u);
    // With the cache empty and the file removed, load fails by returning true.
    EXPECT_TRUE(m_cache.load("main"));
    EXPECT_EQ(m_log, "");
}

TEST_F(ScriptCacheTest, MissingEmptyAndPrecompiledFiles) {
    EXPECT_TRUE(m_cache.load("nothing"));
    EXPECT_EQ(m_log, ""); // the caller reports a missing file

    write_file("empty.iet", "");
    ASSERT_FALSE(m_cache.load("empty.iet"));
    EXPECT_TRUE(m_cache.blocks("empty.iet")->empty());

    CParseResult parsed = parse("*a\n[bg file=x]\n[if]y[/if]");
    // A precompiled script is recognized by its content even under a .iet name.
    write_file("pre.iet", write_binary_script(parsed.script));
    ASSERT_FALSE(m_cache.load("pre"));
    EXPECT_EQ(*m_cache.blocks("pre.iet"), parsed.script.blocks);
    EXPECT_EQ(*m_cache.labels("pre.iet"), parsed.script.labels);

    std::string cut = write_binary_script(parsed.script);
    // One byte short: the load fails and no entry is kept.
    cut.pop_back();
    write_file("cut.iet", cut);
    EXPECT_TRUE(m_cache.load("cut.iet"));
    EXPECT_EQ(m_cache.find("cut.iet"), nullptr);
}

TEST_F(ScriptCacheTest, ParserErrorsAreLoggedWithTheFileName) {
    write_file("err.iet", "[r]\n[/loop]\n[&\x82\xA0]");
    ASSERT_FALSE(m_cache.load("err"));
    // Each parser error is logged with the resolved file name before its line.
    EXPECT_EQ(m_log,
              "err.iet(2): /loop に対応する loop が見つかりません。\n"
              "err.iet(3): 未知のプリプロセッサ &あ が見つかりました。無視されます。\n");
}

TEST_F(ScriptCacheTest, LuaBlocksRunAtLoadAndAreEmptied) {
    std::vector<std::string> ran;
    // The runner returns true on failure and fills error; the cache logs it with the file name,
    // the block's line (3) and a [Lua] prefix.
    m_cache.set_lua_runner([&](const std::string&, int32_t, const std::string& script, std::string& error) {
        ran.push_back(script);
        if (script != "bad") return false;
        error = "boom";
        return true;
    });
    write_file("lua.iet", "[lua]x=1[/lua]\n[r]\n[lua]bad[/lua]");
    ASSERT_FALSE(m_cache.load("lua.iet"));
    EXPECT_EQ(ran, (std::vector<std::string>{"x=1", "bad"}));
    EXPECT_EQ(m_log, "lua.iet(3): [Lua] boom\n");
    // Each lua block is run once at load and then kept with an empty script.
    EXPECT_EQ(describe(*m_cache.blocks("lua.iet")), "lua(script=) | r | lua(script=)");
}

TEST_F(ScriptCacheTest, LineTagDefinitionsAreReadForEachTextFile) {
    write_file("a.iet", "wait 5\n");
    ASSERT_FALSE(m_cache.load("a.iet"));
    // Without tag.ini the line tag gives no block; tag.ini written afterwards takes effect for the
    // next text file, so definitions are read per load.
    EXPECT_EQ(describe(*m_cache.blocks("a.iet")), "");
    write_file("tag.ini", "[wait]\n0=time\n");
    write_file("b.iet", "wait 5\n");
    ASSERT_FALSE(m_cache.load("b.iet"));
    EXPECT_EQ(describe(*m_cache.blocks("b.iet")), "wait(time=5)");
}
