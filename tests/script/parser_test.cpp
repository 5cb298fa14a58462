// The text parser: text runs, tags, structure, labels, line tags, errors.
#include "script/script_test_util.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Letter line tags are on by default (a line starting with a letter is a tag), so cases
// about plain text start after a line that turns them off.
const std::string kNoLetters = "[&linetag allow=0]\n";

// An input and the describe() text expected from it: blocks joined by " | ", text as
// print(data=...), parameters in parentheses in key order.
struct CCase {
    std::string text;
    std::string expected;
};

} // namespace

TEST(ScriptParser, TextRunsClickWaitsAndComments) {
    const CCase cases[] = {
        {"Hello@World", "print(data=Hello) | @ | print(data=World)"},
        {"  abc", "print(data=abc)"},
        {"  \\ abc", "print(data= abc)"},
        {"\\  abc", "print(data=  abc)"},
        {"a;b", "print(data=a)"},
        {"a\\;b", "print(data=a;b)"},
        {"a//b\nc", "print(data=a) | print(data=c)"},
        {"a/b", "print(data=a/b)"},
        {"a/*x\ny*/b", "print(data=ab)"},
        {"/* only\ncomment */", ""},
        {"a\tb\r", "print(data=ab)"},
        {"   ", ""},
        {"\\ ", ""},
        {"\\", ""},
        {"a[r]b", "print(data=a) | r | print(data=b)"},
        {"\\[x\\]\\@", "print(data=[x]@)"},
        {"@@", "@ | @"},
    };
    for (const CCase& c : cases) EXPECT_EQ(describe(kNoLetters + c.text), c.expected) << c.text;
}

TEST(ScriptParser, Tags) {
    // Unnamed values are numbered from 0; a tag left open in its bracket or quote adds nothing; a
    // repeated key keeps the last value, a value with no key (=5) is dropped, and a positional
    // value overwrites an explicit key of the same number.
    const CCase cases[] = {
        {"[wait time=100]", "wait(time=100)"},
        {"[wait 100 b]", "wait(0=100,1=b)"},
        {"[t a=\"x y\" b = 2]", "t(a=x y,b=2)"},
        {"[ wait ]", "wait"},
        {"[]", ""},
        {"[wait time=100", ""},
        {"[t a=\"open", ""},
        {"[t a=1 a=2]", "t(a=2)"},
        {"[t\n  a=1\n  b=\"q\\\"r\"\n]", "t(a=1,b=q\"r)"},
        {"[t a=\\] b]", "t(0=b,a=])"},
        {"[t a= 1]", "t(a=1)"},
        {"[t a=\"\"]", "t(a=)"},
        {"[t =5 x]", "t(0=x)"},
        {"[t;comment\n x=1]", "t(x=1)"},
        {"[t a=\"[x];y\"]", "t(a=[x];y)"},
        {"[t 0=a b]", "t(0=b)"},
        {"[\\[x y=\\\"]", "[x(y=\")"},
    };
    for (const CCase& c : cases) EXPECT_EQ(describe(c.text), c.expected) << c.text;
}

TEST(ScriptParser, ConditionsAndLoopsBecomeHiddenJumps) {
    // Worked: the first case gives if 0, A 1, goto 2, elseif 3, B 4, goto 5, C 6, so if jumps to
    // the elseif at 3, elseif to the else body at 6, and both gotos to 7, the end. A loop targets
    // the block after its closing goto, which jumps back to 0.
    const CCase cases[] = {
        {"[if exp=1]A[elseif exp=2]B[else]C[/if]",
         "if(~index=3,exp=1) | print(data=A) | ~goto(~index=7) | elseif(~index=6,exp=2) | print(data=B) | "
         "~goto(~index=7) | print(data=C)"},
        {"[if]a[/if]", "if(~index=2) | print(data=a)"},
        {"[if]a[if]b[/if]c[/if]", "if(~index=5) | print(data=a) | if(~index=4) | print(data=b) | print(data=c)"},
        {"[loop]X[/loop]", "loop(~index=3) | print(data=X) | ~goto(~index=0)"},
        {"[loop][if]x[else]y[/if][/loop]",
         "loop(~index=6) | if(~index=4) | print(data=x) | ~goto(~index=5) | print(data=y) | ~goto(~index=0)"},
    };
    for (const CCase& c : cases) {
        CParseResult r = parse(c.text);
        EXPECT_EQ(describe(r.blocks()), c.expected) << c.text;
        EXPECT_TRUE(r.errors.empty()) << c.text;
    }
}

// An if or loop left open jumps to the end of the file (the script ends there instead of
// starting over at block 0), and its opening line is reported.
TEST(ScriptParser, UnclosedBlocksJumpToTheEndAndAreReported) {
    const std::string kIf = "if に対応する /if が見つかりません。";
    const std::string kLoop = "loop に対応する /loop が見つかりません。";
    // In [if]a[else] both the if and the goto at 2 target 3, the end; in the nested case loop and
    // outer if target 5 while the closed inner if targets 4, and errors follow the order of the
    // opening tags.
    const struct {
        std::string text, expected;
        std::vector<std::string> errors;
    } cases[] = {
        {"[if estimate=0]", "if(~index=1,estimate=0)", {"(1): " + kIf}},
        {"[if]a[else]", "if(~index=3) | print(data=a) | ~goto(~index=3)", {"(1): " + kIf}},
        {"[if]a[elseif]b", "if(~index=3) | print(data=a) | ~goto(~index=5) | elseif(~index=5) | print(data=b)",
         {"(1): " + kIf}},
        {"[loop]x", "loop(~index=2) | print(data=x)", {"(1): " + kLoop}},
        {"[loop]\n[if]\n[if]x[/if]\n[r]", "loop(~index=5) | if(~index=5) | if(~index=4) | print(data=x) | r",
         {"(1): " + kLoop, "(2): " + kIf}},
        // structure is not checked for nesting: the /if closes the if, the loop stays open
        {"[if]\n[loop]\n[/if]", "if(~index=2) | loop(~index=2)", {"(2): " + kLoop}},
        // a zero byte ends the text before the closing tag
        {std::string("[if estimate=0]a\0[/if]", 23), "if(~index=2,estimate=0) | print(data=a)", {"(1): " + kIf}},
    };
    for (const auto& c : cases) {
        CParseResult r = parse(c.text);
        EXPECT_EQ(describe(r.blocks()), c.expected) << c.text;
        EXPECT_EQ(r.errors, c.errors) << c.text;
    }
}

// A UTF-8 byte-order mark at the start of a script is skipped in every encoding, so the
// first line is read as written (here a letter line tag and a label).
TEST(ScriptParser, ByteOrderMarkAtTheStartIsSkipped) {
    for (CodePage cp : {CodePage::ShiftJis, CodePage::EucJp, CodePage::Utf8}) {
        SCOPED_TRACE(int(cp));
        EXPECT_EQ(describe(parse("\xEF\xBB\xBFHello\n[wait]", cp).blocks()), "Hello | wait");
        CParseResult r = parse("\xEF\xBB\xBF*start\n[r]", cp);
        EXPECT_EQ(r.script.labels.at("start"), 0);
        EXPECT_TRUE(r.errors.empty());
    }
    // Only a mark at the very start is skipped; after a tag its bytes are text.
    EXPECT_EQ(describe(parse("[r]\xEF\xBB\xBF", CodePage::Utf8).blocks()), "r | print(data=\xEF\xBB\xBF)");
}

TEST(ScriptParser, StructureErrorsAddNothing) {
    const CCase cases[] = {
        {"[elseif]", "(1): elseif に対応する if が見つかりません。"},
        {"[else]", "(1): else に対応する if が見つかりません。"},
        {"[if][else][elseif][/if]", "(1): else の次に elseif がきています。"},
        {"[if][else][else][/if]", "(1): else の次に else がきています。"},
        {"[r]\n\n[/if]", "(3): /if に対応する if が見つかりません。"},
        {"[/loop]", "(1): /loop に対応する loop が見つかりません。"},
        {"[&foo]", "(1): 未知のプリプロセッサ &foo が見つかりました。無視されます。"},
        {"[&\x82\xA0]", "(1): 未知のプリプロセッサ &あ が見つかりました。無視されます。"},
        {"[&scpsupport char=a]", "(1): &scpsupport modeパラメータが不正です。"},
        {"[&scpsupport mode=bad]", "(1): &scpsupport modeパラメータが不正です。"},
        {"wait 100", "(1): スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、無視されます。"},
        // the parser's own names and keys cannot be written (a target-less jump would
        // run the file from its start forever)
        {"[\vgoto]", "(1): タグ名やパラメータ名の先頭に 0x0B は使えません。無視されます。"},
        {"[r \vindex=0]", "(1): タグ名やパラメータ名の先頭に 0x0B は使えません。無視されます。"},
    };
    for (const CCase& c : cases) {
        CParseResult r = parse(c.text);
        ASSERT_EQ(r.errors.size(), 1u) << c.text;
        EXPECT_EQ(r.errors[0], c.expected);
    }
    // The blocks around a rejected construct are unaffected.
    EXPECT_EQ(describe("[if][else][elseif][/if]"), "if(~index=2) | ~goto(~index=2)");
    // The unmatched /loop and the rejected hidden name add no block between r and l.
    EXPECT_EQ(describe("[r][/loop][l]"), "r | l");
    EXPECT_EQ(describe("[r][\vgoto][l]"), "r | l");
}

TEST(ScriptParser, BlockLines) {
    CParseResult r = parse(kNoLetters + "a@\n\n[wait\n]\n[if]x[else]y[/if]");
    std::vector<int32_t> lines;
    for (const CScriptBlock& b : r.blocks()) lines.push_back(b.line);
    // print a, @, wait (line of its closing bracket), if, print x, hidden goto, print y
    EXPECT_EQ(lines, (std::vector<int32_t>{2, 2, 5, 6, 6, 0, 6}));
}

TEST(ScriptParser, LetterLineTagsAndLabels) {
    // A letter at a line's start makes a letter line tag named by the word; a backslash, a leading
    // space or a preceding tag makes it text.
    EXPECT_EQ(describe("Hello"), "Hello");
    EXPECT_EQ(describe(kNoLetters + "Hello"), "print(data=Hello)");
    EXPECT_EQ(describe("\\Hello"), "print(data=Hello)");
    EXPECT_EQ(describe(" Hello"), "print(data=Hello)");
    EXPECT_EQ(describe("[r]Hello"), "r | print(data=Hello)");

    // A repeated label takes its later position (dup is 2, not 1), and the words after the space
    // in *dup title,x are not part of the name.
    CParseResult r = parse("*start\n[r]\n*dup\n[r]\n*dup title,x\n[r]\n*end");
    EXPECT_EQ(describe(r.blocks()), "r | r | r");
    EXPECT_EQ(r.script.labels, (CLabelMap{{"start", 0}, {"dup", 2}, {"end", 3}}));
    EXPECT_TRUE(r.errors.empty());
}

TEST(ScriptParser, LineTagsWithDefinitions) {
    // Each section names a tag and maps a value position to a parameter name. Values split at
    // commas only ("1 2" stays one value); a value with no defined position, like the third of
    // wait or gap's first, drops the whole tag.
    auto tags = [] { return tag_ini("[wait]\n0=time\n1=mode\n[bg]\n0=file\n[gap]\n1=b\n"); };
    const CCase cases[] = {
        {"wait 100,2", "wait(mode=2,time=100)"},
        {"wait 1 2,3\n", "wait(mode=3,time=1 2)"},
        {"wait\n", "wait"},
        {"bg a.png\n[r]", "bg(file=a.png) | r"},
        {"wait 100,2,3", ""},
        {"foo 1", ""},
        {"gap 1,2", ""},
        {"&linetag", ""},
    };
    for (const CCase& c : cases) EXPECT_EQ(describe(c.text, CodePage::ShiftJis, tags()), c.expected) << c.text;

    // With a definitions file present, an unknown tag gets a different message from the one for a
    // missing file.
    CParseResult r = parse("foo 1", CodePage::ShiftJis, tags());
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], "(1): スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか、"
                           "不足しているため、無視されます。");
    // Without values no definitions are needed.
    r = parse("wait\n");
    EXPECT_EQ(describe(r.blocks()), "wait");
    EXPECT_TRUE(r.errors.empty());
    // The line feed ending a line tag is consumed before the block is added.
    r = parse("[r]\nwait 100,2\n[r]", CodePage::ShiftJis, tags());
    ASSERT_EQ(r.blocks().size(), 3u);
    EXPECT_EQ(r.blocks()[1].line, 3);
}

TEST(ScriptParser, LineTagDefinitionsComeFromTheGameFolder) {
    {
        CTempGameDir dir;
        write_file(dir.path() / "tag.ini", "[wait]\r\n0=time\r\n");
        // The constructor looks up tag.ini itself, here in the temporary game folder; CRLF line
        // ends in it are accepted.
        CScriptParser parser(CodePage::ShiftJis);
        EXPECT_TRUE(parser.has_tag_definitions());
        CParsedScript out;
        parser.parse("wait 100\n", out);
        EXPECT_EQ(describe(out.blocks), "wait(time=100)");
        EXPECT_TRUE(parser.errors().empty());
    }
    {
        CTempGameDir dir;
        CScriptParser parser(CodePage::ShiftJis);
        EXPECT_FALSE(parser.has_tag_definitions());
        CParsedScript out;
        // Without tag.ini the line tag is dropped and one error is recorded.
        parser.parse("wait 100\n", out);
        EXPECT_EQ(out.blocks.size(), 0u);
        EXPECT_EQ(parser.errors().size(), 1u);
    }
}

TEST(ScriptParser, LuaBlocks) {
    // Everything up to [/lua] is kept raw as the script parameter, comments and tags included,
    // next to any parameters on the tag; an unclosed lua block takes the rest of the file.
    const CCase cases[] = {
        {"[lua]x = 1\ny = '[r]'\n[/lua]@", "lua(script=x = 1\ny = '[r]'\n) | @"},
        {"[lua a=1]\n-- ; not a comment /* */\n[/lua]", "lua(a=1,script=\n-- ; not a comment /* */\n)"},
        {"[lua]print(1)\n[r]", "lua(script=print(1)\n[r])"},
        {"[lua]", "lua(script=)"},
    };
    for (const CCase& c : cases) EXPECT_EQ(describe(c.text), c.expected) << c.text;
    // The block carries the line of "[/lua]"; lines after it keep counting.
    CParseResult r = parse("[lua]\na\nb\n[/lua][r]\n[r]");
    ASSERT_EQ(r.blocks().size(), 3u);
    EXPECT_EQ(r.blocks()[0].line, 4);
    EXPECT_EQ(r.blocks()[2].line, 5);
}

// Trail bytes 0x40 '@', 0x5B '[', 0x5C '\', 0x5D ']' of two-byte characters are text.
TEST(ScriptParser, ShiftJisTrailBytesAreNeverSyntax) {
    const std::string sjis = "\x95\x5C\x83\x5B\x81\x40\x83\x5D"; // 表ー　ム
    // Each case puts a trail byte where it would otherwise be an escape, a tag bracket or a click
    // wait: in text, tag names, keys, values, a comment line, a lua body and after a backslash.
    const CCase cases[] = {
        {sjis, "print(data=" + sjis + ")"},
        {"\x81\x40@", "print(data=\x81\x40) | @"},
        {"\x95\x5C[r]", "print(data=\x95\x5C) | r"},
        {"[t v=\x95\x5C\x83\x5D w=\"\x83\x5D\x95\x5C\"]", "t(v=\x95\x5C\x83\x5D,w=\x83\x5D\x95\x5C)"},
        {"[\x83\x5D\x95\x5C x]", "\x83\x5D\x95\x5C(0=x)"},
        {"[t \x83\x5B=1 \x95\x5C]", "t(0=\x95\x5C,\x83\x5B=1)"},
        {"; \x83\x5D\n\x81\x40", "print(data=\x81\x40)"},
        {"[lua]\x83\x5B/lua]x[/lua]", "lua(script=\x83\x5B/lua]x)"},
        {"\\\x95\x5C", "print(data=\x95\x5C)"},
    };
    for (const CCase& c : cases) EXPECT_EQ(describe(c.text), c.expected) << c.text;

    // Label names may hold two-byte characters whose trail bytes look like syntax.
    CParseResult r = parse("*\x95\x5C\x83\x5D\n[r]\n*\x83\x5B\x81\x40");
    EXPECT_EQ(r.script.labels, (CLabelMap{{"\x95\x5C\x83\x5D", 0}, {"\x83\x5B\x81\x40", 1}}));
}

TEST(ScriptParser, CodePagesAndTruncatedCharacters) {
    // A lead byte takes the next byte only in its own encoding: 0x83 takes '[' in Shift-JIS but is
    // alone in UTF-8, and 0xA4 takes '[' in EUC-JP but not in Shift-JIS. A cut character at the
    // end stays in text, is dropped in a comment, and leaves an open tag that adds nothing.
    struct CCpCase {
        CodePage cp;
        std::string text, expected;
    } cases[] = {
        {CodePage::Utf8, "\xE3\x81\x82@", "print(data=\xE3\x81\x82) | @"},
        {CodePage::Utf8, "\x83[r]", "print(data=\x83) | r"},
        {CodePage::ShiftJis, "\x83[r]", "print(data=\x83[r])"},
        {CodePage::EucJp, "\xA4[r]", "print(data=\xA4[r])"},
        {CodePage::ShiftJis, "\xA4[r]", "print(data=\xA4) | r"},
        // a lead byte or a cut UTF-8 sequence at the very end stays inside the text
        {CodePage::ShiftJis, "12\x81", "print(data=12\x81)"},
        {CodePage::Utf8, "12\xE3\x81", "print(data=12\xE3\x81)"},
        {CodePage::ShiftJis, "\\\x81", "print(data=\x81)"},
        {CodePage::ShiftJis, "[t a=\x81", ""},
        {CodePage::ShiftJis, "[t a=\"\x81", ""},
        {CodePage::ShiftJis, "[\x81", ""},
        {CodePage::ShiftJis, "[lua]\x81", "lua(script=\x81)"},
        {CodePage::ShiftJis, "1;\x81", "print(data=1)"},
        {CodePage::ShiftJis, "1/*\x81", "print(data=1)"},
        {CodePage::Utf8, "[t \xF0\x9F", ""},
    };
    for (const CCpCase& c : cases) EXPECT_EQ(describe(c.text, c.cp), c.expected) << c.text;
    // A label name that is a lone lead byte is kept as it is.
    EXPECT_EQ(parse("*\x81").script.labels, (CLabelMap{{"\x81", 0}}));
    // The text ends at a zero byte, as a file read with a terminating zero does.
    EXPECT_EQ(describe(std::string("[a]\0[b]", 7)), "a");
}

TEST(ScriptParser, CrLfLinesParseLikeLf) {
    const std::string lf =
        "*start\n"
        "[&autoinsert target=lineend command=\"[le]\"]\n"
        "wait 100,2\n"
        "Hello\n"
        "Hello \n"
        "*next\n"
        "[wait\n]\n"
        "[bg file=a.png\n"
        "  time=500]\n"
        "[t a=1 b\n"
        " c]\n"
        "\x82\xA0\x82\xA2@\n"
        "; comment\n"
        "\n"
        "[if exp=1]\n"
        "\x82\xA0\n"
        "[else]\n"
        "no more\n"
        "[/if]\n"
        "bad 1\n"
        "*last\n";
    // Puts a CR before every LF, so both texts differ only in line ends.
    std::string crlf;
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    auto tags = [] { return tag_ini("[wait]\n0=time\n1=mode\n"); };
    CParseResult a = parse(lf, CodePage::ShiftJis, tags());
    CParseResult b = parse(crlf, CodePage::ShiftJis, tags());
    EXPECT_EQ(describe(b.blocks()), describe(a.blocks()));
    EXPECT_EQ(b.blocks(), a.blocks()); // lines included
    EXPECT_EQ(b.script.labels, a.script.labels);
    EXPECT_EQ(b.errors, a.errors);
    EXPECT_EQ(a.script.labels.count("next"), 1u);
    EXPECT_NE(describe(a.blocks()).find("bg(file=a.png,time=500)"), std::string::npos);
    EXPECT_NE(describe(a.blocks()).find("wait(mode=2,time=100) | Hello | "), std::string::npos);
}

TEST(ScriptParser, ArbitraryBytesNeverCrashOrHang) {
    // Syntax characters, keywords and lead bytes, so random text often forms tags, structure and
    // cut characters.
    const std::string alphabet = "[]@\\;/*\n\r\t \"=,&#*abif/loopelseua\x81\x5C\x83\xE3\xA4\xFF\x40";
    // On odd rounds these settings insert broken fragments: an unclosed tag at line heads, an
    // escaped quote at line ends, an if at every blank line and an unclosed /loop from the
    // last-character table.
    const std::string setup =
        "[&autoinsert target=linehead command=\"[h\"][&autoinsert target=lineend command=\"x\\\"]\"]"
        "[&autoinsert target=blankline command=\"[if]\"][&scpsupport mode=add command=\"[/loop\"]\n";
    uint32_t seed = 12345;
    // A fixed linear congruential generator, so every run sees the same 1500 inputs; the shift
    // below drops its low bits, which repeat with short periods.
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    const CodePage pages[] = {CodePage::ShiftJis, CodePage::EucJp, CodePage::Utf8};
    for (int i = 0; i < 1500; ++i) {
        std::string text = i % 2 ? setup : std::string();
        // Texts are 0 to 59 characters long, and the code page cycles through all three.
        size_t n = next() % 60;
        for (size_t k = 0; k < n; ++k) text += alphabet[(next() >> 8) % alphabet.size()];
        CParseResult r = parse(text, pages[i % 3], tag_ini("[a]\n0=x\n"));
        for (const CScriptBlock& b : r.blocks()) {
            // every jump has its target, open structure or not
            if (b.name == "if" || b.name == "elseif" || b.name == "loop" || b.name == kHiddenGoto) {
                EXPECT_TRUE(b.has(kHiddenIndex)) << text;
            }
            if (const std::string* idx = b.find(kHiddenIndex)) {
                // The index must read back as a number from 0 up to the block count, the end being
                // a valid target.
                int32_t target = script_atoi(*idx);
                EXPECT_GE(target, 0);
                EXPECT_LE(target, static_cast<int32_t>(r.blocks().size())) << text;
            }
        }
    }
}
