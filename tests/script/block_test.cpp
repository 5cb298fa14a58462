// CScriptBlock: parameter helpers and its save record.
#include <gtest/gtest.h>
#include <deque>

#include "save/archive.h"
#include "script/script_block.h"

using namespace corvane;

TEST(ScriptBlock, ParameterHelpers) {
    // get_int skips the leading space and stops at the first non-digit (-120 from " -120ms"), uses
    // the default only for an absent key (an empty value gives 0), and wraps: 4294967297 is 2^32 +
    // 1, so 1.
    CScriptBlock b("wait", {{"time", " -120ms"}, {"empty", ""}, {"big", "4294967297"}}, 3);
    EXPECT_TRUE(b.has("empty"));
    EXPECT_FALSE(b.has("none"));
    EXPECT_EQ(b.get("none"), "");
    EXPECT_EQ(b.get_int("time"), -120);
    EXPECT_EQ(b.get_int("none", 7), 7);
    EXPECT_EQ(b.get_int("empty", 7), 0);
    EXPECT_EQ(b.get_int("big"), 1); // wraps as 32-bit
    EXPECT_TRUE(b.get_bool("time"));
    EXPECT_FALSE(b.hidden());
    EXPECT_TRUE(CScriptBlock(kHiddenGoto, 0).hidden());
}

TEST(ScriptBlock, SaveRecordRoundTripAndOldTextRecords) {
    std::deque<CScriptBlock> blocks{CScriptBlock("bg", {{"file", "a.png"}, {kHiddenIndex, "4"}}, 12),
                                    CScriptBlock("@", 13)};
    CArchive out;
    // The deque is written under field 6, and the reader must ask for that same field.
    out.write(6, blocks);
    std::string body = out.finish_string();
    CArchive in;
    in.open(body.data(), body.size());
    std::deque<CScriptBlock> back;
    // read also returns false on success; the hidden index key survives the round trip.
    ASSERT_FALSE(in.read(6, back));
    EXPECT_EQ(back, blocks);

    // An old text record: field 1 = 0 and the text in the name.
    CArchive old;
    // Field 2 becomes the line, and field 3's text becomes the data parameter of a print block.
    old.write(1, int32_t(0));
    old.write(2, int32_t(5));
    old.write(3, std::string("\x82\xA0\x82\xA2"));
    std::string old_body = old.finish_string();
    CArchive old_in;
    old_in.open(old_body.data(), old_body.size());
    CScriptBlock text;
    text.deserialize(old_in);
    EXPECT_EQ(text, CScriptBlock("print", {{"data", "\x82\xA0\x82\xA2"}}, 5));

    // Absent fields leave the values as they were.
    CArchive empty;
    std::string empty_body = empty.finish_string();
    CArchive empty_in;
    empty_in.open(empty_body.data(), empty_body.size());
    CScriptBlock kept("r", 9);
    kept.deserialize(empty_in);
    EXPECT_EQ(kept, CScriptBlock("r", 9));
}
