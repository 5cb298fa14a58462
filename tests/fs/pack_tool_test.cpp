// The corvane-pack command line: help, errors, listing, extraction, volume numbers and
// name encodings.
#include "fs_fixture.h"

namespace corvane {
namespace {

using CPackToolTest = CFsTest;

// Help exits with 0 and prints the usage. Each bad case is then checked for both its exit status
// and its message: 2 for a command line that cannot be parsed, 1 for one that parses but fails on
// the file system.
TEST_F(CPackToolTest, HelpAndBadInput) {
    std::string out;
    EXPECT_EQ(tool({"--help"}, &out), 0);
    EXPECT_NE(out.find("Usage: corvane-pack"), std::string::npos);
    make_folder("src", {{"a", "a"}});
    struct {
        std::initializer_list<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{}, 2, "no command"},
        {{"frob"}, 2, "unknown command"},
        {{"build", "src"}, 2, "wrong number of arguments"},
        {{"build", "-f", "pf4", "src", "x.pfs"}, 2, "unknown format"},
        {{"build", "-e", "latin1", "src", "x.pfs"}, 2, "unknown encoding"},
        {{"build", "--key", "123", "src", "x.pfs"}, 2, "40 hexadecimal digits"},
        {{"build", "--bogus", "src", "x.pfs"}, 2, "unknown option"},
        {{"volume", "-n", "1000", "src", "x.pfs"}, 2, "0 to 999"},
        {{"build", "nowhere", "x.pfs"}, 1, "not a folder"},
        {{"list", "nothing.pfs"}, 1, "cannot open"},
        {{"list", "src/a"}, 1, "not a pack"},
        {{"extract", "nothing.pfs"}, 1, "cannot open"},
    };
    // Emptying the output before each case means a message found belongs to that case alone.
    for (const auto& c : cases) {
        out.clear();
        EXPECT_EQ(tool(c.args, &out), c.status) << c.message;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
    // No failing case may leave an output pack behind, not even those that got as far as the build
    // command.
    EXPECT_FALSE(std::filesystem::exists("x.pfs"));
}

TEST_F(CPackToolTest, ListAndExtract) {
    make_folder("src", {{"a.txt", "alpha"}, {"sub/deep/b.bin", std::string("\0\1\2", 3)}});
    ASSERT_EQ(tool({"build", "-f", "pf1", "src", "game.pfs"}), 0);
    make_folder("patch", {{"a.txt", "patched"}});
    // Without -n each volume takes the next free number, so these two calls make .000 and then
    // .001.
    ASSERT_EQ(tool({"volume", "patch", "game.pfs"}), 0);
    ASSERT_EQ(tool({"volume", "patch", "game.pfs"}), 0);
    EXPECT_TRUE(std::filesystem::exists("game.pfs.000"));
    EXPECT_TRUE(std::filesystem::exists("game.pfs.001"));

    std::string out;
    EXPECT_EQ(tool({"list", "game.pfs"}, &out), 0);
    // The listing merges the volumes: a.txt comes from game.pfs.001 with the 7 bytes of "patched",
    // because the later volume wins over the main pack.
    EXPECT_EQ(out, "a.txt\t7\tgame.pfs.001\nsub\\deep\\b.bin\t3\tgame.pfs\n");
    // With --no-volumes only the main pack is read, so a.txt keeps the 5 bytes of "alpha".
    EXPECT_EQ(tool({"list", "--no-volumes", "game.pfs"}, &out), 0);
    EXPECT_EQ(out, "a.txt\t5\tgame.pfs\nsub\\deep\\b.bin\t3\tgame.pfs\n");

    EXPECT_EQ(tool({"extract", "-o", "all", "game.pfs"}), 0);
    EXPECT_EQ(file_bytes("all/a.txt"), "patched");
    EXPECT_EQ(file_bytes("all/sub/deep/b.bin"), std::string("\0\1\2", 3));
    // The entry is named with slashes on the command line, and only that entry is written.
    EXPECT_EQ(tool({"extract", "--no-volumes", "-o", "one", "game.pfs", "sub/deep/b.bin"}), 0);
    EXPECT_TRUE(std::filesystem::exists("one/sub/deep/b.bin"));
    EXPECT_FALSE(std::filesystem::exists("one/a.txt"));
    EXPECT_NE(tool({"extract", "game.pfs", "missing"}, &out), 0);
    EXPECT_NE(out.find("no entry missing"), std::string::npos);

    // Entry names that would escape the output folder are refused.
    write_pack("evil.pfs", 2, {{"..\\escape", "x"}});
    // The escaping name makes extraction fail with status 1, and nothing lands outside the output
    // folder.
    EXPECT_EQ(tool({"extract", "-o", "in", "evil.pfs"}, &out), 1);
    EXPECT_NE(out.find("refusing"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("escape"));
}

// UTF-8 names on disk are stored in Shift_JIS with -e sjis; the engine finds them by
// their Shift_JIS names, and list/extract show them as UTF-8 again.
TEST_F(CPackToolTest, NameEncodings) {
    make_folder("src", {{"表/画像.png", "img"}});
    ASSERT_EQ(tool({"build", "-e", "sjis", "src", "sj.pfs"}), 0);
    ASSERT_EQ(tool({"build", "src", "raw.pfs"}), 0);
    // These are the stored bytes of the name that -e sjis wrote, with a backslash separator.
    const std::string sjis = "\x95\x5C\\\x89\xE6\x91\x9C.png";
    set_pack_path("sj.pfs");
    EXPECT_EQ(game(sjis), "img");
    clear_pack_cache();
    set_pack_path("raw.pfs");
    // Without -e the name bytes stay as they are on disk.
    EXPECT_EQ(game("表\\画像.png"), "img"); // bytes kept as on disk

    std::string out;
    // With -e sjis, list converts the stored name back to UTF-8.
    EXPECT_EQ(tool({"list", "-e", "sjis", "sj.pfs"}, &out), 0);
    EXPECT_EQ(out, "表\\画像.png\t3\tsj.pfs\n");
    EXPECT_EQ(tool({"extract", "-e", "sjis", "-o", "x", "sj.pfs", "表/画像.png"}), 0);
    EXPECT_EQ(file_bytes("x/表/画像.png"), "img");

    // A name that the encoding cannot hold is an error, not a '?'.
    make_folder("emoji", {{"😀.txt", "x"}});
    // A name the encoding cannot hold is a run-time failure, status 1.
    EXPECT_EQ(tool({"build", "-e", "sjis", "emoji", "e.pfs"}, &out), 1);
    EXPECT_NE(out.find("cannot be written"), std::string::npos);
}

} // namespace
} // namespace corvane
