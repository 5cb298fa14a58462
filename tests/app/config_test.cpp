// Command line, system.ini, settings registry and the front end's options.
#include <gtest/gtest.h>

#include <unistd.h>

#include "base/dynamic_variables.h"
#include "app/front_end.h"
#include "base/ini.h"
#include "fs/paths.h"
#include "base/settings.h"
#include "common/process.h"

using namespace corvane;

// Each case runs parse_command_line: "/" or "-" starts an option name, the next plain word becomes
// its value, and words before any option get positional keys "0", "1". Double or single quotes
// keep spaces inside one value. A repeated option keeps its last value, and an unterminated quote
// runs to the end of the text.
TEST(CommandLine, SplitsOptionsAndPositionalValues) {
    using M = std::map<std::string, std::string>;
    struct Case {
        std::string text;
        M expected;
    } cases[] = {
        {"", {}},
        {"/a /b", {{"a", ""}, {"b", ""}}},
        {"/name \"a b\"", {{"name", "a b"}}},
        {"x y", {{"0", "x"}, {"1", "y"}}},
        {"-fsr", {{"fsr", ""}}},
        {"/s   value  -p", {{"s", "value"}, {"p", ""}}},
        {"'quoted x' /k 'v w'", {{"0", "quoted x"}, {"k", "v w"}}},
        {"/k 1 /k 2", {{"k", "2"}}},
        {"/k \"unterminated", {{"k", "unterminated"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_command_line(c.text), c.expected) << c.text;
}

TEST(Ini, ParsesSectionsKeysCommentsAndTrims) {
    CIni ini;
    // Keys before any section land in section "". Keys and values lose their surrounding spaces
    // and a trailing "\r", and ";" lines are dropped. The second [WINDOWS] adds CHARSET to the
    // earlier section instead of replacing it.
    ini.parse("top=1\n[WINDOWS]\n  WIDTH = 1024 \r\n;HEIGHT=1\nBOOT=start.iet\n[OTHER]\nWIDTH=5\n[WINDOWS]\nCHARSET= utf-8");
    EXPECT_EQ(ini.get("", "top"), "1");
    EXPECT_EQ(ini.get("WINDOWS", "WIDTH"), "1024");
    EXPECT_FALSE(ini.has("WINDOWS", "HEIGHT"));
    EXPECT_FALSE(ini.has("WINDOWS", ";HEIGHT"));
    EXPECT_EQ(ini.get("WINDOWS", "BOOT"), "start.iet");
    EXPECT_EQ(ini.get("OTHER", "WIDTH"), "5");
    EXPECT_EQ(ini.get("WINDOWS", "CHARSET"), "utf-8"); // a key at the end without a line feed
    EXPECT_EQ(ini.get("windows", "WIDTH"), "");          // lookups are case-sensitive
}

TEST(Ini, ShiftJisTrailBytesAreNotSyntax) {
    // 0x83 0x5B and 0x83 0x5D are katakana whose second bytes are '[' and ']';
    // 0x81 0x40 is the ideographic space, which is not trimmed.
    CIni ini;
    // With no code page given, parse must treat these lead bytes as Shift-JIS. Otherwise their
    // trail bytes would end the section name early or split the key.
    ini.parse("[S\x83\x5D]\nK\x83\x5B=v\x81\x40\n\x83\x5B=x\n");
    EXPECT_EQ(ini.get("S\x83\x5D", "K\x83\x5B"), "v\x81\x40");
    EXPECT_EQ(ini.get("S\x83\x5D", "\x83\x5B"), "x");
}

// A UTF-8 byte-order mark before the first section is no part of it, whatever the
// encoding the file is read in; one anywhere else is text like any other.
TEST(Ini, ByteOrderMarkAtTheStartIsSkipped) {
    for (CodePage cp : {CodePage::ShiftJis, CodePage::EucJp, CodePage::Utf8}) {
        CIni ini;
        ini.parse("\xEF\xBB\xBF[WINDOWS]\nWIDTH=640\n", cp);
        EXPECT_EQ(ini.get("WINDOWS", "WIDTH"), "640") << int(cp);
    }
    CIni ini;
    ini.parse("\xEF\xBB\xBFWIDTH=1\n[S]\n\xEF\xBB\xBFK=2\n", CodePage::Utf8);
    EXPECT_EQ(ini.get("", "WIDTH"), "1");
    EXPECT_EQ(ini.get("S", "\xEF\xBB\xBFK"), "2");
}

TEST(Settings, DefaultsAndSystemIniValues) {
    struct Case {
        const char* ini;
        // A pointer to member lets one loop check int fields of different names against their
        // expected values.
        int32_t CIniSettings::*field;
        int expected;
    } ints[] = {
        {"", &CIniSettings::width, 800},
        {"[WINDOWS]\nWIDTH=\n", &CIniSettings::width, 800},     // empty keeps the default
        {"[WINDOWS]\nWIDTH=abc\n", &CIniSettings::width, 0},    // no number gives 0
        {"[WINDOWS]\nWIDTH=640px\n", &CIniSettings::width, 640},
        {"[OTHER]\nWIDTH=1\n", &CIniSettings::width, 800},      // only section WINDOWS counts
        {"[WINDOWS]\nSAVEPATH_CSIDL=\n", &CIniSettings::save_path_csidl, -1},
        {"[WINDOWS]\nDEBUG_SERVER=99999999999\n", &CIniSettings::debug_server, 2147483647},
    };
    for (const auto& c : ints) {
        CIniSettings settings;
        CIni ini;
        ini.parse(c.ini);
        apply_ini_settings(ini, settings);
        EXPECT_EQ(settings.*c.field, c.expected) << c.ini;
    }
    CIniSettings settings;
    CIni ini;
    // RESIZABLE=2 counts as true. BOOT= gives an empty text, and the missing CHARSET keeps its
    // default "Shift_JIS".
    ini.parse("[WINDOWS]\nRESIZABLE=2\nSIDECUT=0\nBOOT=\n");
    apply_ini_settings(ini, settings);
    EXPECT_TRUE(settings.resizable);
    EXPECT_FALSE(settings.side_cut);
    EXPECT_EQ(settings.boot, "");
    EXPECT_EQ(settings.charset, "Shift_JIS");
}

TEST(FrontEnd, TakesOutItsOwnOptionsAndTheGameFolder) {
    test::TempDir dir;
    std::string game = dir.path().string();
    const char* argv[] = {"corvane", "--headless", "--frames", "12", game.c_str(), "/fsr", "a b", "--fixed-clock", "10",
                          "--audio-out", "out.wav"};
    // The front end removes its own "--" options and their arguments, and takes the folder path as
    // game_dir. It joins the remaining words into command_line, quoting "a b" because it has a
    // space.
    FrontEndOptions o = parse_front_end(11, argv);
    EXPECT_TRUE(o.errors.empty());
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 12);
    EXPECT_EQ(o.fixed_clock_ms, 10);
    EXPECT_EQ(o.audio_out, "out.wav");
    EXPECT_EQ(o.game_dir, game);
    EXPECT_EQ(o.command_line, "/fsr \"a b\"");
    EXPECT_EQ(parse_command_line(o.command_line).at("fsr"), "a b");

    // The three errors are: "x" is not a number for --frames, --nope is unknown, and --fixed-clock
    // has no value. No folder is given, so game_dir stays empty.
    const char* bad[] = {"corvane", "--frames", "x", "--nope", "--fixed-clock"};
    FrontEndOptions b = parse_front_end(5, bad);
    EXPECT_EQ(b.errors.size(), 3u);
    EXPECT_TRUE(b.game_dir.empty());
}

TEST(SavePath, CreatesTheFolderWithoutTouchingPlayerFiles) {
    test::TempDir dir;
    std::string game = dir.path().string();
    // The registry is a single shared instance, so its settings are reset here and at the end to
    // keep other tests on the defaults.
    auto& reg = CDynamicVariables::instance();
    reg.ini = CIniSettings();
    EXPECT_EQ(decide_save_path(game), game); // no SAVEPATH: the game folder itself

    // Both "\\" and "/" separate folders. The folder already exists with a player file in it,
    // which must survive unchanged.
    reg.ini.save_path = "save\\slot/one";
    std::filesystem::create_directories(dir.path() / "save/slot/one");
    test::write_file(dir.path() / "save/slot/one/dummy", "player data");
    std::string save = decide_save_path(game);
    EXPECT_EQ(save, game + "/save/slot/one");
    EXPECT_EQ(test::read_file(dir.path() / "save/slot/one/dummy"), "player data");
    // nothing but the player's file is left behind
    int files = 0;
    // is_regular_file gives a bool, which adds 0 or 1 to the count.
    for (auto& e : std::filesystem::directory_iterator(save)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);

    // With a CSIDL set, the base comes from XDG_DATA_HOME rather than the game folder. That is why
    // a nonexistent game path still yields a folder under game, created on demand.
    setenv("XDG_DATA_HOME", game.c_str(), 1);
    reg.ini.save_path_csidl = 0x1C; // any id without its own XDG folder
    reg.ini.save_path = "vendor/game";
    EXPECT_EQ(decide_save_path("/nonexistent"), game + "/vendor/game");
    EXPECT_TRUE(std::filesystem::is_directory(game + "/vendor/game"));
    // The variable is removed so later tests do not resolve save paths against this temporary
    // folder.
    unsetenv("XDG_DATA_HOME");
    reg.ini = CIniSettings();
}
