/*
 * Exercises the plain store operations of CCorvaneVariables and the system-variable helpers. The
 * tests cover reads of missing or non-numeric names, when set_int and set_string keep or replace
 * the stored kind, when the global-changed flag is raised, prefix erasure, the local-scope stack,
 * the save groups and the charset lookup. The names helper lists entries in variables() order,
 * which the erase test compares with a byte-sorted list. Most tests build up a store step by step
 * and reread it with get_int, get_string and find, so each check depends on the calls made before
 * it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "vars/corvane_variables.h"
#include "vars/system_variables.h"

using namespace corvane;

namespace {

// Copies names in variables() order; EraseRules expects byte order, for example a-b, then a/, then
// ab, then b.a.0.
std::vector<std::string> names(const CVariables& v) {
    std::vector<std::string> out;
    for (const auto& [name, value] : v.variables()) out.push_back(name);
    return out;
}

TEST(Store, MissingAndNonNumericReads) {
    CCorvaneVariables v;
    EXPECT_EQ(v.find("x"), nullptr);
    EXPECT_EQ(v.get_int("x"), 0);
    EXPECT_EQ(v.get_string("x"), "");
    EXPECT_TRUE(v.variables().empty());  // reading never creates
    v.set_string("x", "abc");
    EXPECT_EQ(v.get_int("x"), 0);
    // Hex text is parsed when read, so 0x1F gives 31, while the text abc above gives 0.
    v.set_string("h", "0x1F");
    EXPECT_EQ(v.get_int("h"), 31);
    v.set_int("n", -12);
    EXPECT_EQ(v.get_string("n"), "-12");
}

TEST(Store, EqualAssignmentKeepsTheStoredKind) {
    CCorvaneVariables v;
    v.set_string("a", "5");
    // Assigning a value equal to the stored one leaves the entry unchanged, so a stays a string;
    // only a different value replaces the kind.
    v.set_int("a", 5);
    EXPECT_TRUE(v.find("a")->is_string());
    v.set_string("z", "05");
    v.set_int("z", 5);  // equals_int: still the text 05
    EXPECT_EQ(v.get_string("z"), "05");
    // b starts as a number; the equal text 5 keeps it numeric, 6 replaces the number, and x turns
    // it into a string.
    v.set_int("b", 5);
    v.set_string("b", "5");
    EXPECT_FALSE(v.find("b")->is_string());
    v.set_int("b", 6);
    EXPECT_EQ(v.get_int("b"), 6);
    v.set_string("b", "x");
    EXPECT_TRUE(v.find("b")->is_string());
}

TEST(Store, GlobalChangedFlag) {
    CCorvaneVariables v;
    struct Step {
        const char* what;
        std::function<void()> run;
        bool sets_flag;
    };
    // Each step runs on the store left by the steps before it, with the flag cleared first: only a
    // new g. name or a changed g. value raises it, while equal reassignment, erasure and names
    // outside g. leave it down.
    const Step steps[] = {
        {"new global", [&] { v.set_int("g.a", 1); }, true},
        {"same number", [&] { v.set_int("g.a", 1); }, false},
        {"same text", [&] { v.set_string("g.a", "1"); }, false},
        {"other number", [&] { v.set_int("g.a", 2); }, true},
        {"other text", [&] { v.set_string("g.a", "two"); }, true},
        {"new global text", [&] { v.set_string("g.b", ""); }, true},
        {"erase", [&] { v.erase("g.a"); }, false},
        {"erase all", [&] { v.erase(""); }, false},
        {"game variable", [&] { v.set_int("ga", 3); }, false},
        {"system variable", [&] { v.set_int("s.x", 3); }, false},
    };
    for (const auto& s : steps) {
        v.set_global_changed(false);
        s.run();
        EXPECT_EQ(v.global_changed(), s.sets_flag) << s.what;
    }
}

TEST(Store, EraseRules) {
    CCorvaneVariables v;
    // The set mixes children of a. with names that merely start with a and a name that contains a.
    // further in; only the first kind is erased below.
    for (const char* n : {"a.0", "a.1", "a.size", "a.\xff", "ab", "a-b", "a/", "b.a.0"}) v.set_int(n, 1);
    v.erase("a");  // absent: the whole "a." family goes
    EXPECT_EQ(names(v), (std::vector<std::string>{"a-b", "a/", "ab", "b.a.0"}));

    v.set_int("a", 1);
    v.set_int("a.0", 1);
    v.erase("a");  // present: only that entry
    EXPECT_EQ(v.find("a"), nullptr);
    EXPECT_NE(v.find("a.0"), nullptr);

    // An unknown name without children erases nothing, so the five entries remain; the empty name
    // then erases everything.
    v.erase("nothing");
    EXPECT_EQ(v.variables().size(), 5u);
    v.erase("");
    EXPECT_TRUE(v.variables().empty());
}

TEST(Store, LocalScopes) {
    CCorvaneVariables v;
    v.set_code_page(CodePage::Utf8);
    EXPECT_EQ(v.top_local_scope(), nullptr);
    v.pop_local_scope();  // nothing open: harmless

    v.set_int("x", 5);
    v.set_int("y", 6);
    v.push_local_scope();
    v.top_local_scope()->set_string("y", "outer");
    v.push_local_scope();
    // top_local_scope gives the innermost scope, which takes the Utf8 code page set on v above.
    CCorvaneVariables* inner = v.top_local_scope();
    EXPECT_EQ(inner->code_page(), CodePage::Utf8);
    inner->set_string("x", "1");  // as a macro parameter x=1

    EXPECT_EQ(v.get_string("x"), "1");  // innermost first
    EXPECT_EQ(v.get_int("y"), 6);       // outer scopes are never consulted
    v.set_int("x", 9);                  // goes to the main store, hidden for now
    EXPECT_EQ(v.get_string("x"), "1");
    EXPECT_EQ(v.local_scope_count(), 2u);

    // After one pop, the scope holding only y is innermost, so x falls back to the main store's 9
    // while y reads outer.
    v.pop_local_scope();
    EXPECT_EQ(v.get_int("x"), 9);
    EXPECT_EQ(v.get_string("y"), "outer");
    v.pop_local_scope();
    EXPECT_EQ(v.get_int("y"), 6);
    EXPECT_EQ(v.top_local_scope(), nullptr);
}

TEST(Store, SaveGroupsAndRestoredStrings) {
    CCorvaneVariables v;
    v.set_int("x", 7);
    v.set_string("name", "abc");
    v.set_int("g.a", 1);
    v.set_int("g.b", 2);
    v.set_int("s.c", 3);
    v.set_int("t.d", 4);
    v.set_int("gx", 5);
    v.set_int("g", 6);

    // Game variables are the names outside the g., s. and t. prefixes, given as text in name
    // order; g and gx have no dot, so they count.
    EXPECT_EQ(v.game_variables(),
              (CCorvaneVariables::Group{{"g", "6"}, {"gx", "5"}, {"name", "abc"}, {"x", "7"}}));
    // group matches a literal prefix, so only g.a and g.b qualify.
    EXPECT_EQ(v.group("g."), (CCorvaneVariables::Group{{"g.a", "1"}, {"g.b", "2"}}));

    // A variable restored from a save is a string; its canonical text keeps arithmetic
    // and comparisons as they were.
    CCorvaneVariables r;
    r.add_quote_character('\'');
    // store_group stores each pair as a string; arithmetic and comparisons then read the text 7 as
    // a number, so x*x is 49, which is above 48.
    r.store_group(v.game_variables());
    ASSERT_TRUE(r.find("x")->is_string());
    EXPECT_EQ(r.evaluate_to_string("x+1"), "8");
    EXPECT_EQ(r.evaluate_to_string("x==7"), "1");
    EXPECT_EQ(r.evaluate_to_string("x*x>48"), "1");
}

TEST(Store, ReplaceLocalScopes) {
    CCorvaneVariables v;
    v.set_code_page(CodePage::EucJp);
    CCorvaneVariables::Scopes scopes;
    scopes.push_back(std::make_unique<CCorvaneVariables>());
    // The null entry is dropped, so three entries give two scopes; the scopes take v's EucJp code
    // page, and the last one becomes the top.
    scopes.push_back(nullptr);
    scopes.push_back(std::make_unique<CCorvaneVariables>());
    scopes.back()->set_int("p", 4);
    v.replace_local_scopes(std::move(scopes));
    EXPECT_EQ(v.local_scope_count(), 2u);
    EXPECT_EQ(v.top_local_scope()->code_page(), CodePage::EucJp);
    EXPECT_EQ(v.get_int("p"), 4);
}

TEST(SystemVariables, BootValues) {
    CCorvaneVariables v;
    write_boot_defaults(v);
    EXPECT_EQ(v.get_int("s.bgmvol"), 1000);
    EXPECT_EQ(v.get_int("s.sevol"), 1000);
    EXPECT_EQ(v.get_int("s.automodewait"), 1000);

    v.set_int("s.status.automode", 1);
    // The identity call writes fixed numbers and the two paths as given, and sets the four
    // s.status entries to 0 even when one was set before, all without raising the global-changed
    // flag.
    write_engine_identity(v, "/games/a/", "/saves/a/");
    EXPECT_EQ(v.get_int("s.engineversion"), 1898);
    EXPECT_EQ(v.get_int("s.minimumsupportversion"), 1103);
    EXPECT_EQ(v.get_int("s.savedataversion"), 1000);
    EXPECT_EQ(v.get_string("s.datapath"), "/games/a/");
    EXPECT_EQ(v.get_string("s.savepath"), "/saves/a/");
    EXPECT_EQ(v.get_string("s.builddate"), "Tue Feb  3 14:59:56 2015");
    EXPECT_NE(v.get_string("s.copyright").find('\n'), std::string::npos);
    for (const char* n : {"s.status.automode", "s.status.commandskip", "s.status.controlskip",
                          "s.status.alreadyread"}) {
        ASSERT_NE(v.find(n), nullptr) << n;
        EXPECT_EQ(v.get_int(n), 0) << n;
    }
    EXPECT_FALSE(v.global_changed());

    // Every table entry must start with s. and appear only once; the count fixes the table at 24
    // names.
    std::set<std::string_view> seen;
    for (const auto& s : sysvar::all()) {
        EXPECT_TRUE(s.name.starts_with("s.")) << s.name;
        EXPECT_TRUE(seen.insert(s.name).second) << s.name;
    }
    EXPECT_EQ(seen.size(), 24u);
}

TEST(SystemVariables, CharsetChoosesTheCodePage) {
    EXPECT_EQ(script_code_page("utf-8"), CodePage::Utf8);
    EXPECT_EQ(script_code_page("UTF-8"), CodePage::Utf8);
    EXPECT_EQ(script_code_page("Utf-8"), CodePage::Utf8);
    // Only utf-8 in any letter case selects Utf8; the other texts shown, including utf8 without
    // the hyphen and the empty string, give ShiftJis.
    EXPECT_EQ(script_code_page("utf8"), CodePage::ShiftJis);
    EXPECT_EQ(script_code_page("Shift_JIS"), CodePage::ShiftJis);
    EXPECT_EQ(script_code_page(""), CodePage::ShiftJis);
}

} // namespace
