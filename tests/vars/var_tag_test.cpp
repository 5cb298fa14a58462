// The `var` tag run through the engine: dispatch, the store functions, the messages and
// the function table.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "common/fixtures.h"
#include "base/dynamic_variables.h"
#include "engine/corvane.h"
#include "vars/corvane_variables.h"
#include "engine/var_tag.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Runs var blocks through a full engine and reads the results back from its variables. The caret
// file t.iet prefixes every logged message, and the log capture collects the text that each test
// checks through take_log.
class VarTag : public ::testing::Test {
protected:
    void SetUp() override { engine.caret().file = "t.iet"; }

    void var(CScriptBlock::Params params, int line = 7) {
        CScriptBlock b("var", std::move(params), line);
        engine.execute_block(b, false);
    }
    // str and num go through get_string and get_int, which never create entries, so has remains a
    // sound check that a call wrote nothing.
    std::string str(const std::string& name) { return engine.variables().get_string(name); }
    int32_t num(const std::string& name) { return engine.variables().get_int(name); }
    bool has(const std::string& name) { return engine.variables().find(name) != nullptr; }
    std::string take_log() { return m_log.take(); }

    // The save folder of the file tests (made by them).
    static fs::path test_folder() { return fs::temp_directory_path() / ("corvane_var_" + std::to_string(getpid())); }
    // The save path points into a folder named after the process id, so separate test processes
    // use separate folders; VarFiles creates that folder.
    static CDynamicVariables settings() {
        CDynamicVariables s;
        s.save_data_path = (test_folder() / "save").string();
        return s;
    }

    // The engine is built from settings() when the fixture is created, so each test gets its own
    // engine and its own function table.
    CCorvane engine{settings()};

private:
    test::CLogCapture m_log;
};

TEST_F(VarTag, DataWinsAndUnknownSystemDoesNothing) {
    // With both data and system given, data is stored as a string and the system function is not
    // run.
    var({{"name", "a"}, {"data", "text"}, {"system", "length"}, {"source", "12345"}});
    EXPECT_EQ(str("a"), "text");
    EXPECT_TRUE(engine.variables().find("a")->is_string());
    // data that starts with $ is evaluated, so $1+2 stores 3.
    var({{"name", "b"}, {"data", "$1+2"}});
    EXPECT_EQ(str("b"), "3");
    var({{"name", "c"}, {"system", "no_such_function"}});
    var({{"name", "c"}, {"system", "Length"}, {"source", "x"}});  // names compare byte for byte
    // An unknown function, a name in the wrong case and a block with neither data nor system all
    // leave c unset and log nothing.
    var({{"name", "c"}});
    EXPECT_FALSE(has("c"));
    EXPECT_EQ(take_log(), "");
}

TEST_F(VarTag, StringFunctionsCountBytes) {
    // length counts bytes, so a two-byte character followed by a gives 3; substr below likewise
    // starts at byte 1, inside that character.
    var({{"name", "n"}, {"system", "length"}, {"source", "\x82\xa0" "a"}});
    EXPECT_EQ(num("n"), 3);
    // find returns the byte offset of the first match, 2 for ca in abcabc, and -1 when there is
    // none.
    var({{"name", "f"}, {"system", "find"}, {"source", "abcabc"}, {"string", "ca"}});
    EXPECT_EQ(num("f"), 2);
    var({{"name", "f"}, {"system", "find"}, {"source", "abc"}, {"string", "x"}});
    EXPECT_EQ(num("f"), -1);
    var({{"name", "s"}, {"system", "substr"}, {"source", "\x82\xa0" "bc"}, {"position", "1"}, {"length", "2"}});
    EXPECT_EQ(str("s"), "\xa0" "b");
    // A position equal to the length, combined with a length of 0, is accepted and yields the
    // empty string.
    var({{"name", "s"}, {"system", "substr"}, {"source", "abc"}, {"position", "3"}, {"length", "0"}});
    EXPECT_EQ(str("s"), "");
    EXPECT_EQ(take_log(), "");
}

TEST_F(VarTag, SubstrErrorsWriteNothing) {
    // Each call passes its own line so the three messages can be told apart: a negative position,
    // 2+2 on a three-byte source, and two maximal values are all refused before anything is
    // stored, and the last two get the same message.
    var({{"name", "s"}, {"system", "substr"}, {"source", "abc"}, {"position", "-1"}, {"length", "1"}}, 3);
    var({{"name", "s"}, {"system", "substr"}, {"source", "abc"}, {"position", "2"}, {"length", "2"}}, 4);
    var({{"name", "s"}, {"system", "substr"}, {"source", "abc"}, {"position", "2147483647"}, {"length", "2147483647"}},
        5);
    EXPECT_FALSE(has("s"));
    EXPECT_EQ(take_log(),
              "t.iet(3): positionパラメータまたはlengthパラメータに負の値が設定されています。\n"
              "t.iet(4): positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えています。\n"
              "t.iet(5): positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えています。\n");
}

TEST_F(VarTag, ConvertEncodingMessages) {
    // Messages from this function carry the tag text after the file and line.
    const char* prefix = "t.iet(7): [var system=\"convert_encoding\"] ";
    // A missing to is reported first, and to is checked before from: latin1 to ucs reports to,
    // latin1 to sjis reports from, and utf8 is accepted as from but not as to.
    var({{"name", "c"}, {"system", "convert_encoding"}, {"source", "x"}, {"from", "sjis"}});
    EXPECT_EQ(take_log(), prefix + std::string("変換元文字コード(from)または変換先文字コード(to)の指定がありません。\n"));
    var({{"name", "c"}, {"system", "convert_encoding"}, {"source", "x"}, {"from", "utf8"}, {"to", "utf8"}});
    EXPECT_EQ(take_log(), prefix + std::string("変換先文字コード(to)に未知の文字コードが指定されています。\n"));
    var({{"name", "c"}, {"system", "convert_encoding"}, {"source", "x"}, {"from", "latin1"}, {"to", "ucs"}});
    EXPECT_EQ(take_log(), prefix + std::string("変換先文字コード(to)に未知の文字コードが指定されています。\n"));
    var({{"name", "c"}, {"system", "convert_encoding"}, {"source", "x"}, {"from", "latin1"}, {"to", "sjis"}});
    EXPECT_EQ(take_log(), prefix + std::string("変換元文字コード(from)に未知の文字コードが指定されています。\n"));
    EXPECT_FALSE(has("c"));
    var({{"name", "c"}, {"system", "convert_encoding"}, {"source", "\x82\xa0"}, {"from", "sjis"}, {"to", "euc"}});
    EXPECT_EQ(str("c"), "\xa4\xa2");
    // to_utf8 and to_sjis need no from or to parameters.
    var({{"name", "u"}, {"system", "to_utf8"}, {"source", "\x82\xa0"}});
    var({{"name", "j"}, {"system", "to_sjis"}, {"source", "\xe3\x81\x82"}});
    EXPECT_EQ(str("u"), "\xe3\x81\x82");
    EXPECT_EQ(str("j"), "\x82\xa0");
    EXPECT_EQ(take_log(), "");
}

TEST_F(VarTag, ExplodeAndImplodeRoundTrip) {
    CCorvaneVariables& v = engine.variables();
    v.set_string("a.5", "stale");
    // The escaped comma stays inside the second element, and the trailing comma yields an empty
    // third element, so size is 3.
    var({{"name", "a"}, {"system", "explode"}, {"source", "x,y\\,z,"}});
    EXPECT_EQ(num("a.size"), 3);
    EXPECT_EQ(str("a.0"), "x");
    EXPECT_EQ(str("a.1"), "y,z");
    EXPECT_EQ(str("a.2"), "");
    EXPECT_EQ(str("a.5"), "stale");  // past the new size: left alone
    // implode joins elements 0 to size-1 with the delimiter, using a comma when none is given; an
    // array of size 0 joins to the empty string.
    var({{"name", "j"}, {"system", "implode"}, {"source", "a"}, {"delimiter", "+"}});
    EXPECT_EQ(str("j"), "x+y,z+");
    var({{"name", "j"}, {"system", "implode"}, {"source", "a"}});
    EXPECT_EQ(str("j"), "x,y,z,");
    var({{"name", "e"}, {"system", "array"}});
    var({{"name", "j"}, {"system", "implode"}, {"source", "e"}});
    EXPECT_EQ(str("j"), "");
    // Without a source, explode writes no size and implode writes no result.
    var({{"name", "none"}, {"system", "explode"}});
    var({{"name", "none2"}, {"system", "implode"}});
    EXPECT_FALSE(has("none.size"));
    EXPECT_FALSE(has("none2"));
    // A damaged size neither stalls nor reads anything odd.
    v.set_int("big.size", 2147483647);
    // Neither neg nor big holds any elements, so each join gives the empty string whatever the
    // size says.
    v.set_int("neg.size", -4);
    var({{"name", "j"}, {"system", "implode"}, {"source", "neg"}});
    EXPECT_EQ(str("j"), "");
    var({{"name", "j"}, {"system", "implode"}, {"source", "big"}, {"delimiter", ""}});
    EXPECT_EQ(str("j"), "");
}

TEST_F(VarTag, ArrayKeepsElementsAndDeleteErases) {
    CCorvaneVariables& v = engine.variables();
    v.set_string("a.0", "x");
    v.set_int("a.size", 1);
    v.set_string("ab", "keep");
    v.set_string("g.x", "1");
    v.set_string("s.y", "1");
    // array resets size to 0 but keeps the existing elements; delete then removes the whole a.
    // family, while ab stays.
    var({{"name", "a"}, {"system", "array"}});
    EXPECT_EQ(num("a.size"), 0);
    EXPECT_EQ(str("a.0"), "x");
    var({{"name", "a"}, {"system", "delete"}});
    EXPECT_FALSE(has("a.0"));
    EXPECT_FALSE(has("a.size"));
    EXPECT_TRUE(has("ab"));
    // delete without a name erases the whole main store, g. and s. entries included.
    var({{"system", "delete"}});
    EXPECT_TRUE(v.variables().empty());
}

TEST_F(VarTag, VarExistLooksWhereAsked) {
    CCorvaneVariables& v = engine.variables();
    v.set_int("main", 1);
    var({{"name", "r"}, {"system", "var_exist"}, {"target", "main"}});
    EXPECT_EQ(num("r"), 1);
    // With no scope open, local=1 finds nothing, even for a name in the main store.
    var({{"name", "r"}, {"system", "var_exist"}, {"target", "main"}, {"local", "1"}});
    EXPECT_EQ(num("r"), 0);  // no local scope open
    v.push_local_scope();
    v.top_local_scope()->set_int("loc", 1);
    var({{"name", "r"}, {"system", "var_exist"}, {"target", "loc"}, {"local", "1"}});
    EXPECT_EQ(num("r"), 1);
    // With a scope open, target main with local=yes gives 0, while target loc with local=0 gives
    // 1, so local=0 still sees the scope's entries.
    var({{"name", "r"}, {"system", "var_exist"}, {"target", "main"}, {"local", "yes"}});
    EXPECT_EQ(num("r"), 0);
    var({{"name", "r"}, {"system", "var_exist"}, {"target", "loc"}, {"local", "0"}});
    EXPECT_EQ(num("r"), 1);
    var({{"name", "r"}, {"system", "var_exist"}, {"target", "missing"}});
    EXPECT_EQ(num("r"), 0);
    v.pop_local_scope();
}

TEST_F(VarTag, RandomStaysInRangeAndNeverDividesByZero) {
    std::set<int32_t> seen;
    for (int i = 0; i < 300; ++i) {
        // 300 draws between -2 and 2 are expected to hit all five values, so both bounds are
        // inclusive.
        var({{"name", "r"}, {"system", "random"}, {"min", "-2"}, {"max", "2"}});
        seen.insert(num("r"));
    }
    EXPECT_EQ(seen, (std::set<int32_t>{-2, -1, 0, 1, 2}));
    for (int i = 0; i < 50; ++i) {
        // Without both bounds the draw lies in 0..65535; when max is below min the result is min,
        // and the full 32-bit range still lands no more than 65535 above min.
        var({{"name", "r"}, {"system", "random"}});
        EXPECT_GE(num("r"), 0);
        EXPECT_LE(num("r"), 65535);
        var({{"name", "r"}, {"system", "random"}, {"min", "100"}});  // one bound: the plain range
        EXPECT_LE(num("r"), 65535);
        var({{"name", "r"}, {"system", "random"}, {"min", "5"}, {"max", "4"}});  // empty range
        EXPECT_EQ(num("r"), 5);
        var({{"name", "r"}, {"system", "random"}, {"min", "-2147483648"}, {"max", "2147483647"}});
        EXPECT_LE(num("r"), -2147483648 + 65535);
        var({{"name", "r"}, {"system", "random"}, {"min", "7"}, {"max", "7"}});
        EXPECT_EQ(num("r"), 7);
    }
}

TEST_F(VarTag, EncodingsAndSigning) {
    // url_encode writes a space as %20, while url_decode also accepts + as a space.
    var({{"name", "u"}, {"system", "url_encode"}, {"source", "a b"}});
    var({{"name", "d"}, {"system", "url_decode"}, {"source", "a+b%21"}});
    var({{"name", "b"}, {"system", "base64_encode"}, {"source", "foobar"}});
    var({{"name", "c"}, {"system", "character_reference_to_utf8"}, {"source", "&#x41;&#66;"}});
    EXPECT_EQ(str("u"), "a%20b");
    EXPECT_EQ(str("d"), "a b!");
    EXPECT_EQ(str("b"), "Zm9vYmFy");
    EXPECT_EQ(str("c"), "AB");
    // RFC 2202 case 1 (20-byte key), then a 19-byte key, which gives the empty string.
    var({{"name", "h"}, {"system", "hmac_sha1_base64"}, {"message", "Hi There"}, {"key", std::string(20, '\x0b')}});
    EXPECT_EQ(str("h"), "thcxhlUFcmTii8C2+zeMjvFGvgA=");
    var({{"name", "h"}, {"system", "hmac_sha1_base64"}, {"message", "Hi There"}, {"key", std::string(19, '\x0b')}});
    EXPECT_TRUE(has("h"));
    EXPECT_EQ(str("h"), "");
}

TEST_F(VarTag, ClockAndPlatform) {
    var({{"name", "os"}, {"system", "os"}});
    // os is expected to give windows even though this test uses POSIX calls.
    EXPECT_EQ(str("os"), "windows");
    int64_t before = time(nullptr);
    // unixtime must fall between two time() readings taken on either side of the call.
    var({{"name", "t"}, {"system", "unixtime"}});
    EXPECT_GE(num("t"), before);
    EXPECT_LE(num("t"), time(nullptr));
    // date writes its fields under d., and each is checked only against its range; second allows
    // 60 for a leap second.
    var({{"name", "d"}, {"system", "date"}});
    EXPECT_GE(num("d.year"), 2024);
    EXPECT_GE(num("d.month"), 1);
    EXPECT_LE(num("d.month"), 12);
    EXPECT_GE(num("d.day"), 1);
    EXPECT_LE(num("d.hour"), 23);
    EXPECT_LE(num("d.minute"), 59);
    EXPECT_LE(num("d.second"), 60);
}

// Creates the per-process folder with a save subfolder and three files, and makes it the current
// folder because game data is resolved from there; TearDown restores the previous folder before
// removing everything.
class VarFiles : public VarTag {
protected:
    void SetUp() override {
        VarTag::SetUp();
        m_dir = test_folder();
        fs::create_directories(m_dir / "save");
        m_cwd = fs::current_path();
        fs::current_path(m_dir);  // game data resolves from the current folder
        write(m_dir / "data.bin", "123456789");  // CRC-32 check value cbf43926
        write(m_dir / "lead.bin", "a");          // CRC-32 e8b7be43
        write(m_dir / "save" / "slot.dat", "x");
    }
    void TearDown() override {
        fs::current_path(m_cwd);
        fs::remove_all(m_dir);
        VarTag::TearDown();
    }
    // Writes in binary mode so the file bytes, and so the CRC values, match the text exactly.
    static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

    fs::path m_dir, m_cwd;
};

TEST_F(VarFiles, FileExistLooksInGameDataOrSaveFolder) {
    const struct {
        const char* file;
        const char* save;
        int32_t expected;
    } cases[] = {
        {"data.bin", nullptr, 1}, {"slot.dat", nullptr, 0}, {"slot.dat", "1", 1}, {"slot.dat", "0", 0},
        {"data.bin", "1", 0},     {"missing", nullptr, 0},  {"", "1", 0},         {"save", "1", 0} /* folder */,
    };
    for (const auto& c : cases) {
        CScriptBlock::Params p{{"name", "r"}, {"system", "file_exist"}, {"file", c.file}};
        // save is set only when the row gives it; without it the lookup is in the game data
        // folder, where slot.dat is not found, and with save=1 data.bin is not found.
        if (c.save) p["save"] = c.save;
        var(p);
        EXPECT_EQ(num("r"), c.expected) << c.file << " save=" << (c.save ? c.save : "-");
    }
}

TEST_F(VarFiles, FileCrcFormats) {
    const struct {
        const char* file;
        const char* zerox;
        const char* caps;
        const char* expected;
    } cases[] = {
        {"data.bin", nullptr, nullptr, "cbf43926"}, {"data.bin", nullptr, "1", "CBF43926"},
        {"data.bin", "1", nullptr, "0xcbf43926"},   {"data.bin", "1", "1", "0xCBF43926"},
        {"data.bin", "0", "0", "cbf43926"},         {"missing", "1", "1", ""},
    };
    // zerox adds a 0x prefix and caps uppercases the hex digits; 0 for either acts like leaving it
    // out, and a missing file stores the empty string.
    for (const auto& c : cases) {
        CScriptBlock::Params p{{"name", "c"}, {"system", "file_crc"}, {"file", c.file}};
        if (c.zerox) p["zerox"] = c.zerox;
        if (c.caps) p["caps"] = c.caps;
        var(p);
        EXPECT_EQ(str("c"), c.expected) << c.file;
    }
    write(m_dir / "empty.bin", "");
    var({{"name", "c"}, {"system", "file_crc"}, {"file", "empty.bin"}});
    EXPECT_EQ(str("c"), "0");  // leading zeros are not written
}

TEST_F(VarFiles, FileUpdateTimeUsesTheSaveFolder) {
    fs::path slot = m_dir / "save" / "slot.dat";
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 13;
    t.tm_min = 4;
    t.tm_sec = 9;
    // tm_isdst of -1 lets mktime decide daylight time, so the local time read back matches the
    // fields set here.
    t.tm_isdst = -1;
    std::time_t when = mktime(&t);
    struct timespec times[2] = {{when, 0}, {when, 0}};
    // Sets both the access and modification times of the save-folder file to that moment.
    ASSERT_EQ(utimensat(AT_FDCWD, slot.c_str(), times, 0), 0);
    // file is looked up in the save folder, so slot.dat is found by its bare name; the default
    // format pads month, day and time fields to two digits.
    var({{"name", "u"}, {"system", "file_update_time"}, {"file", "slot.dat"}});
    EXPECT_EQ(str("u"), "2024/03/05 13:04:09");
    // In the given format, yy gives two year digits, and M, d and h give unpadded numbers.
    var({{"name", "u"}, {"system", "file_update_time"}, {"file", "slot.dat"}, {"format", "yy/M/d h"}});
    EXPECT_EQ(str("u"), "24/3/5 13");
    // data.bin is not in the save folder, so the noexist text is stored; without noexist, a
    // missing file stores the empty string.
    var({{"name", "u"}, {"system", "file_update_time"}, {"file", "data.bin"}, {"noexist", "none"}});
    EXPECT_EQ(str("u"), "none");
    var({{"name", "u"}, {"system", "file_update_time"}, {"file", "missing"}});
    EXPECT_TRUE(has("u"));
    EXPECT_EQ(str("u"), "");
}

TEST_F(VarTag, FontListFilters) {
    // The font list depends on the machine, so only relations are checked: the vertical filter
    // gives none, the monospace list lies within the full list, and no name repeats.
    var({{"name", "all"}, {"system", "get_font"}});
    var({{"name", "mono"}, {"system", "get_font"}, {"monospace", "1"}});
    var({{"name", "v"}, {"system", "get_font"}, {"vertical", "1"}});
    EXPECT_EQ(num("v.size"), 0);
    int32_t all = num("all.size"), mono = num("mono.size");
    EXPECT_LE(mono, all);
    std::set<std::string> names;
    for (int32_t i = 0; i < all; ++i) names.insert(str("all." + std::to_string(i)));
    EXPECT_EQ(int32_t(names.size()), all);  // no repeats
    for (int32_t i = 0; i < mono; ++i) EXPECT_TRUE(names.count(str("mono." + std::to_string(i))));
}

TEST_F(VarTag, SubsystemFunctionsAreReportedUntilRegistered) {
    // An engine without a stage has no screen_width; nobody offers get_sound_info yet.
    var({{"name", "w"}, {"system", "screen_width"}}, 9);
    var({{"name", "w"}, {"system", "get_sound_info"}}, 10);
    EXPECT_FALSE(has("w"));
    EXPECT_EQ(take_log(),
              "t.iet(9): [var system=\"screen_width\"] この関数はこのビルドでは使用できません。\n"
              "t.iet(10): [var system=\"get_sound_info\"] この関数はこのビルドでは使用できません。\n");
    // A function may carry state of its own; it is this engine's alone.
    int calls = 0;
    // add registers a function in this engine's table only; the counter makes the first call give
    // 640 + 1 + 1 = 642, since $1 evaluates to 1.
    engine.var_functions().add("screen_width", [&calls](CCorvane& e, const CScriptBlock& b, const std::string& name) {
        e.variables().set_int(name, 640 + b.get_int("extra") + ++calls);
    });
    var({{"name", "w"}, {"system", "screen_width"}, {"extra", "$1"}});
    EXPECT_EQ(num("w"), 642);
    // A second engine starts from the built-in table, so it has length but not the function added
    // above.
    CCorvane other;
    EXPECT_EQ(other.var_functions().find("screen_width"), nullptr);
    EXPECT_NE(other.var_functions().find("length"), nullptr);
    // Adding a null function removes the name from the table.
    engine.var_functions().add("screen_width", nullptr);
    EXPECT_EQ(engine.var_functions().find("screen_width"), nullptr);
}

TEST(VarTagText, TagTextFormSplitsBack) {
    CScriptBlock b("t", {{"k", "a,b"}, {"a", "1"}}, 1);
    // The tag name comes first, then each parameter name and value in name order, with commas
    // inside a value escaped by a backslash; a block without parameters gives just its name.
    EXPECT_EQ(tag_text_form(b), "t,a,1,k,a\\,b");
    EXPECT_EQ(tag_text_form(CScriptBlock("r", 1)), "r");
}

} // namespace
