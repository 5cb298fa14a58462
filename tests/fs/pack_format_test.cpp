// The four pack versions, packs carried by executables, the pf3 key, and damaged
// indexes of every kind.
#include "fs_fixture.h"

#include <vector>

namespace corvane {
namespace {

using CPackFormatTest = CFsTest;

std::string all_bytes() {
    std::string s;
    for (int i = 0; i < 512; ++i) s += char(i * 7);
    return s;
}

const std::map<std::string, std::string> kFiles = {
    {"a.txt", "alpha"}, {"empty", ""}, {"img/bg/sky.png", all_bytes()}, {"img/face.png", "face"}};

std::map<std::string, std::string> stored(const std::map<std::string, std::string>& files) {
    std::map<std::string, std::string> out;
    for (const auto& [disk, bytes] : files) {
        std::string name = disk;
        for (char& c : name)
            if (c == '/') c = '\\';
        out[name] = bytes;
    }
    return out;
}

TEST_F(CPackFormatTest, EveryVersionBuiltByTheToolReadsBack) {
    make_folder("src", kFiles);
    for (const char* format : {"pf0", "pf1", "pf2", "pf3"}) {
        SCOPED_TRACE(format);
        clear_pack_cache();
        const std::string pack = std::string(format) + ".pfs";
        ASSERT_EQ(tool({"build", "-f", format, "src", pack}), 0);
        EXPECT_EQ(file_bytes(pack).substr(0, 3), format);
        set_pack_path(pack);
        for (const auto& [name, bytes] : kFiles) EXPECT_EQ(game(name), bytes) << name;

        CPackFile f;
        CPackFile::CEntryList list;
        EXPECT_FALSE(f.list_entries(pack, list));
        ASSERT_EQ(list.size(), kFiles.size());
        EXPECT_EQ(list[2].first, "img\\bg\\sky.png");
        EXPECT_EQ(list[2].second.size, 512);
        EXPECT_EQ(list[2].second.file, pack);
    }
}

// Hand-made packs pin the layout independently of the writer: pf0 offsets are relative
// to the base, pf1-pf3 offsets are disk offsets; field tables are skipped, including
// non-empty ones and extra fields in header records.
TEST_F(CPackFormatTest, HandMadeLayoutsInsideAnElfFile) {
    const std::string exe = std::string("\x7F" "ELF", 4) + std::string(96, 'e'); // base 100
    const std::string data = "0123456789";

    // pf0: index 3 + 4 + 268, data right after, offsets relative to the base.
    std::string pf0 = "pf0" + le32(1) + pf0_entry("d", 3 + 4 + 268 + 2, 5) + data;
    write_file("pf0.bin", exe + pf0 + le32(100));

    // pf1: top-level field table with one pair, then the map with absolute offsets.
    std::string map1 = le32(1) + sized("d") + le32(0) + le32(0);
    std::string block1 = le32(1) + le32(7) + le32(12) + map1;
    const uint32_t data1 = 100 + 3 + 4 + uint32_t(block1.size());
    block1 = le32(1) + le32(7) + le32(12) + le32(1) + sized("d") + le32(data1 + 2) + le32(5);
    write_file("pf1.bin", exe + "pf1" + sized(block1) + data + le32(100));

    // pf2: header record with a table of three ids, the ignored file name, offset, size and
    // one more field that a later version might add.
    auto record = [](uint32_t offset) {
        return sized(le32(3) + le32(1) + le32(28) + le32(2) + le32(40) + le32(3) + le32(44) + sized("ignored") +
                     le32(offset) + le32(5) + le32(0xABCDEF));
    };
    std::string block2 = le32(0) + le32(1) + sized("d") + record(0);
    const uint32_t data2 = 100 + 3 + 4 + uint32_t(block2.size());
    block2 = le32(0) + le32(1) + sized("d") + record(data2 + 2);
    write_file("pf2.bin", exe + "pf2" + sized(block2) + data + le32(100));

    for (const char* pack : {"pf0.bin", "pf1.bin", "pf2.bin"}) {
        SCOPED_TRACE(pack);
        clear_pack_cache();
        set_pack_path(pack);
        EXPECT_EQ(game("d"), "23456");
        EXPECT_EQ(registered(pack), 1u);
    }
}

// The header record is the nested record of pf2/pf3 indexes: field table, file name,
// offset, size, in that order (the index reader relies on the order).
TEST(PackHeader, RecordLayoutAndRoundTrip) {
    CArchive w;
    w.write(1, CPackFile::CHeader("root.pfs", 1234, 56));
    const std::string body = w.finish_string();
    const std::string record = le32(3) + le32(1) + le32(28) + le32(2) + le32(40) + le32(3) + le32(44) +
                               sized("root.pfs") + le32(1234) + le32(56);
    EXPECT_EQ(body, le32(1) + le32(1) + le32(12) + sized(record));
    CArchive r;
    r.open(body.data(), body.size());
    CPackFile::CHeader h;
    EXPECT_FALSE(r.read(1, h));
    EXPECT_EQ(h, CPackFile::CHeader("root.pfs", 1234, 56));
    // The record's fields are 32-bit: a value beyond them is written as -1, which the
    // index reader refuses, never cut to another place.
    CArchive big;
    big.write(1, CPackFile::CHeader("root.pfs", int64_t(INT32_MAX) + 1, 56));
    const std::string big_body = big.finish_string();
    CArchive big_in;
    big_in.open(big_body.data(), big_body.size());
    ASSERT_FALSE(big_in.read(1, h));
    EXPECT_EQ(h, CPackFile::CHeader("root.pfs", -1, 56));
}

struct CExeCase {
    const char* name;
    std::string head;      // start of the executable
    bool mz_trailer;
};

TEST_F(CPackFormatTest, PackAppendedToAnExecutable) {
    // 0x1C holds "mmmm": the header form overwrites it, the trailer form must zero it.
    std::string mz(64, 'm');
    mz[0] = 'M';
    mz[1] = 'Z';
    const std::vector<CExeCase> cases = {
        {"mz-header", mz, false},
        {"mz-trailer", mz, true},
        {"elf", std::string("\x7F" "ELF\x02\x01\x01", 7) + std::string(200, '\0'), false},
    };
    make_folder("src", kFiles);
    for (const auto& c : cases) {
        for (const char* format : {"pf0", "pf2"}) {
            SCOPED_TRACE(std::string(c.name) + " " + format);
            clear_pack_cache();
            write_file("engine", c.head);
            const std::string out = std::string(c.name) + "-" + format;
            int status = c.mz_trailer ? tool({"append", "--mz-trailer", "-f", format, "src", "engine", out})
                                      : tool({"append", "-f", format, "src", "engine", out});
            ASSERT_EQ(status, 0);
            const std::string bytes = file_bytes(out);
            ASSERT_EQ(bytes.compare(0, 2, c.head, 0, 2), 0);
            const std::string base = le32(uint32_t(c.head.size()));
            if (c.head[0] == 'M' && !c.mz_trailer) {
                EXPECT_EQ(bytes.substr(0x1C, 4), base);
            } else {
                EXPECT_EQ(bytes.substr(bytes.size() - 4), base);
                if (c.head[0] == 'M') {
                    EXPECT_EQ(bytes.substr(0x1C, 4), le32(0));
                }
            }
            EXPECT_EQ(bytes.substr(c.head.size(), 3), format);
            set_pack_path(out);
            for (const auto& [name, content] : kFiles) EXPECT_EQ(game(name), content) << name;
        }
    }
    // Something that is not an executable is refused.
    write_file("text", "just text");
    EXPECT_NE(tool({"append", "src", "text", "out"}), 0);
    EXPECT_FALSE(std::filesystem::exists("out"));
}

TEST_F(CPackFormatTest, Pf3NeedsTheRightKey) {
    make_folder("src", kFiles);
    ASSERT_EQ(tool({"build", "-f", "pf2", "src", "pf2.pfs"}), 0);
    ASSERT_EQ(tool({"build", "-f", "pf3", "src", "pf3.pfs"}), 0);
    const std::string other = "00112233445566778899aabbccddeeff00112233";
    ASSERT_EQ(tool({"build", "-f", "pf3", "--key", other, "src", "other.pfs"}), 0);
    EXPECT_EQ(file_bytes("pf3.pfs").find("sky.png"), std::string::npos);
    EXPECT_NE(file_bytes("pf2.pfs").find("sky.png"), std::string::npos);

    // With the build's key pf3 parses exactly like pf2.
    CPackFile f;
    CPackFile::CEntryList two, three, wrong;
    EXPECT_FALSE(f.list_entries("pf2.pfs", two));
    EXPECT_FALSE(f.list_entries("pf3.pfs", three));
    ASSERT_EQ(two.size(), three.size());
    for (size_t i = 0; i < two.size(); ++i) {
        EXPECT_EQ(two[i].first, three[i].first);
        EXPECT_EQ(two[i].second.offset, three[i].second.offset);
        EXPECT_EQ(two[i].second.size, three[i].second.size);
    }
    // Another key's pack does not parse with ours, and does with its own.
    EXPECT_TRUE(f.list_entries("other.pfs", wrong));
    EXPECT_TRUE(wrong.empty());
    std::string listing;
    EXPECT_NE(tool({"list", "other.pfs"}, &listing), 0);
    EXPECT_EQ(tool({"list", "--key", other, "other.pfs"}, &listing), 0);
    EXPECT_NE(listing.find("img\\bg\\sky.png\t512\tother.pfs"), std::string::npos) << listing;
}

// One damaged index of each kind: loading fails, the entries before the damage stay
// registered and readable, nothing after it is taken.
struct CDamage {
    const char* name;
    std::string pack;
    size_t kept;
};

TEST_F(CPackFormatTest, DamagedIndexesKeepTheEntriesReadSoFar) {
    const std::string data(64, 'D');
    const uint32_t end0 = 3 + 4 + 268 * 2; // data offset of a two-entry pf0
    auto pf0 = [&](uint32_t count, const std::string& entries) { return "pf0" + le32(count) + entries; };
    auto tagged = [&](char version, const std::string& block, uint32_t claimed) {
        return std::string("pf") + version + le32(claimed) + block;
    };
    const std::string good1 = sized("a") + le32(0) + le32(1);             // pf1 entry at 0, 1 byte
    const std::string good2 = sized("a") + sized(le32(0) + sized("f") + le32(0) + le32(1));
    const std::vector<CDamage> cases = {
        {"pf0 cut inside the second entry",
         pf0(2, pf0_entry("a", 3, 4) + pf0_entry("b", 3, 4).substr(0, 100)), 1},
        {"pf0 count beyond the file", pf0(0xFFFFFFFF, pf0_entry("a", end0, 4) + pf0_entry("b", end0, 4)) + data, 2},
        {"pf0 name without a zero",
         pf0(2, pf0_entry("a", end0, 4) + std::string(260, 'n') + le32(end0) + le32(4)) + data, 1},
        {"pf0 entry past the file's end", pf0(2, pf0_entry("a", end0, 4) + pf0_entry("b", end0, 1000)) + data, 1},
        {"pf0 offset plus base past 2 GiB", pf0(1, pf0_entry("a", 0xFFFFFFF0, 4)) + data, 0},
        {"pf1 index longer than the file", tagged('1', le32(0) + le32(1) + good1, 0x7FFFFFF0), 0},
        {"pf1 index length cut", tagged('1', le32(0) + le32(1) + good1, 3), 0},
        {"pf1 field table count too big", tagged('1', le32(0x20000000) + le32(1) + good1, 12 + 13), 0},
        {"pf1 name length too big",
         tagged('1', le32(0) + le32(2) + good1 + le32(0x7FFFFFFF) + "b", 8 + 13 + 5), 1},
        {"pf1 entry count too big", tagged('1', le32(0) + le32(0xFFFFFFFF) + good1, 8 + 13), 1},
        {"pf1 negative size", tagged('1', le32(0) + le32(2) + good1 + sized("b") + le32(0) + le32(0xFFFFFFFF), 8 + 26), 1},
        {"pf2 record length too big",
         tagged('2', le32(0) + le32(2) + good2 + sized("b") + le32(0xFFFFFF00), 8 + 25 + 9), 1},
        {"pf2 record without its size field",
         tagged('2', le32(0) + le32(2) + good2 + sized("b") + sized(le32(0) + sized("f") + le32(0)), 8 + 25 + 22), 1},
        {"pf2 record field table too big",
         tagged('2', le32(0) + le32(2) + good2 + sized("b") + sized(le32(0x10000000) + sized("f") + le32(0) + le32(1)),
                8 + 25 + 26), 1},
        {"bad magic", "pfX" + le32(0), 0},
        {"MZ base beyond the file", "MZ" + std::string(26, '\0') + le32(0x7FFFFFFF) + std::string(32, '\0'), 0},
        {"ELF trailer beyond the file", std::string("\x7F" "ELF", 4) + le32(0xFFFFFFFF), 0},
        {"too short", "pf", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_pack_cache();
        write_file("bad.pfs", c.pack);
        CPackFile f;
        EXPECT_TRUE(f.load_pack("bad.pfs"));
        EXPECT_EQ(registered("bad.pfs"), c.kept);
        // A registered pack is not read again, even when broken: from now on its
        // entries resolve.
        EXPECT_FALSE(f.load_pack("bad.pfs"));
        set_pack_path("bad.pfs");
        EXPECT_EQ(game("a") != "<missing>", c.kept >= 1);
        EXPECT_EQ(game("b") != "<missing>", c.kept >= 2);
    }
}

// What a damaged index keeps is what every look-up sees, from the first one on: the
// first look-up does not miss an entry that later ones find, in the main pack or in a
// sub-pack, and a damaged sub-pack stays the candidate for its prefix as it is for
// look-ups after it (its ".pfs" namesake is not used in its place just once).
TEST_F(CPackFormatTest, DamagedIndexesLookTheSameFromTheFirstLookUp) {
    // The entry count says 0xFFFFFFFF; one whole entry follows, whose byte is the "p"
    // of the magic.
    const std::string block = le32(0) + le32(0xFFFFFFFF) + sized("a") + sized(le32(0) + sized("f") + le32(0) + le32(1));
    const std::string damaged = "pf2" + le32(uint32_t(block.size())) + block;
    write_file("main.pfs", damaged);
    write_file("sub.pfs", damaged);
    write_file("two", damaged);
    write_pack("two.pfs", 2, {{"b", "bee"}, {"c", "sea"}});
    set_pack_path("main.pfs");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(game("a"), "p");
        EXPECT_EQ(game("sub\\a"), "p");
        EXPECT_EQ(game("sub/b"), "<missing>");
        EXPECT_EQ(game(round == 0 ? "two\\b" : "two\\c"), "<missing>");
        EXPECT_EQ(game("two\\a"), "p");
    }
}

// A damaged patch volume gives what was read of it, as a damaged pack does: its entries
// before the damage win over the pack's, nothing after the damage is taken.
TEST_F(CPackFormatTest, DamagedVolumeGivesTheEntriesReadSoFar) {
    write_pack("main.pfs", 2, {{"a", "main a"}, {"b", "main b"}});
    // pf1 index: an empty field table, then 3 entries claimed and one whole entry "a"
    // (its byte is the "p" of the magic); the second is cut inside its name.
    const std::string block = le32(0) + le32(3) + sized("a") + le32(0) + le32(1) + le32(5) + "b";
    write_file("main.pfs.000", "pf1" + le32(uint32_t(block.size())) + block);
    set_pack_path("main.pfs");
    EXPECT_EQ(game("a"), "p");
    EXPECT_EQ(entry_file("a"), "main.pfs.000");
    EXPECT_EQ(game("b"), "main b");
}

// Every prefix of a valid pack and every single-byte change of its header: loading never
// reads out of bounds (the sanitizers watch) and every registered entry lies in the file.
TEST_F(CPackFormatTest, CutAndCorruptedPacksNeverReadOutOfBounds) {
    for (int version = 0; version <= 3; ++version) {
        SCOPED_TRACE(version);
        clear_pack_cache();
        write_pack("good.pfs", version, stored(kFiles));
        const std::string good = file_bytes("good.pfs");
        CPackWriter w(version);
        for (const auto& [name, bytes] : stored(kFiles)) w.add_data(name, bytes);
        const size_t header = w.header_bytes(0, "good.pfs").size();

        auto check = [&](const std::string& bytes) {
            clear_pack_cache();
            write_file("t.pfs", bytes);
            CPackFile f;
            // No volume search: a thousand loads follow. A damaged index may fail; what it
            // kept is checked below.
            (void)f.load_index("t.pfs", true);
            auto it = pack_index().find("t.pfs");
            if (it == pack_index().end()) return;
            for (const auto& [name, h] : it->second) {
                ASSERT_GE(h.offset, 0);
                ASSERT_GE(h.size, 0);
                ASSERT_LE(int64_t(h.offset) + h.size, int64_t(bytes.size()));
            }
        };
        for (size_t cut = 0; cut < good.size(); cut += (cut < 64 || cut + 8 > header) && cut < header + 8 ? 1 : 13)
            check(good.substr(0, cut));
        for (size_t i = 3; i < header; ++i) {
            if (version == 0 && i >= 7 && (i - 7) % 268 < 256) continue; // the bulk of a name field
            std::string bad = good;
            bad[i] = char(bad[i] ^ 0x80);
            check(bad);
            bad[i] = char(0xFF);
            check(bad);
        }
    }
}

} // namespace
} // namespace corvane
