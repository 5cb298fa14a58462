// The save-file container: its header, the versions it accepts, and a write that fails
// at any step leaving the previous file whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/fixtures.h"
#include "save/save_file.h"

namespace corvane {
namespace {

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

CConstMemoryPtr bytes(const std::string& s) { return std::make_shared<const CMemory>(s.data(), s.size()); }

TEST(SaveFile, HeaderThenBodyInFoldersMadeOnTheWay) {
    test::CTempCurrentFolder dir;
    ASSERT_FALSE(write_save_file("a/b/slot.dat", 'S', bytes(std::string("\0\0\0\0", 4))));
    EXPECT_EQ(slurp("a/b/slot.dat"), std::string("BOWS\xE8\x03\0\0\0\0\0\0", 12));
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("a/b"), {}), 1);
}

TEST(SaveFile, AcceptedSizesMagicsAndVersions) {
    struct Case {
        std::string bytes;
        bool fails;
    } cases[] = {
        {std::string("BOWS\xE8\x03\0", 7), true},             // 7 bytes
        {std::string("BOWS\xE8\x03\0\0", 8), false},          // header only: an empty body
        {std::string("BOXS\xE8\x03\0\0", 8), true},           // not "BOW"
        {std::string("BOWG\x4B\x04\0\0", 8), false},          // 1099
        {std::string("BOWG\x4C\x04\0\0", 8), true},           // 1100
        {std::string("BOWG\xE7\x03\0\0", 8), true},           // 999
        {std::string("BOWZ\xE8\x03\0\0xyz", 11), false},      // an unknown type still parses
        {std::string("BOWS\xFF\xFF\xFF\xFF", 8), true},       // -1
    };
    for (const Case& c : cases) {
        CSaveFileView view;
        EXPECT_EQ(parse_save_file(bytes(c.bytes), view), c.fails) << testing::PrintToString(c.bytes);
    }
    CSaveFileView view;
    ASSERT_FALSE(parse_save_file(bytes(std::string("BOWZ\xE8\x03\0\0xyz", 11)), view));
    EXPECT_EQ(view.type, 'Z');
    EXPECT_EQ(view.version, 1000);
    EXPECT_EQ(view.body_size(), 3u);
    EXPECT_TRUE(read_save_file("missing.dat", view));
    EXPECT_TRUE(read_save_file(".", view));  // a folder is no save
}

TEST(SaveFile, AFailingStepKeepsThePreviousFile) {
    test::CTempCurrentFolder dir;
    ASSERT_FALSE(write_save_file("slot.dat", 'S', bytes("old")));
    const std::string before = slurp("slot.dat");
    for (const char* step : {"open", "write", "sync", "rename"}) {
        std::string error;
        EXPECT_TRUE(write_save_file("slot.dat", 'S', bytes("new body"), &error,
                                    [&](std::string_view s) { return s == step; }))
            << step;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(slurp("slot.dat"), before) << step;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1) << step;
    }
    // A path that cannot be written (its folder is a file) fails and says so.
    std::ofstream("plain") << "x";
    std::string error;
    EXPECT_TRUE(write_save_file("plain/slot.dat", 'S', bytes("x"), &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace corvane
