// File objects: the limits of read, seek and tell inside an entry, plain files, the
// factories and path values.
#include "fs_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs/file_factory.h"
#include "fs/file_name.h"
#include "fs/paths.h"
#include "fs/game_file.h"

namespace corvane {
namespace {

using CFileTest = CFsTest;

std::string digits(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char('0' + i % 10);
    return s;
}

// "mid" sits between two neighbours whose bytes must never leak into its reads.
TEST_F(CFileTest, ReadSeekTellStayInsideTheEntry) {
    write_pack("root.pfs", 2, {{"a_before", std::string(100, 'B')}, {"mid", digits(50)}, {"z_after", std::string(100, 'A')}});
    set_pack_path("root.pfs");
    CCorvanePackFile f;
    ASSERT_FALSE(f.open("mid"));
    char buf[128];
    EXPECT_EQ(f.size(), 50);
    EXPECT_EQ(f.tell(), 0);

    EXPECT_EQ(f.seek(40, 0), 0);
    EXPECT_EQ(f.read(buf, 100), 10u); // 100 bytes asked 10 before the end
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    EXPECT_EQ(f.tell(), 50);
    EXPECT_EQ(f.read(buf, 1), 0u);

    // Relative seeks that would leave the entry move nothing and return 0.
    EXPECT_EQ(f.seek(-5, 1), 0);
    EXPECT_EQ(f.tell(), 45);
    EXPECT_EQ(f.seek(10, 1), 0);
    EXPECT_EQ(f.tell(), 45);
    EXPECT_EQ(f.seek(-46, 1), 0);
    EXPECT_EQ(f.tell(), 45);
    EXPECT_EQ(f.seek(5, 1), 0); // exactly the end is inside
    EXPECT_EQ(f.tell(), 50);
    EXPECT_EQ(f.seek(-10, 2), 0);
    EXPECT_EQ(f.tell(), 40);

    // Absolute seeks outside the entry: the position is outside, reads give nothing.
    for (auto [offset, origin] : {std::pair{60, 0}, std::pair{-10, 0}, std::pair{1, 2}, std::pair{-51, 2}}) {
        SCOPED_TRACE(std::to_string(offset) + "," + std::to_string(origin));
        EXPECT_EQ(f.seek(offset, origin), 0);
        EXPECT_EQ(f.tell(), -1);
        std::memset(buf, '?', sizeof buf);
        EXPECT_EQ(f.read(buf, 100), 0u);
        EXPECT_EQ(buf[0], '?');
    }
    // From outside, a relative seek may come back in.
    EXPECT_EQ(f.seek(60, 0), 0);
    EXPECT_EQ(f.seek(-20, 1), 0);
    EXPECT_EQ(f.tell(), 40);
    EXPECT_EQ(f.read(buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "012");
    EXPECT_EQ(f.seek(0, 7), -1); // no such origin

    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(f.read(buf, 1), 0u);
    EXPECT_EQ(f.seek(0, 0), -1);
    EXPECT_EQ(f.tell(), -1);
    EXPECT_EQ(f.size(), 0);
    EXPECT_EQ(f.name(), "");
    EXPECT_EQ(f.close(), -1);

    // A loose file is an entry covering the whole file, with the same limits.
    write_file("loose.bin", digits(30));
    ASSERT_FALSE(f.open("loose.bin"));
    EXPECT_EQ(f.seek(-10, 2), 0);
    EXPECT_EQ(f.read(buf, 100), 10u);
    EXPECT_EQ(f.seek(5, 1), 0);
    EXPECT_EQ(f.tell(), 30);
}

TEST_F(CFileTest, PlainFileOpensRegularFilesOnly) {
    write_file("dir/file.txt", "hello");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    CFile f;
    EXPECT_TRUE(f.open("dir")); // fopen would take a directory
    EXPECT_TRUE(f.open("fifo")); // and would wait for a writer here
    EXPECT_TRUE(f.open("missing"));
    EXPECT_EQ(f.read(nullptr, 5), 0u);
    EXPECT_EQ(f.seek(0, 0), -1);
    EXPECT_EQ(f.tell(), -1);
    EXPECT_EQ(f.size(), -1);
    EXPECT_EQ(f.close(), -1);

    ASSERT_FALSE(f.open("dir\\file.txt"));
    EXPECT_EQ(f.name(), "dir\\file.txt");
    EXPECT_EQ(f.seek(2, 0), 0);
    EXPECT_EQ(f.size(), 5);
    EXPECT_EQ(f.tell(), 2);
    char buf[8];
    EXPECT_EQ(f.read(buf, 8), 3u);
    EXPECT_EQ(std::string(buf, 3), "llo");
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(f.name(), "");

    // Factories and clone make unopened objects of the right class.
    CCorvanePackFileFactory packs;
    CFileFactory plain;
    auto a = packs.create();
    auto b = plain.create();
    EXPECT_NE(dynamic_cast<CCorvanePackFile*>(a.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CPackFile*>(b.get()), nullptr);
    EXPECT_NE(dynamic_cast<CCorvanePackFile*>(a->clone().get()), nullptr);
    EXPECT_FALSE(a->clone()->is_open());
}

// Sizes and positions past 2 and 4 GiB, in a sparse 5 GiB file with bytes near its end.
TEST_F(CFileTest, SizesAndPositionsPastFourGiB) {
    const int64_t size = int64_t(5) << 30, at = size - 100;
    const int fd = ::open("big.bin", O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "tail", 4, at), 4);
    ASSERT_EQ(ftruncate(fd, size), 0);
    ::close(fd);

    CFile plain;
    ASSERT_FALSE(plain.open("big.bin"));
    EXPECT_EQ(plain.size(), size);
    ASSERT_EQ(plain.seek(at, 0), 0);
    EXPECT_EQ(plain.tell(), at);
    char buf[128] = {};
    EXPECT_EQ(plain.read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "tail");

    // A loose game file is an entry of that size, with the entry's limits.
    CCorvanePackFile loose;
    ASSERT_FALSE(loose.open("big.bin"));
    EXPECT_EQ(loose.size(), size);
    ASSERT_EQ(loose.seek(-100, 2), 0);
    EXPECT_EQ(loose.tell(), at);
    EXPECT_EQ(loose.read(buf, sizeof buf), 100u);
    EXPECT_EQ(std::string(buf, 4), "tail");
    EXPECT_EQ(loose.seek(-size - 1, 1), 0);  // would leave the entry: nothing moves
    EXPECT_EQ(loose.tell(), size);
    EXPECT_EQ(loose.seek(INT64_MAX, 1), 0);  // likewise, without overflowing
    EXPECT_EQ(loose.tell(), size);

    // Reading it whole is refused rather than asking for 5 GiB of memory.
    std::string whole;
    EXPECT_TRUE(read_game_file("big.bin", whole));
}

TEST(FileName, Parts) {
    struct {
        std::string path;
        char sep;
        const char *dir, *dir_sep, *file, *stem, *ext, *no_ext;
    } cases[] = {
        {"img\\bg\\sky.png", '\\', "img\\bg", "img\\bg\\", "sky.png", "sky", "png", "img\\bg\\sky"},
        {"a.b\\c", '\\', "a.b", "a.b\\", "c", "c", "", "a.b\\c"},
        {"file.tar.gz", '\\', "", "", "file.tar.gz", "file.tar", "gz", "file.tar"},
        {"/usr/bin/corvane", '/', "/usr/bin", "/usr/bin/", "corvane", "corvane", "", "/usr/bin/corvane"},
        {"dir\\", '\\', "dir", "dir\\", "", "", "", "dir\\"},
        {".hidden", '\\', "", "", ".hidden", "", "hidden", ""},
        // 表 is 0x95 0x5C: its second byte is no separator.
        {"\x95\x5C.png", '\\', "", "", "\x95\x5C.png", "\x95\x5C", "png", "\x95\x5C"},
        {"d\\\x95\x5C", '\\', "d", "d\\", "\x95\x5C", "\x95\x5C", "", "d\\\x95\x5C"},
    };
    set_game_code_page(CodePage::ShiftJis);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CFileName n(c.path, c.sep);
        EXPECT_EQ(n.directory(), c.dir);
        EXPECT_EQ(n.directory_with_separator(), c.dir_sep);
        EXPECT_EQ(n.file_name(), c.file);
        EXPECT_EQ(n.stem(), c.stem);
        EXPECT_EQ(n.extension(), c.ext);
        EXPECT_EQ(n.path_without_extension(), c.no_ext);
    }
}

// Names a script gives for the save folder stay inside it, whoever typed them: ".." may
// not climb above it, absolute names are refused, folders inside it are kept.
TEST(SaveFolder, NamesResolveInsideTheFolderOrAreRefused) {
    set_game_code_page(CodePage::ShiftJis);
    const struct {
        std::string name;
        const char* path;  // nullptr: refused
    } cases[] = {
        {"shot.png", "/s/shot.png"},
        {"sub/shot.png", "/s/sub/shot.png"},
        {"sub\\deep\\shot.png", "/s/sub/deep/shot.png"},
        {"./a//b/./c.png", "/s/a/b/c.png"},
        {"sub/../shot.png", "/s/shot.png"},
        {"a/b/../../c", "/s/c"},
        {"..a/b..", "/s/..a/b.."},
        {"\x95\x5C.png", "/s/\xe8\xa1\xa8.png"},  // its trail byte 0x5C is no separator
        {"../main.iet", nullptr},
        {"..\\..\\x.png", nullptr},
        {"sub/../../x.png", nullptr},
        {"/etc/passwd", nullptr},
        {"\\etc\\passwd", nullptr},
        {"", nullptr},
        {".", nullptr},
        {"sub/..", nullptr},
        {"sub/", nullptr},
        {std::string("a.png\0/../../x", 14), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> path = save_file_path("/s", c.name);
        if (c.path) {
            ASSERT_TRUE(path);
            EXPECT_EQ(*path, c.path);
            EXPECT_EQ(save_folder_path("/s/", c.name), c.path);
        } else {
            EXPECT_FALSE(path) << *path;
            EXPECT_EQ(save_folder_path("/s", c.name), "");
        }
    }
    EXPECT_EQ(save_file_path("", "a/b.png"), "a/b.png");
}

} // namespace
} // namespace corvane
