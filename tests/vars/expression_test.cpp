#include <gtest/gtest.h>

#include <string>

#include "vars/corvane_variables.h"

using namespace corvane;

namespace {

constexpr const char* kFail = nullptr;

struct Case {
    std::string expr;
    const char* value;  // kFail: the evaluation fails (and gives "")
};

class Expression : public ::testing::Test {
protected:
    void SetUp() override {
        v.add_quote_character('\'');
        v.set_int("i", 3);
        v.set_int("flag3", 9);
        v.set_int("y3", 5);
        v.set_string("x5", "deep");
        v.set_string("s", "abc");
        v.set_string("n", "12");
        v.set_string("a.3.b", "three");
    }

    void check(const Case& c) {
        std::string out = "stale";
        bool failed = v.evaluate_to_string(c.expr, out);
        if (c.value == kFail) {
            EXPECT_TRUE(failed) << "[" << c.expr << "] gave [" << out << "]";
            EXPECT_EQ(out, "") << c.expr;
        } else {
            EXPECT_FALSE(failed) << c.expr;
            EXPECT_EQ(out, c.value) << "[" << c.expr << "]";
        }
    }

    CCorvaneVariables v;
};

TEST_F(Expression, Values) {
    const Case cases[] = {
        // arithmetic and precedence
        {"1+2*3", "7"}, {"(1+2)*3", "9"}, {"10-4-3", "3"}, {"7/2", "3"}, {"-7/2", "-3"},
        {"7/-2", "-3"}, {"-7%2", "-1"}, {"7%-2", "1"}, {"10%3", "1"}, {" 1 +\t2\r\n", "3"},
        {"((2))", "2"}, {"2*(3+(4-1))", "12"},
        // signs apply to number literals only
        {"-5+2", "-3"}, {"3*-2", "-6"}, {"3--2", "5"}, {"3 - -2", "5"}, {"1 -2", "-1"},
        {"+5", "5"}, {"1++2", "3"}, {"3*/2", kFail}, {"*3", kFail}, {"--5", kFail},
        {"-x", kFail}, {"-'1'", kFail}, {"-(1)", kFail}, {"1+-x", kFail},
        // literals
        {"0x1F", "31"}, {"0X10+1", "17"}, {"0x", "0"}, {"4294967295", "2147483647"},
        {"0xFFFFFFFF", "2147483647"}, {"99999999999999999999", "2147483647"},
        {"-2147483648", "-2147483647"}, {"12abc", kFail}, {"1.5", kFail},
        // 32-bit wrap-around, never a trap
        {"2147483647+1", "-2147483648"}, {"-2147483647-2", "2147483647"},
        {"65536*65536", "0"}, {"65536*32768", "-2147483648"},
        {"(-2147483647-1)/-1", "-2147483648"}, {"(-2147483647-1)%-1", "0"},
        {"(-2147483647-1)*-1", "-2147483648"},
        // division by zero fails
        {"5/0", kFail}, {"5%0", kFail}, {"5/undefined0", kFail}, {"5%'abc'", kFail},
        {"0/5", "0"},
        // strings and +
        {"'1'+'2'", "3"}, {"'a'+1", "a1"}, {"1+'a'", "1a"}, {"'a'+1+2", "a12"},
        {"1+2+'a'", "3a"}, {"'0x10'+1", "17"}, {"'-'+1", "1"}, {"' 1'+1", " 11"},
        {"''", ""}, {"''+''", ""}, {"'5'*'abc'", "0"}, {"'a'-1", "-1"}, {"s+n", "abc12"},
        {"n+1", "13"}, {"'it\\'s'", "it's"}, {"'a\\\\b'", "a\\b"}, {"'\\n'", "n"},
        // comparisons: relational by number, equality by text when a side is a string
        {"'01'==1", "0"}, {"'01'+0==1", "1"}, {"2=='2'", "1"}, {"n==12", "1"},
        {"n=='12'", "1"}, {"'a'!='a'", "0"}, {"1!=2", "1"}, {"1<2", "1"}, {"2<=2", "1"},
        {"3>=4", "0"}, {"4>3", "1"}, {"'b'>'a'", "0"}, {"1+1==2", "1"}, {"1<2==1", "1"},
        {"'a'+'b'=='ab'", "1"},
        // logic, no short-circuit, || binds loosest
        {"1&&0", "0"}, {"2&&3", "1"}, {"0||0", "0"}, {"0||2", "1"}, {"1==1||0&&0", "1"},
        {"0&&1||1", "1"}, {"s||0", "0"},
        // names, computed names, operator-like bytes inside names
        {"i+1", "4"}, {"s", "abc"}, {"flag(i)", "9"}, {"a.(i).b", "three"},
        {"x(y(i))", "deep"}, {"flag(i+0)*2", "18"}, {"a+=1", "0"}, {"a=b", "0"},
        {"!x", "0"}, {"a&b|c", "0"}, {"a-&b", "0"}, {"f(1 2)", kFail}, {"f('x)", kFail},
        {"na'me", kFail},
        // structure
        {"", kFail}, {"   ", kFail}, {")", kFail}, {"(", kFail}, {"()", kFail},
        {"(1+2", "3"}, {"1+2)*5", "3"}, {"i)+junk 'x", "3"}, {"1 2", kFail},
        {"a 'b'", kFail}, {"'a' 'b'", kFail}, {"(1)(2)", kFail}, {"1(2)", kFail},
        {"i(2)x 1", kFail}, {"1+", kFail}, {"1+*2", kFail}, {"==1", kFail}, {"== x", kFail},
        {"'abc", kFail}, {"1+'abc", kFail}, {"1 'abc", "1"}, {"'ab\\", kFail},
        {std::string("1+2\0+5", 6), "3"},
    };
    for (const auto& c : cases) check(c);
}

TEST_F(Expression, UnknownNamesAreCreatedOnRead) {
    check({"fresh+1", "1"});
    const CVariant* fresh = v.find("fresh");
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->is_string());
    EXPECT_EQ(fresh->to_int(), 0);

    check({"a.(i+2).c", "0"});
    EXPECT_NE(v.find("a.5.c"), nullptr);

    // "g." names mark the global data as changed, like any other new global.
    v.set_global_changed(false);
    check({"g.new", "0"});
    EXPECT_TRUE(v.global_changed());
}

TEST_F(Expression, FailureKeepsOnlyNamesCreatedBeforeIt) {
    check({"p1 + 1 2 + p2", kFail});
    EXPECT_NE(v.find("p1"), nullptr);
    EXPECT_EQ(v.find("p2"), nullptr);
    check({"1 q", kFail});  // two operands: q is refused before it is looked up
    EXPECT_EQ(v.find("q"), nullptr);
    check({"r1/0+r2", kFail});  // the division fails after the whole scan
    EXPECT_NE(v.find("r2"), nullptr);
}

TEST_F(Expression, ReadsTheInnermostScope) {
    v.set_int("x", 5);
    v.push_local_scope();
    v.top_local_scope()->set_string("x", "1");
    check({"x+1", "2"});
    check({"x=='1'", "1"});
    check({"other", "0"});  // created in the main store, not in the scope
    EXPECT_EQ(v.top_local_scope()->variables().count("other"), 0u);
    v.pop_local_scope();
    check({"x+1", "6"});
    EXPECT_NE(v.find("other"), nullptr);
}

TEST_F(Expression, EvaluateKeepsTheKind) {
    CVariant out(99);
    EXPECT_FALSE(v.evaluate("'5'", out));
    EXPECT_TRUE(out.is_string());
    EXPECT_FALSE(v.evaluate("n", out));
    EXPECT_TRUE(out.is_string());
    EXPECT_EQ(out.to_string(), "12");
    EXPECT_FALSE(v.evaluate("n+0", out));
    EXPECT_FALSE(out.is_string());
    EXPECT_EQ(out.to_int(), 12);
    out.set_int(42);
    EXPECT_TRUE(v.evaluate("1 2", out));
    EXPECT_EQ(out.to_int(), 42);  // untouched on failure
}

TEST_F(Expression, QuoteSetAndCodePage) {
    // Without "'" in the set the quote is an ordinary name byte.
    CCorvaneVariables bare;
    EXPECT_EQ(bare.evaluate_to_string("'a'"), "0");
    EXPECT_NE(bare.find("'a'"), nullptr);

    v.set_quote_characters("'`");
    EXPECT_EQ(v.quote_characters(), "'`");
    check({"`a'+'b`", "ab"});  // any member closes

    // A trail byte equal to a backslash or quote belongs to its character.
    const std::string sjis = "'\x95\x5c'";  // one Shift_JIS character, trail 0x5C
    v.set_code_page(CodePage::ShiftJis);
    check({sjis, "\x95\x5c"});
    check({"'\x81\x27'", "\x81\x27"});
    v.set_code_page(CodePage::EucJp);
    check({"'\xa1\x5c'", "\xa1\x5c"});
    check({sjis, kFail});  // 0x95 is no EUC-JP lead byte: the backslash escapes the quote
    v.set_code_page(CodePage::Utf8);
    check({sjis, kFail});
    check({"'\xe3\x27\x5c'", "\xe3\x27\x5c"});  // three leading one bits: three bytes
    check({"'\xe3\x27'", kFail});               // the character swallows the quote
}

TEST_F(Expression, ParameterExpansion) {
    v.set_string("e", "2*3");
    v.set_string("ind", "e");
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"}, {"", ""}, {"a$1", "a$1"}, {"$1+2", "3"}, {"$e", "2*3"},
        {"$$e", "6"}, {"$$$ind", "6"}, {"$$'1+1'", "2"}, {"$", ""}, {"$$", ""},
        {"$1 2", ""},
    };
    for (auto [in, expected] : cases) {
        std::string out = "stale";
        v.expand_parameter(in, out);
        EXPECT_EQ(out, expected) << in;
        std::string inplace = in;
        v.expand_parameter(inplace);
        EXPECT_EQ(inplace, expected) << in;
        EXPECT_EQ(CCompute::is_expression(in), in[0] == '$') << in;
    }
}

TEST_F(Expression, HostileInputNeitherCrashesNorOverflows) {
    std::string deep(100000, '(');
    check({deep + "1", kFail});
    std::string name = "a";
    for (int k = 0; k < 100000; ++k) name += "(b";
    check({name, kFail});

    std::string nested = std::string(CCompute::kMaxDepth, '(') + "7";
    check({nested, "7"});

    // A long chain of concatenations and many temporaries, twice to reuse the pool.
    std::string chain = "'ab'";
    std::string expected = "ab";
    for (int k = 0; k < 3000; ++k) {
        chain += "+'ab'";
        expected += "ab";
    }
    check({chain, expected.c_str()});
    check({chain, expected.c_str()});
    std::string sum = "0";
    for (int k = 0; k < 5000; ++k) sum += "+1*1";
    check({sum, "5000"});
}

} // namespace
