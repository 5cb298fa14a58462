// Text properties: reading tag parameters, the text form and the saved record.
#include <gtest/gtest.h>

#include <string>

#include "save/archive.h"
#include "text/text_property.h"

namespace corvane {
namespace {

// The default face is pinned to an exact byte sequence, and a fresh property starts with it for
// both the text and the ruby row.
TEST(TextProperty, DefaultFaceIsShiftJis) {
    EXPECT_EQ(std::string(kDefaultFace), "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E");
    CTextProperty p;
    EXPECT_EQ(p.face, kDefaultFace);
    EXPECT_EQ(p.rubyface, kDefaultFace);
}

// Each case applies one parameter list to a default property. The parsing rules it shows: numbers
// keep their leading digits ("7x" gives 7, "abc" gives 0); colors read hex with or without "0x"
// and give 0 on junk; any nonzero digit is true and "no" is false; a size of 300 ends up as 44.
TEST(TextProperty, ApplyReadsEachKindOfParameter) {
    struct Case {
        CScriptBlock::Params params;
        CTextProperty expected;
    };
    // Builds the expected value from a default property, so only the fields a case names differ.
    auto with = [](auto change) {
        CTextProperty p;
        change(p);
        return p;
    };
    const Case cases[] = {
        {{{"left", "12"}, {"top", "-3"}, {"width", "abc"}, {"height", "7x"}},
         with([](CTextProperty& p) { p.left = 12, p.top = -3, p.width = 0, p.height = 7; })},
        {{{"color", "0xff0000"}, {"shadowcolor", "80ff00"}, {"outlinecolor", "zz"}},
         with([](CTextProperty& p) { p.color = 0xff0000, p.shadowcolor = 0x80ff00, p.outlinecolor = 0; })},
        {{{"anchorcenter", "0"}, {"visible", "2"}, {"vertical", "1"}, {"hung", "no"}},
         with([](CTextProperty& p) { p.anchorcenter = false, p.visible = true, p.vertical = true, p.hung = false; })},
        {{{"xscale", "150"}, {"yscale", "50"}, {"entirexscale", "200"}, {"entireyscale", "-100"}},
         with([](CTextProperty& p) {
             // Scales are stored as 16.16 fixed point: 150 percent becomes 0x18000, 50 becomes
             // 0x8000, and -100 becomes -0x10000.
             p.xscale = 0x18000, p.yscale = 0x8000, p.entirexscale = 0x20000, p.entireyscale = -0x10000;
         })},
        {{{"face", " Some Face "}, {"rubyface", ""}, {"size", "300"}, {"rubysize", "10"}},
         with([](CTextProperty& p) { p.face = " Some Face ", p.rubyface = "", p.size = 44, p.rubysize = 10; })},
        {{{"layermode", "screen"}, {"align", "equalize"}},
         with([](CTextProperty& p) { p.layermode = LayerMode::Screen, p.align = TextAlign::Equalize; })},
        // Unknown words leave the field as it was.
        {{{"layermode", "colorkey"}, {"align", "justify"}}, CTextProperty()},
        {{{"style", "bold,outline_shadow,nothing,underline"}},
         with([](CTextProperty& p) { p.style = kStyleBold | kStyleShadow | kStyleOutline | kStyleUnderline; })},
        {{{"spacetop", "1"}, {"spacemiddle", "2"}, {"spacebottom", "3"}, {"kerning", "4"}, {"rubykerning", "5"},
          {"alpha", "6"}, {"rotate", "7"}, {"entirealpha", "8"}, {"entirerotate", "9"},
          {"entireanchorx", "10"}, {"entireanchory", "11"}},
         with([](CTextProperty& p) {
             p.spacetop = 1, p.spacemiddle = 2, p.spacebottom = 3, p.kerning = 4, p.rubykerning = 5, p.alpha = 6,
             p.rotate = 7, p.entirealpha = 8, p.entirerotate = 9, p.entireanchorx = 10, p.entireanchory = 11;
         })},
    };
    // Comparing the text forms first prints both strings on a mismatch. The equality check then
    // covers the fields as operator== compares them.
    for (const Case& c : cases) {
        CTextProperty p;
        p.apply(c.params);
        EXPECT_EQ(p.to_text(), c.expected.to_text());
        EXPECT_TRUE(p == c.expected);
    }
}

// A style parameter replaces the whole bit set, even when its value is empty. An apply without
// style leaves the bits as they were.
TEST(TextProperty, StyleIsClearedWhenPresent) {
    CTextProperty p;
    p.style = kStyleBold | kStyleItalic;
    p.apply({{"size", "12"}});
    EXPECT_EQ(p.style, kStyleBold | kStyleItalic);
    p.apply({{"style", "shadow"}});
    EXPECT_EQ(p.style, uint32_t(kStyleShadow));
    p.apply({{"style", ""}});
    EXPECT_EQ(p.style, 0u);
}

// The text form starts with "font" and lists every field as name,value pairs. Colors are written
// as six hex digits, and scales go back to percent.
TEST(TextProperty, TextForm) {
    const std::string face = kDefaultFace;
    CTextProperty p;
    EXPECT_EQ(p.to_text(),
              "font,left,0,top,0,width,640,height,480,entirealpha,255,entireanchorx,0,entireanchory,0,"
              "entirerotate,0,alpha,255,rotate,0,size,24,rubysize,8,spacetop,0,spacemiddle,0,spacebottom,0,"
              "kerning,0,rubykerning,0,entirexscale,100,entireyscale,100,xscale,100,yscale,100,"
              "color,ffffff,shadowcolor,000000,outlinecolor,000000,face," +
                  face + ",rubyface," + face +
                  ",anchorcenter,1,visible,1,vertical,0,hung,1,layermode,normal,align,left,style,");
    p.apply({{"style", "strikeout,single,outline_shadow"}, {"layermode", "multiply"}, {"align", "right"},
             {"xscale", "150"}, {"color", "1a2b3c"}, {"face", "f"}, {"rubyface", "r"}, {"hung", "0"}});
    const std::string text = p.to_text();
    EXPECT_NE(text.find(",xscale,150,"), std::string::npos) << text;
    EXPECT_NE(text.find(",color,1a2b3c,"), std::string::npos) << text;
    EXPECT_NE(text.find(",face,f,rubyface,r,"), std::string::npos) << text;
    // Style words come out in a fixed order rather than the given one, with their commas escaped
    // by backslashes. The word outline_shadow is written as its two parts, shadow and outline.
    EXPECT_NE(text.find(",hung,0,layermode,multiply,align,right,style,single\\,shadow\\,outline\\,strikeout"),
              std::string::npos)
        << text;
}

// Every field gets a non-default value, so a field that the record drops or swaps would make the
// copy read back differ from p.
TEST(TextProperty, RecordRoundTripAndAbsentFields) {
    CTextProperty p;
    p.apply({{"left", "1"},          {"top", "2"},          {"width", "3"},          {"height", "4"},
             {"entireanchorx", "5"}, {"entireanchory", "6"}, {"anchorcenter", "0"}, {"entirealpha", "7"},
             {"entirexscale", "80"}, {"entireyscale", "90"}, {"entirerotate", "8"}, {"layermode", "add"},
             {"visible", "0"},       {"alpha", "9"},         {"xscale", "110"},     {"yscale", "120"},
             {"rotate", "10"},       {"face", "a"},          {"rubyface", "b"},     {"size", "11"},
             {"rubysize", "12"},     {"spacetop", "13"},     {"spacemiddle", "14"}, {"spacebottom", "15"},
             {"kerning", "16"},      {"rubykerning", "17"},  {"color", "123456"},   {"shadowcolor", "234567"},
             {"outlinecolor", "345678"}, {"align", "center"}, {"style", "italic"},  {"vertical", "1"},
             {"hung", "0"}});
    // The record is written and then reopened from the finished bytes, as a saved record would be
    // read.
    CArchive out;
    p.serialize(out);
    CArchive in;
    in.open(out.finish());
    // Of ids 1 to 34, every id except 32 is present in the record written for this property.
    for (int id = 1; id <= 34; ++id) EXPECT_EQ(in.has(id), id != 32) << id;
    CTextProperty q;
    q.deserialize(in);
    EXPECT_TRUE(q == p);
    EXPECT_EQ(q.to_text(), p.to_text());

    // A record without fields leaves every value as it was.
    CArchive empty_out;
    CArchive empty_in;
    empty_in.open(empty_out.finish());
    // Reading an empty record into a copy of p leaves it equal to p, so fields whose ids are
    // absent keep their current values.
    CTextProperty r = p;
    r.deserialize(empty_in);
    EXPECT_TRUE(r == p);
}

} // namespace
} // namespace corvane
