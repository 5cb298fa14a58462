// The order in which a game-data name is resolved: loose file, main pack with its
// volumes, sub-packs by prefix, and the set of names that already failed.
#include "fs_fixture.h"

#include "fs/game_file.h"

namespace corvane {
namespace {

using CLookupTest = CFsTest;

TEST_F(CLookupTest, LooseFileWinsOverThePackAndSlashesAreEquivalent) {
    make_folder("src", {{"a.txt", "pack a"}, {"dir/b.txt", "pack b"}, {"dir/c.txt", "pack c"}});
    ASSERT_EQ(tool({"build", "src", "root.pfs"}), 0);
    write_file("a.txt", "loose a");
    write_file("dir/c.txt", "loose c");
    set_pack_path("root.pfs");

    EXPECT_EQ(game("a.txt"), "loose a");
    EXPECT_EQ(entry_file("a.txt"), "");
    EXPECT_EQ(game("dir\\c.txt"), "loose c");
    EXPECT_EQ(game("dir/c.txt"), "loose c");
    EXPECT_EQ(game("dir\\b.txt"), "pack b");
    EXPECT_EQ(game("dir/b.txt"), "pack b");
    EXPECT_EQ(entry_file("dir/b.txt"), "root.pfs");
    // Entry names are compared byte for byte.
    EXPECT_EQ(game("DIR\\B.TXT"), "<missing>");

    CCorvanePackFile f;
    ASSERT_FALSE(f.open("dir/b.txt"));
    EXPECT_EQ(f.name(), "dir\\b.txt");

    std::string whole;
    EXPECT_FALSE(read_game_file("dir/b.txt", whole));
    EXPECT_EQ(whole, "pack b");
    EXPECT_TRUE(read_game_file("nothing.txt", whole));
}

TEST_F(CLookupTest, VolumesMergeInOrderWithGaps) {
    make_folder("main", {{"x", "main x"}, {"y", "main y"}});
    make_folder("v0", {{"x", "v0 x"}, {"z", "v0 z"}});
    make_folder("v2", {{"x", "v2 x"}});
    ASSERT_EQ(tool({"build", "-f", "pf0", "main", "root.pfs"}), 0);
    ASSERT_EQ(tool({"volume", "-f", "pf1", "-n", "0", "v0", "root.pfs"}), 0);
    ASSERT_EQ(tool({"volume", "-f", "pf3", "-n", "2", "v2", "root.pfs"}), 0);
    set_pack_path("root.pfs");

    EXPECT_EQ(game("x"), "v2 x");
    EXPECT_EQ(entry_file("x"), "root.pfs.002");
    EXPECT_EQ(game("y"), "main y");
    EXPECT_EQ(game("z"), "v0 z");
    EXPECT_EQ(entry_file("z"), "root.pfs.000");
    // The volumes stay in the index under their own names.
    EXPECT_EQ(registered("root.pfs.000"), 2u);
    EXPECT_EQ(registered("root.pfs.002"), 1u);
    EXPECT_EQ(registered("root.pfs.001"), size_t(-1));

    // A volume added later is seen only after the cache is cleared.
    make_folder("v5", {{"y", "v5 y"}});
    ASSERT_EQ(tool({"volume", "v5", "root.pfs"}), 0); // next free number: 003
    EXPECT_EQ(game("y"), "main y");
    clear_pack_cache();
    EXPECT_EQ(game("y"), "v5 y");
    EXPECT_EQ(entry_file("y"), "root.pfs.003");
}

TEST_F(CLookupTest, SubPacksByPrefixShorterFirst) {
    write_pack("a.pfs", 2, {{"b\\c", "a.pfs: b\\c"}});
    write_pack("a/b.pfs", 1, {{"c", "a/b.pfs: c"}, {"d", "a/b.pfs: d"}});
    write_pack("p", 0, {{"q\\r", "pack file p"}});

    // No main pack at all: lookups go on to the sub-packs.
    EXPECT_EQ(game("a\\b\\c"), "a.pfs: b\\c");
    EXPECT_EQ(entry_file("a/b/c"), "a.pfs");
    EXPECT_EQ(game("a/b/d"), "a/b.pfs: d");
    EXPECT_EQ(entry_file("a/b/d"), "a\\b.pfs");
    EXPECT_EQ(game("p\\q\\r"), "pack file p");
    // The directory "a" is not a pack; "a.pfs" is registered under its game name.
    EXPECT_EQ(registered("a"), size_t(-1));
    EXPECT_EQ(registered("a.pfs"), 1u);
    EXPECT_EQ(registered("a\\b.pfs"), 2u);
}

TEST_F(CLookupTest, FailedNamesAreRememberedUntilTheCacheIsCleared) {
    write_pack("root.pfs", 2, {{"in_main", "main"}});
    set_pack_path("root.pfs");

    EXPECT_EQ(game("n\\x"), "<missing>");
    EXPECT_TRUE(failed_names().count("n\\x"));
    write_pack("n.pfs", 2, {{"x", "late pack"}});
    EXPECT_EQ(game("n/x"), "<missing>"); // remembered: the disk is not asked again
    write_file("n/x", "loose");
    EXPECT_EQ(game("n/x"), "loose"); // loose files are still tried first
    std::filesystem::remove("n/x");
    clear_pack_cache();
    EXPECT_TRUE(failed_names().empty());
    EXPECT_EQ(game("n/x"), "late pack");

    // A name without a separator never reaches the sub-packs.
    write_pack("solo.pfs", 2, {{"solo", "x"}});
    const size_t packs = pack_index().size();
    EXPECT_EQ(game("solo"), "<missing>");
    EXPECT_EQ(pack_index().size(), packs);
    EXPECT_FALSE(failed_names().count("solo"));
}

// A Shift_JIS name whose second byte is 0x5C: the byte is not a separator, and the disk
// name is UTF-8.
TEST_F(CLookupTest, ShiftJisNamesOnDiskAndAsSubPacks) {
    const std::string hyo = "\x95\x5C"; // 表
    write_file("表/x.txt", "loose sjis");
    write_pack("表.pfs", 2, {{"c", "sub-pack sjis"}});
    EXPECT_EQ(to_disk_name(hyo + "\\x.txt"), "表/x.txt");
    EXPECT_EQ(game(hyo + "\\x.txt"), "loose sjis");
    EXPECT_EQ(game(hyo + "/x.txt"), "loose sjis");
    EXPECT_EQ(game(hyo + "\\c"), "sub-pack sjis");
    EXPECT_EQ(entry_file(hyo + "\\c"), hyo + ".pfs");

    set_game_code_page(CodePage::Utf8);
    EXPECT_EQ(to_disk_name("a\\表\\b"), "a/表/b");
    EXPECT_EQ(game("表\\x.txt"), "loose sjis");
}

// The pack path is a path of the system: used as it is, never converted.
TEST_F(CLookupTest, PackPathIsUsedVerbatim) {
    std::filesystem::create_directories("ゲーム");
    write_pack("ゲーム/root.pfs", 2, {{"k", "main"}});
    write_pack("ゲーム/root.pfs.000", 2, {{"v", "volume"}});
    set_pack_path(m_dir + "/ゲーム/root.pfs");
    EXPECT_EQ(game("k"), "main");
    EXPECT_EQ(game("v"), "volume");
}

} // namespace
} // namespace corvane
