/*
 * Checks how a CCorvaneVariables store is written to a CArchive record and read back from one.
 * write_record serializes a store and returns the finished memory body. read_record opens that
 * body in a new archive and deserializes it into an existing store. The tests cover round trips,
 * an empty body, bodies cut short at many offsets, a record built by hand with a repeated name,
 * and the group writer and reader keyed by a field number. A load empties the variables before
 * refilling them, while quote characters and local scopes change only when the record carries
 * them.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "save/archive.h"
#include "vars/corvane_variables.h"

using namespace corvane;

namespace {

// Serializes into a new archive and returns the body from finish(); an archive with nothing
// written finishes as a 4-byte body.
CMemoryPtr write_record(const CCorvaneVariables& v) {
    CArchive ar;
    v.serialize(ar);
    return ar.finish();
}

// Opens the body in a separate archive before deserializing, so reading starts at the body's
// beginning; the target store keeps whatever the record does not replace.
void read_record(CCorvaneVariables& v, const CMemoryPtr& body) {
    CArchive ar;
    ar.open(body);
    v.deserialize(ar);
}

TEST(Record, RoundTrip) {
    CCorvaneVariables v;
    v.add_quote_character('\'');
    v.set_int("x", 7);
    v.set_string("name", "abc");
    v.set_int("g.a", 1);
    v.set_int("s.b", 2);
    v.set_int("t.c", 3);
    v.push_local_scope();
    v.top_local_scope()->set_string("p", "outer");
    v.push_local_scope();
    v.top_local_scope()->set_int("q", 4);
    v.top_local_scope()->push_local_scope();  // never made by the engine; never read back
    v.top_local_scope()->top_local_scope()->set_int("deep", 1);

    // The receiver starts with its own code page and with stale plain and g. entries, to show that
    // loading clears the store rather than merging into it.
    CCorvaneVariables r;
    // The restored scopes take this store's code page rather than the writer's, as checked below.
    r.set_code_page(CodePage::Utf8);
    r.set_int("old", 1);
    r.set_int("g.old", 1);
    read_record(r, write_record(v));

    EXPECT_EQ(r.quote_characters(), "'");
    EXPECT_EQ(r.game_variables(), (CCorvaneVariables::Group{{"name", "abc"}, {"x", "7"}}));
    // Only x and name are left, so neither the writer's g., s. and t. entries nor the receiver's
    // old ones survive the load.
    EXPECT_EQ(r.variables().size(), 2u);  // every group was emptied first
    // A restored value is stored as a string even though it was written with set_int.
    ASSERT_TRUE(r.variables().at("x").is_string());

    // Only the two scopes pushed on the main store come back; the scope nested inside the second
    // one is not restored.
    ASSERT_EQ(r.local_scope_count(), 2u);
    EXPECT_EQ(r.local_scopes()[0]->get_string("p"), "outer");
    EXPECT_EQ(r.local_scopes()[1]->get_string("q"), "4");
    EXPECT_EQ(r.local_scopes()[1]->local_scope_count(), 0u);
    EXPECT_EQ(r.top_local_scope()->code_page(), CodePage::Utf8);
    // q is 4 in the top restored scope, so q*2 reads it there and gives 8.
    EXPECT_EQ(r.evaluate_to_string("q*2"), "8");  // the restored scope is read first
}

TEST(Record, AbsentFieldsKeepQuotesAndScopes) {
    CArchive empty;
    CMemoryPtr body = empty.finish();
    ASSERT_EQ(body->size(), 4u);

    CCorvaneVariables r;
    r.add_quote_character('\'');
    r.set_int("x", 1);
    r.push_local_scope();
    // The empty body clears the variables but leaves the quote set and the one open local scope as
    // they were.
    read_record(r, body);
    EXPECT_EQ(r.quote_characters(), "'");
    EXPECT_EQ(r.local_scope_count(), 1u);
    EXPECT_TRUE(r.variables().empty());
}

TEST(Record, TruncatedBodiesAreSafe) {
    CCorvaneVariables v;
    v.add_quote_character('\'');
    for (int k = 0; k < 20; ++k) v.set_string("v" + std::to_string(k), std::string(k, 'z'));
    v.push_local_scope();
    v.top_local_scope()->set_int("p", 1);
    CMemoryPtr body = write_record(v);
    // Cuts the body every 7 bytes, from 0 up to just short of its full length, and reads each cut
    // into a new store; whatever part was read, the store holds at most the 20 written names and
    // every value is a string.
    for (size_t cut = 0; cut < body->size(); cut += 7) {
        auto part = std::make_shared<CMemory>(body->data(), cut);
        CCorvaneVariables r;
        read_record(r, part);
        EXPECT_LE(r.variables().size(), 20u);
        for (const auto& [name, value] : r.variables()) EXPECT_TRUE(value.is_string()) << name;
    }
}

// A load replaces the whole store in place, reusing the old entries: whatever the old
// store held, and in whatever order or repetition a forged record lists its names, every
// name read is found afterwards with its last value, and nothing else is left.
TEST(Record, ReplacingTheStoreInPlace) {
    const std::vector<std::pair<std::string, std::string>> listed{
        {"m", "1"}, {"b", "2"}, {"z.9", "a long value past the short-string buffer"}, {"b", "3"}, {"a", ""}};
    // Runs once each with an empty, a small and a large old store, so the load reuses different
    // amounts of old state; b is listed twice and must end with its later value 3.
    for (int old_count : {0, 2, 50}) {
        CCorvaneVariables r;
        for (int k = 0; k < old_count; ++k) r.set_string("old" + std::to_string(k), std::string(k, 'q'));
        // g.kept is a global and must also be gone after the load.
        r.set_int("g.kept", 1);
        CArchive ar;
        // The pairs are written directly under field 2, the field that deserialize reads as the
        // game variable list.
        ar.write(2, listed);
        read_record(r, ar.finish());
        EXPECT_EQ(r.game_variables(),
                  (CCorvaneVariables::Group{{"a", ""}, {"b", "3"}, {"m", "1"},
                                            {"z.9", "a long value past the short-string buffer"}}))
            << old_count;
        EXPECT_EQ(r.variables().size(), 4u) << old_count;
        for (const char* name : {"a", "b", "m", "z.9"}) EXPECT_NE(r.find(name), nullptr) << name;
        EXPECT_EQ(r.find("old1"), nullptr);
        EXPECT_EQ(r.find("g.kept"), nullptr);
        r.set_int("m", 5);  // the index and the map still agree
        EXPECT_EQ(r.variables().at("m").to_int(), 5);
    }
}

TEST(Record, Groups) {
    CCorvaneVariables v;
    v.set_int("g.a", 1);
    v.set_string("g.b", "two");
    v.set_int("ga", 3);
    CArchive ar;
    // Writes only names that start with the literal prefix g. under field 5; ga shares the letter
    // but not the dot, so it is left out.
    v.write_group(ar, "g.", 5);
    CMemoryPtr body = ar.finish();

    CCorvaneVariables r;
    r.set_int("g.keep", 9);
    r.set_global_changed(false);
    CArchive in;
    in.open(body);
    // read_group merges into the store: g.keep stays beside the loaded entries, and adding them
    // raises the global-changed flag that was cleared just before.
    r.read_group(in, 5);
    r.read_group(in, 6);  // absent: nothing
    EXPECT_EQ(r.group("g."),
              (CCorvaneVariables::Group{{"g.a", "1"}, {"g.b", "two"}, {"g.keep", "9"}}));
    EXPECT_EQ(r.find("ga"), nullptr);
    EXPECT_TRUE(r.global_changed());
}

} // namespace
