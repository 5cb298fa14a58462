// The precompiled form: reader, writer and the corvane-compile tool.
#include <sys/wait.h>

#include "base/byte_reader.h"
#include "script/binary_script.h"
#include "script/script_test_util.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Builds the five-byte header: three signature bytes, a version byte (1 unless given) and a zero
// byte. LabelsIndexBlockRecordsOnly passes 0x7F, so the reader accepts that version byte too.
std::string header(char version = 1) { return std::string("CSB", 3) + version + '\0'; }

// A label record is kind 1 and its sized name, with no line or parameters; the reader gives it the
// index of the next block record.
std::string label_record(const std::string& name) {
    std::string r;
    put_u32(r, 1);
    put_sized_string(r, name);
    return r;
}

// A block record is kind 0, the sized name, the line as a u32 (a negative line keeps its bits),
// the parameter count, then each key and value as sized strings in the map's order.
std::string block_record(const std::string& name, int32_t line, const CScriptBlock::Params& params = {}) {
    std::string r;
    put_u32(r, 0);
    put_sized_string(r, name);
    put_u32(r, static_cast<uint32_t>(line));
    put_u32(r, static_cast<uint32_t>(params.size()));
    for (const auto& [k, v] : params) {
        put_sized_string(r, k);
        put_sized_string(r, v);
    }
    return r;
}

// The count is written apart from the records, so a test can claim more records than follow, as
// with 0xFFFFFFFF below.
std::string with_count(uint32_t count, const std::string& records, char version = 1) {
    std::string out = header(version);
    put_u32(out, count);
    return out + records;
}

// Reads from an exactly sized copy so that AddressSanitizer sees any read past the data.
bool read_exact(const std::string& bytes, size_t size, CParsedScript& out) {
    // At least one byte is allocated so the pointer is valid for size 0, while the view still
    // covers exactly size bytes; size must not exceed bytes.size().
    std::unique_ptr<char[]> exact(new char[size ? size : 1]);
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size), exact.get());
    return read_binary_script(std::string_view(exact.get(), size), out);
}

// Covers two labels in a row (both index 0), a quoted value with a space, two-byte text before a
// click wait, an if chain, a loop, a lua block and a final label one past the last block.
const std::string kScript =
    "*start\n"
    "*also\n"
    "[bg file=\"a b.png\" time=500]\n"
    "\x82\xA0\x95\x5C\x83\x5D@\n"
    "*middle\n"
    "[if exp=\"f.x==1\"]\n"
    "[r][elseif exp=2][r][else][r][/if]\n"
    "[loop][wait 100][/loop]\n"
    "[lua]x = 1[/lua]\n"
    "*end\n";

int run_compile(const std::string& args) {
    // Standard error goes to err.txt in the current folder, which the tests read back; the result
    // is the exit code, or -1 when the tool did not exit normally.
    std::string cmd = std::string("\"") + CORVANE_BIN_DIR + "/corvane-compile\" " + args + " 2>err.txt";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(BinaryScript, LabelsIndexBlockRecordsOnly) {
    std::string records = label_record("a") + label_record("b") + block_record("r", 3) + label_record("c") +
                          block_record("print", 4, {{"data", "x"}}) + label_record("end");
    CParsedScript out;
    // The reader returns false on success. Labels a and b precede the first block record and get
    // 0, c follows r and gets 1, end follows print and gets 2, the block count.
    ASSERT_FALSE(read_binary_script(with_count(6, records, '\x7F'), out));
    EXPECT_EQ(out.labels, (CLabelMap{{"a", 0}, {"b", 0}, {"c", 1}, {"end", 2}}));
    EXPECT_EQ(describe(out.blocks), "r | print(data=x)");
    EXPECT_EQ(out.blocks[1].line, 4);
}

TEST(BinaryScript, UnknownRecordKindsAreSkippedAfterTheirName) {
    std::string odd;
    // Kind 7 is neither a block nor a label; the reader reads its name and goes on, and the count
    // of 3 includes it.
    put_u32(odd, 7);
    put_sized_string(odd, "ignored");
    CParsedScript out;
    ASSERT_FALSE(read_binary_script(with_count(3, odd + label_record("l") + block_record("r", 1)), out));
    EXPECT_EQ(describe(out.blocks), "r");
    EXPECT_EQ(out.labels.at("l"), 0);
}

TEST(BinaryScript, WriterRoundTrip) {
    CParseResult parsed = parse(kScript);
    ASSERT_TRUE(parsed.errors.empty());
    std::string bytes = write_binary_script(parsed.script);
    EXPECT_TRUE(is_binary_script(bytes));
    CParsedScript back;
    ASSERT_FALSE(read_binary_script(bytes, back));
    EXPECT_EQ(back.blocks, parsed.script.blocks);
    EXPECT_EQ(back.labels, parsed.script.labels);
    EXPECT_EQ(back.labels.at("also"), 0);
    EXPECT_EQ(back.labels.at("end"), static_cast<int32_t>(back.blocks.size()));
}

TEST(BinaryScript, TruncatedOrCorruptDataFails) {
    std::string bytes = write_binary_script(parse(kScript).script);
    // Every proper prefix, the empty one included, must fail; read_exact lets AddressSanitizer
    // catch a read past the cut.
    for (size_t n = 0; n < bytes.size(); ++n) {
        CParsedScript out;
        EXPECT_TRUE(read_exact(bytes, n, out)) << "prefix of " << n << " bytes";
    }
    CParsedScript out;
    EXPECT_FALSE(read_exact(bytes, bytes.size(), out));

    // Counts and lengths far beyond the data.
    EXPECT_TRUE(read_binary_script(with_count(0xFFFFFFFFu, block_record("r", 1)), out));
    std::string long_name;
    put_u32(long_name, 0);
    // A name that claims 0x7FFFFFFF bytes while only three follow.
    put_u32(long_name, 0x7FFFFFFFu);
    EXPECT_TRUE(read_binary_script(with_count(1, long_name + "abc"), out));
    std::string many_params = block_record("r", 1);
    // The last four bytes of a parameterless block record are its parameter count; this claims
    // 0xFFFFFFFF parameters.
    many_params.replace(many_params.size() - 4, 4, std::string("\xFF\xFF\xFF\xFF", 4));
    EXPECT_TRUE(read_binary_script(with_count(1, many_params), out));
    // Any single byte forced to 0xFF: the read may fail but stays inside the data.
    for (size_t i = 5; i < bytes.size(); ++i) {
        std::string bad = bytes;
        bad[i] = '\xFF';
        CParsedScript any;
        read_exact(bad, bad.size(), any);
    }
    // Not the signature at all.
    EXPECT_TRUE(read_binary_script("CSB\x01x", out));
    EXPECT_FALSE(is_binary_script("[r]"));
}

// A jump made by the parser always has a decimal target inside the file; a file with
// one that has none (which would run the file from its start forever) is corrupt.
TEST(BinaryScript, JumpsWithoutATargetInsideTheFileFail) {
    // Each case is the jump plus r, so the count is 2 and a target of 2 (the end) is valid while 3
    // is not. A jump's target must be a decimal from 0 to the block count; a missing, negative,
    // non-numeric, empty or overflowing one fails the read, and a non-jump block's index is
    // ignored.
    const std::string r = block_record("r", 1);
    const struct {
        std::string records;
        bool fails;
    } cases[] = {
        {block_record("if", 1, {{"estimate", "0"}}) + r, true},
        {block_record("\vgoto", 0) + r, true},
        {block_record("loop", 1, {{"\vindex", "3"}}) + r, true},
        {block_record("elseif", 1, {{"\vindex", "-1"}}) + r, true},
        {block_record("\vgoto", 0, {{"\vindex", "x"}}) + r, true},
        {block_record("\vgoto", 0, {{"\vindex", ""}}) + r, true},
        {block_record("\vgoto", 0, {{"\vindex", "99999999999999999999"}}) + r, true},
        {block_record("if", 1, {{"\vindex", "2"}}) + r, false},
        {block_record("\vgoto", 0, {{"\vindex", "0"}}) + r, false},
        {block_record("r", 1, {{"\vindex", "x"}}) + r, false},  // no jump: not looked at
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        CParsedScript out;
        EXPECT_EQ(read_binary_script(with_count(2, cases[i].records), out), cases[i].fails) << "case " << i;
    }
}

TEST(CompileTool, RoundTripThroughTheTool) {
    CTempGameDir dir;
    write_file("script.iet", kScript);
    // --no-tag-ini skips the tag definition lookup; kScript has no line tags, so the tool exits 0
    // with nothing on standard error.
    ASSERT_EQ(run_compile("--no-tag-ini script.iet script.csb"), 0) << read_file("err.txt");
    CParsedScript compiled;
    ASSERT_FALSE(read_binary_script(read_file("script.csb"), compiled));
    CParseResult parsed = parse(kScript);
    EXPECT_EQ(compiled.blocks, parsed.script.blocks);
    EXPECT_EQ(compiled.labels, parsed.script.labels);
    EXPECT_EQ(read_file("err.txt"), "");

    // A precompiled input is read and written again unchanged.
    ASSERT_EQ(run_compile("script.csb again.csb"), 0);
    EXPECT_EQ(read_file("again.csb"), read_file("script.csb"));
}

TEST(CompileTool, CharsetAndLineTagOptions) {
    CTempGameDir dir;
    // In Shift-JIS, 0x83 is a lead byte that takes '[' as its trail byte, so the first line is all
    // text; in UTF-8 it stands alone and [r] is a tag. The second line is a line tag needing the
    // [wait] definition.
    write_file("s.iet", "\x83[r]\nwait 100\n");
    write_file("defs.ini", "[wait]\n0=time\n");
    CParsedScript out;

    ASSERT_EQ(run_compile("-t defs.ini s.iet sjis.csb"), 0) << read_file("err.txt");
    ASSERT_FALSE(read_binary_script(read_file("sjis.csb"), out));
    EXPECT_EQ(describe(out.blocks), "print(data=\x83[r]) | wait(time=100)");

    ASSERT_EQ(run_compile("--charset utf8 -t defs.ini s.iet utf8.csb"), 0);
    ASSERT_FALSE(read_binary_script(read_file("utf8.csb"), out));
    EXPECT_EQ(describe(out.blocks), "print(data=\x83) | r | wait(time=100)");

    // tag.ini found in a game folder; the output path stays relative to where we are.
    std::filesystem::create_directory("game");
    write_file("game/tag.ini", "[wait]\n0=time\n");
    ASSERT_EQ(run_compile("-g game s.iet game.csb"), 0) << read_file("err.txt");
    ASSERT_FALSE(read_binary_script(read_file("game.csb"), out));
    EXPECT_EQ(describe(out.blocks), "print(data=\x83[r]) | wait(time=100)");

    // By default tag.ini is looked up in the current folder: here there is none. (The
    // line tag's line feed is consumed before the error is recorded, hence line 3.)
    EXPECT_EQ(run_compile("s.iet plain.csb"), 2);
    EXPECT_NE(read_file("err.txt").find("s.iet(3): スクリプト内にラインタグを見つけましたが"), std::string::npos);
}

TEST(CompileTool, ErrorsAndFailures) {
    CTempGameDir dir;
    write_file("bad.iet", "[r]\n[/if]\n[&what]");
    // Exit code 2 means script errors with the output still written; 1 means a missing input, a
    // missing output path, an unknown charset or option, or an unreadable precompiled input, and
    // no output is made in the cases checked.
    EXPECT_EQ(run_compile("bad.iet bad.csb"), 2);
    EXPECT_EQ(read_file("err.txt"),
              "bad.iet(2): /if に対応する if が見つかりません。\n"
              "bad.iet(3): 未知のプリプロセッサ &what が見つかりました。無視されます。\n");
    CParsedScript out;
    ASSERT_FALSE(read_binary_script(read_file("bad.csb"), out)); // still written, as the engine would run it
    EXPECT_EQ(describe(out.blocks), "r");

    EXPECT_EQ(run_compile("missing.iet out.csb"), 1);
    EXPECT_FALSE(std::filesystem::exists("out.csb"));
    EXPECT_NE(read_file("err.txt").find("missing.iet"), std::string::npos);
    EXPECT_EQ(run_compile("bad.iet"), 1);
    EXPECT_EQ(run_compile("-c klingon bad.iet x.csb"), 1);
    EXPECT_EQ(run_compile("--bogus bad.iet x.csb"), 1);
    EXPECT_FALSE(std::filesystem::exists("x.csb"));

    std::string truncated = write_binary_script(parse(kScript).script);
    // Three bytes short, the precompiled input fails to read and the tool exits 1.
    truncated.resize(truncated.size() - 3);
    write_file("cut.csb", truncated);
    EXPECT_EQ(run_compile("cut.csb out.csb"), 1);
}
