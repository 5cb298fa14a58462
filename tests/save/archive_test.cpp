/*
 * Tests the field archive, whose body is an index of id and offset pairs in ascending id followed
 * by the payloads. CArchive::write builds that body and finish_string seals it; open reopens it
 * and read finds each field by id. Read returns false on success, and true when a field is absent
 * or cannot be read, in which case the target keeps its value. CPoint and CShape exercise nested
 * records, containers and shared pointers. CTween goes through ISerializerExtension objects, which
 * the extension test registers and later removes.
 */
#include <gtest/gtest.h>

#include <deque>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "save/archive.h"

namespace corvane {
namespace {

// Renders each byte as two lowercase hex digits, high nibble first, separated by single spaces, so
// byte 0x1a gives "1a" and an empty string gives an empty result.
std::string hex(const std::string& s) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        if (!out.empty()) out += ' ';
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// A three-field record whose deserialize ignores each read's result, so ids absent from the
// archive leave their defaults; NestedRecordFieldsAreFoundById depends on that.
struct CPoint : ISerializable {
    int32_t x = 0, y = 0;
    std::string label;
    void serialize(CArchive& ar) const override {
        ar.write(1, x);
        ar.write(2, y);
        ar.write(3, label);
    }
    void deserialize(CArchive& ar) override {
        // A missing field keeps its value.
        (void)ar.read(1, x);
        (void)ar.read(2, y);
        (void)ar.read(3, label);
    }
    bool operator==(const CPoint& o) const { return x == o.x && y == o.y && label == o.label; }
};

// A record holding records, to check that nested archives are reused correctly.
struct CShape : ISerializable {
    std::string name;
    std::vector<CPoint> points;
    CPoint origin;
    std::shared_ptr<CPoint> pivot;
    void serialize(CArchive& ar) const override {
        ar.write(1, name);
        ar.write(2, points);
        ar.write(3, origin);
        ar.write(4, pivot);
    }
    void deserialize(CArchive& ar) override {
        // A missing field keeps its value.
        (void)ar.read(1, name);
        (void)ar.read(2, points);
        (void)ar.read(3, origin);
        (void)ar.read(4, pivot);
    }
};

CPoint point(int x, int y, std::string label) {
    CPoint p;
    p.x = x;
    p.y = y;
    p.label = std::move(label);
    return p;
}

// The index is a 4-byte count plus two 8-byte pairs, 20 bytes in all. The string, written first,
// sits at 20 as a length and two bytes, so the int follows at 26 (hex 1a), though id 1 comes first
// in the index.
TEST(Archive, BodyLayoutIsIndexThenPayload) {
    CArchive ar;
    ar.write(2, std::string("ab"));
    ar.write(1, int32_t(5));
    // Index in ascending id; offsets count from the body's start (index size 20).
    EXPECT_EQ(hex(ar.finish_string()),
              "02 00 00 00 01 00 00 00 1a 00 00 00 02 00 00 00 14 00 00 00 "
              "02 00 00 00 61 62 05 00 00 00");
}

TEST(Archive, EmptyRecordAndEmptyString) {
    CArchive ar;
    EXPECT_EQ(hex(ar.finish_string()), "00 00 00 00");
    ar.write(0, std::string());
    EXPECT_EQ(hex(ar.finish_string()), "00 00 00 00 00 00 00 00");
}

// Both writes stay in the body, but the index keeps one entry for id 7. The index takes 12 bytes
// (one count and one pair) and the first value 4 more, which puts the later value at 16.
TEST(Archive, SameIdTwiceIndexesTheLaterValue) {
    CArchive w;
    w.write(7, int32_t(1));
    w.write(7, int32_t(2));
    std::string body = w.finish_string();
    CArchive r;
    r.open(body.data(), body.size());
    ASSERT_EQ(r.field_index().size(), 1u);
    EXPECT_EQ(r.field_index().at(7), 12 + 4);
    int32_t v = 0;
    EXPECT_FALSE(r.read(7, v));
    EXPECT_EQ(v, 2);
}

TEST(Archive, AbsentFieldsLeaveValuesUnchanged) {
    CArchive w;
    w.write(1, int32_t(10));
    w.write(2, std::string("two"));
    w.write(3, std::map<int, std::string>{{1, "a"}});
    std::string body = w.finish_string();

    CArchive r;
    r.open(body.data(), body.size());
    // Ids 4 and 5 were never written, so their reads return true and f4 and f5 must survive
    // untouched.
    int32_t f1 = 0, f4 = 44;
    std::string f2;
    std::map<int, std::string> f3{{9, "old"}}, f5{{9, "kept"}};
    EXPECT_FALSE(r.read(1, f1));
    EXPECT_FALSE(r.read(2, f2));
    EXPECT_FALSE(r.read(3, f3)); // present: cleared before reading
    EXPECT_TRUE(r.read(4, f4));
    EXPECT_TRUE(r.read(5, f5)); // absent: not cleared
    EXPECT_EQ(f1, 10);
    EXPECT_EQ(f2, "two");
    EXPECT_EQ(f3, (std::map<int, std::string>{{1, "a"}}));
    EXPECT_EQ(f4, 44);
    EXPECT_EQ(f5, (std::map<int, std::string>{{9, "kept"}}));
}

enum class CColour : int32_t { Red = 1, Blue = 7 };

TEST(Archive, EveryKindRoundTrips) {
    CShape shape;
    shape.name = "tri";
    shape.points = {point(1, 2, "a"), point(-3, 4, ""), point(5, -6, "c")};
    shape.origin = point(100, 200, "o");
    shape.pivot = std::make_shared<CPoint>(point(7, 8, "p"));

    const std::vector<bool> bools{true, false, true};
    const std::vector<uint8_t> bytes{0, 1, 255};
    const std::list<std::string> strings{"x", "", "yz"};
    const std::deque<uint32_t> uints{0, 0xFFFFFFFFu};
    const std::set<int32_t> ints{-5, 3, 9};
    const std::map<std::string, std::pair<int32_t, bool>> pairs{{"k", {-1, true}}, {"j", {2, false}}};
    const std::map<int32_t, std::vector<CPoint>> nested{{1, {point(1, 1, "q")}}, {2, {}}};

    CArchive w;
    w.write(1, true);
    w.write(2, char('Z'));
    w.write(3, int32_t(-123456));
    w.write(4, uint32_t(4000000000u));
    w.write(5, CColour::Blue);
    w.write(6, "text");
    w.write(7, bools);
    w.write(8, bytes);
    w.write(9, strings);
    w.write(10, uints);
    w.write(11, ints);
    w.write(12, pairs);
    w.write(13, shape);
    w.write(14, nested);
    w.write(15, std::shared_ptr<CPoint>());
    std::string body = w.finish_string();

    CArchive r;
    r.open(body.data(), body.size());
    bool b = false;
    char c = 0;
    int32_t i = 0;
    uint32_t u = 0;
    CColour colour = CColour::Red;
    std::string text;
    // bools2 starts non-empty so the round trip shows that a present container is replaced, not
    // appended to.
    std::vector<bool> bools2{false};
    std::vector<uint8_t> bytes2;
    std::list<std::string> strings2;
    std::deque<uint32_t> uints2;
    std::set<int32_t> ints2;
    std::map<std::string, std::pair<int32_t, bool>> pairs2;
    CShape shape2;
    std::map<int32_t, std::vector<CPoint>> nested2;
    std::shared_ptr<CPoint> null_read;
    for (int id = 1; id <= 15; ++id) EXPECT_TRUE(r.has(id)) << id;
    // The || chain stops at the first read that returns true, so this check only confirms that
    // every read succeeded; the value checks below show which one did not.
    EXPECT_FALSE(r.read(1, b) || r.read(2, c) || r.read(3, i) || r.read(4, u) || r.read(5, colour) ||
                 r.read(6, text) || r.read(7, bools2) || r.read(8, bytes2) || r.read(9, strings2) ||
                 r.read(10, uints2) || r.read(11, ints2) || r.read(12, pairs2) || r.read(13, shape2) ||
                 r.read(14, nested2) || r.read(15, null_read));
    EXPECT_TRUE(b);
    EXPECT_EQ(c, 'Z');
    EXPECT_EQ(i, -123456);
    EXPECT_EQ(u, 4000000000u);
    EXPECT_EQ(colour, CColour::Blue);
    EXPECT_EQ(text, "text");
    EXPECT_EQ(bools2, bools);
    EXPECT_EQ(bytes2, bytes);
    EXPECT_EQ(strings2, strings);
    EXPECT_EQ(uints2, uints);
    EXPECT_EQ(ints2, ints);
    EXPECT_EQ(pairs2, pairs);
    EXPECT_EQ(shape2.name, "tri");
    EXPECT_EQ(shape2.points, shape.points);
    EXPECT_EQ(shape2.origin, shape.origin);
    ASSERT_TRUE(shape2.pivot);
    EXPECT_EQ(*shape2.pivot, *shape.pivot);
    EXPECT_EQ(nested2, nested);
    // A null pointer is written as an empty record, which reads into a default object.
    ASSERT_TRUE(null_read);
    EXPECT_EQ(*null_read, CPoint());
}

// A reader of an older or newer version: fields it does not know are skipped, fields
// missing from the record keep the reader's values.
TEST(Archive, NestedRecordFieldsAreFoundById) {
    // Writes its ids out of order and adds id 9, which CPoint does not read; deserialize stays
    // empty because this type is only written.
    struct CNewer : ISerializable {
        void serialize(CArchive& ar) const override {
            ar.write(3, std::string("label"));
            ar.write(9, std::vector<int32_t>{1, 2, 3});
            ar.write(1, int32_t(11));
        }
        void deserialize(CArchive&) override {}
    };
    CArchive w;
    w.write(1, CNewer());
    std::string body = w.finish_string();
    CArchive r;
    r.open(body.data(), body.size());
    // y starts at 77 because CNewer writes no id 2; reading fills x and label by id and leaves y
    // alone.
    CPoint p = point(0, 77, "");
    EXPECT_FALSE(r.read(1, p));
    EXPECT_EQ(p, point(11, 77, "label"));
}

// Every way a body can be cut or forged: reads stop at the bytes present, values not
// read keep their content, and a forged count neither loops long nor allocates.
TEST(Archive, DamagedBodiesReadNothingBeyondTheBuffer) {
    CArchive w;
    w.write(1, int32_t(0x11223344));
    w.write(2, std::string("hello"));
    w.write(3, std::vector<CPoint>{point(1, 2, "a"), point(3, 4, "b")});
    const std::string body = w.finish_string();
    for (size_t cut = 0; cut <= body.size(); ++cut) {
        CArchive r;
        r.open(body.data(), cut);
        int32_t a = -1;
        std::string s = "keep";
        std::vector<CPoint> v;
        // A field cut short may fail; the values show what was read.
        (void)r.read(1, a);
        (void)r.read(2, s);
        (void)r.read(3, v);
        if (a != -1) { EXPECT_EQ(a, 0x11223344); }
        if (s != "keep") { EXPECT_EQ(s, "hello"); }
        // The points' y values are 2 and 4, so k*2+2 checks that each point read arrived whole and
        // in order.
        for (size_t k = 0; k < v.size(); ++k) EXPECT_EQ(v[k].y, int(k) * 2 + 2);
    }

    // Forged counts and lengths: string, container, nested record, index offsets.
    std::string forged;
    auto u32 = [&](uint32_t x) {
        for (int k = 0; k < 4; ++k) forged += char(x >> (8 * k));
    };
    // The forged index holds four pairs, so it ends at 4 + 4*8 = 36. Ids 1 to 3 point at the three
    // four-byte payloads at 36, 40 and 44, and id 4 points far past the end.
    u32(4);
    u32(1); u32(36);
    u32(2); u32(40);
    u32(3); u32(44);
    u32(4); u32(0x7FFFFFF0);
    u32(0xFFFFFFF0); // 1: string length
    u32(0x7FFFFFFF); // 2: vector count
    u32(0x10000000); // 3: nested record length
    CArchive r;
    r.open(forged.data(), forged.size());
    std::string s = "keep";
    std::vector<int32_t> v{5};
    CPoint p = point(1, 1, "x");
    int32_t far = 9;
    // Each read returns true: the forged length, count, nested size and offset are all refused
    // rather than followed.
    EXPECT_TRUE(r.read(1, s));
    EXPECT_TRUE(r.read(2, v));
    EXPECT_TRUE(r.read(3, p));
    EXPECT_TRUE(r.read(4, far));
    EXPECT_EQ(s, "keep");
    EXPECT_TRUE(v.empty()); // present: cleared, then nothing could be read
    EXPECT_EQ(p, point(1, 1, "x"));
    EXPECT_EQ(far, 9);

    // An index that claims more pairs than present keeps those read whole.
    std::string cut_index = body.substr(0, 4 + 8 + 3);
    // 4 + 8 + 3 bytes hold the count, one whole pair and three bytes of the second pair, so only
    // the first pair is kept.
    CArchive r2;
    r2.open(cut_index.data(), cut_index.size());
    EXPECT_EQ(r2.field_index().size(), 1u);
}

struct CTween {
    int32_t time = 0;
    bool out = false;
};

} // namespace

// Marks CTween as handled by serializer extensions, which is what sends its writes and reads to
// CTweenExtension below.
template <>
struct TSerializedByExtension<CTween> : std::true_type {};

namespace {

class CTweenExtension : public ISerializerExtension {
public:
    // Returns false for a value that is not a CTween, leaving it to another extension; otherwise
    // writes the two fields under ids 1 and 2.
    bool write(CArchive& ar, const CValueRef& value) override {
        const CTween* t = value.get<const CTween>();
        if (!t) return false;
        ar.write(1, t->time);
        ar.write(2, t->out);
        return true;
    }
    bool read(CArchive& ar, const CValueRef& value) override {
        CTween* t = value.get<CTween>();
        if (!t) return false;
        // A missing field keeps its value.
        (void)ar.read(1, t->time);
        (void)ar.read(2, t->out);
        return true;
    }
};

// Counts every call and declines each one, to show that extensions are asked in registration order
// and that a decline passes the value on.
class CDecliningExtension : public ISerializerExtension {
public:
    int calls = 0;
    bool write(CArchive&, const CValueRef&) override { return ++calls, false; }
    bool read(CArchive&, const CValueRef&) override { return ++calls, false; }
};

TEST(Archive, ExtensionsHandleTheirTypesInRegistrationOrder) {
    auto declining = std::make_shared<CDecliningExtension>();
    auto tween = std::make_shared<CTweenExtension>();
    // declining is registered before tween, so it is asked first for every CTween.
    add_serializer_extension(declining);
    add_serializer_extension(tween);

    CArchive w;
    w.write(1, std::list<CTween>{{100, false}, {250, true}});
    w.write(2, CTween{7, true});
    std::string body = w.finish_string();
    CArchive r;
    r.open(body.data(), body.size());
    // Three CTweens are written (two in the list, one alone) and three read, which gives the six
    // declined calls checked below.
    std::list<CTween> list;
    CTween one;
    EXPECT_FALSE(r.read(1, list));
    EXPECT_FALSE(r.read(2, one));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.back().time, 250);
    EXPECT_TRUE(list.back().out);
    EXPECT_EQ(one.time, 7);
    EXPECT_EQ(declining->calls, 6); // asked first each time, declined

    // Without a handler the value is an empty record and reading leaves it alone.
    remove_serializer_extension(tween.get());
    remove_serializer_extension(declining.get());
    CArchive w2;
    w2.write(1, CTween{5, true});
    std::string body2 = w2.finish_string();
    // The body ends with the empty record the CTween became, with no handler left to fill it.
    EXPECT_EQ(hex(body2.substr(body2.size() - 8)), "04 00 00 00 00 00 00 00");
    CArchive r2;
    r2.open(body2.data(), body2.size());
    CTween t{9, false};
    // The read still returns false, a success, yet t keeps 9 because the empty record holds no
    // fields.
    EXPECT_FALSE(r2.read(1, t));
    EXPECT_EQ(t.time, 9);
}

} // namespace
} // namespace corvane
