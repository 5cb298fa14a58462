// Directives (&linetag, &scpsupport, &autoinsert) and the automatic insertions they set.
#include "script/script_test_util.h"

using namespace corvane;
using namespace corvane::test;

TEST(ScriptDirectives, LineTagSettings) {
    const struct {
        std::string text, expected;
    } cases[] = {
        {"[&linetag allow=1 prefix=#]\n#wait\nHello\n*lab", "wait | print(data=Hello)"},
        {"[&linetag allow=0]\n[&linetag allow=1]\nHello", "Hello"},
        {"[&linetag allow=1 prefix=#]\n[&linetag allow=1]\n#x", "print(data=#x)"},
        {"[&linetag allow=0]\n#x\nHello", "print(data=#x) | print(data=Hello)"},
        // a two-byte prefix character; only its first character counts
        {"[&linetag allow=1 prefix=\"\x81\x9A\x81\x9B\"]\n\x81\x9Await\n\x81\x9Bx", "wait | print(data=\x81\x9Bx)"},
        // line-start characters only count at the start of a line
        {"[&linetag allow=1 prefix=#]\n[r]#x", "r | print(data=#x)"},
    };
    for (const auto& c : cases) {
        CParseResult r = parse(c.text);
        EXPECT_EQ(describe(r.blocks()), c.expected) << c.text;
        EXPECT_TRUE(r.errors.empty()) << c.text;
    }
    EXPECT_EQ(parse("[&linetag allow=1 prefix=#]\n#wait\nHello\n*lab").script.labels.at("lab"), 2);
}

TEST(ScriptDirectives, AutoInsertAtBlankLinesLineHeadsAndLineEnds) {
    const std::string setup =
        "[&linetag allow=0][&autoinsert target=linehead command=\"[lh]\"]"
        "[&autoinsert target=lineend command=\"[le]\"][&autoinsert target=blankline command=\"[bl]\"]"
        "[&autoinsert target=other command=\"[x]\"]\n";
    CParseResult r = parse(setup + "abc\n\n\ndef@\n  ghi\r\n[r]\n");
    // A line that ends in a click wait or a tag is not a text line end.
    EXPECT_EQ(describe(r.blocks()),
              "lh | print(data=abc) | le | bl | bl | lh | print(data=def) | @ | lh | print(data=ghi) | le | r");
    std::vector<int32_t> lines;
    for (const CScriptBlock& b : r.blocks()) lines.push_back(b.line);
    EXPECT_EQ(lines, (std::vector<int32_t>{2, 2, 2, 3, 4, 5, 5, 5, 6, 6, 6, 7}));
    EXPECT_TRUE(r.errors.empty());

    // An empty command switches an insertion off again.
    EXPECT_EQ(describe(setup + "[&autoinsert target=lineend]\na\n"), "lh | print(data=a)");
}

TEST(ScriptDirectives, InsertedFragmentsAreParsedInPlaceWithoutRecursion) {
    // The fragment starts at line start: with letter line tags on, a word is a tag.
    EXPECT_EQ(describe("[&autoinsert target=linehead command=\"name\"]\n\x82\xA0\n"),
              "name | print(data=\x82\xA0)");
    // Text inside a fragment makes no further insertions.
    EXPECT_EQ(describe("[&linetag allow=0][&autoinsert target=linehead command=\"\x81\x9A\"]\nx\n"),
              "print(data=\x81\x9A) | print(data=x)");
    // A fragment may change the setting it came from; the change holds from there on.
    EXPECT_EQ(describe("[&linetag allow=0][&autoinsert target=lineend command=\"[a][&autoinsert target=lineend "
                       "command=\\\"[b]\\\"]\"]\nx\ny\n"),
              "print(data=x) | a | print(data=y) | b");
    // The outer position and line survive a fragment with line feeds in it.
    CParseResult r = parse("[&linetag allow=0][&autoinsert target=lineend command=\"\n\n[z]\"]\nx\ny");
    EXPECT_EQ(describe(r.blocks()), "print(data=x) | z | print(data=y)");
    EXPECT_EQ(r.blocks()[2].line, 5);
}

TEST(ScriptDirectives, LastCharacterTable) {
    const std::string setup =
        "[&linetag allow=0]"
        "[&scpsupport mode=add char=\"\x81\x42\" command=@]" // 。, whose trail byte is 'B'
        "[&scpsupport mode=add char=B command=b]"
        "[&scpsupport mode=addsp command=r][&scpsupport mode=add command=lr]"
        "[&autoinsert target=lineend command=\"[le]\"]\n";
    const std::string text = setup +
                             "\x82\xA0\x81\x42\n"
                             "xyzB\n"
                             "\x82\xA0\n"
                             "x\\B\n"
                             "[&scpsupport mode=init]\n"
                             "q\n"
                             "[&scpsupport mode=add char=q command=\"@x\"][&scpsupport]\n"
                             "q\n";
    CParseResult r = parse(text);
    EXPECT_EQ(describe(r.blocks()),
              "print(data=\x82\xA0\x81\x42) | @ | le | "
              "print(data=xyzB) | b | le | "
              "print(data=\x82\xA0) | r | lr | le | "
              "print(data=xB) | b | le | "
              "print(data=q) | le | "
              "print(data=q) | le");
    EXPECT_TRUE(r.errors.empty());
    // A command starting with @ inserts a click wait only.
    EXPECT_EQ(describe("[&linetag allow=0][&scpsupport mode=add char=q command=\"@x\"]\nq\n"), "print(data=q) | @");
}
