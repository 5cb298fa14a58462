/*
 * Converts one text-effect tween to and from its archive fields, and converts whole effect lists
 * to record vectors and back. For the two scale properties, diff is saved as a 16.16 fixed-point
 * value. On load it becomes a percentage again by searching near a rounded guess for the exact
 * inverse of percent_to_fixed. Loading also replaces a property outside Left ... Rotate with
 * Alpha.
 */
#include "text/tween_record.h"

#include "display/corvane_layer.h"

namespace corvane {

namespace {
bool is_scale(int32_t p) { return p == CTextTween::XScale || p == CTextTween::YScale; }

// The percentage whose fixed-point form is `fixed`, or the nearest one.
int32_t fixed_to_percent(int32_t fixed) {
    // Rounds half away from zero; the sign-matched bias is needed because int64 division truncates
    // toward zero. For fixed 98304: (9830400 + 32768) / 65536 = 150. The loop then tests 149, 150
    // and 151 against percent_to_fixed.
    const int64_t guess = (int64_t(fixed) * 100 + (fixed >= 0 ? 32768 : -32768)) / 65536;
    for (int64_t p = guess - 1; p <= guess + 1; ++p)
        if (percent_to_fixed(static_cast<int>(p)) == fixed) return static_cast<int32_t>(p);
    return static_cast<int32_t>(guess);
}
} // namespace

void CTweenRecord::serialize(CArchive& ar) const {
    const CTextTween& t = tween;
    ar.write(5, t.property);
    ar.write(8, t.entire);
    ar.write(4, t.ease);
    ar.write(3, is_scale(t.property) ? percent_to_fixed(t.diff) : t.diff);
    ar.write(7, t.time);
    ar.write(6, t.delay);
    ar.write(9, t.randomdelay);
    // The yoyo count is always written as 0, and deserialize never reads id 2.
    ar.write(2, int32_t(0));
    ar.write(1, !t.in);
}

void CTweenRecord::deserialize(CArchive& ar) {
    CTextTween& t = tween;
    (void)ar.read(5, t.property);
    (void)ar.read(8, t.entire);
    (void)ar.read(4, t.ease);
    int32_t diff = t.diff;
    // diff starts as the tween's current value, and it is converted and stored only when the read
    // succeeds.
    if (!ar.read(3, diff)) t.diff = is_scale(t.property) ? fixed_to_percent(diff) : diff;
    (void)ar.read(7, t.time);
    (void)ar.read(6, t.delay);
    (void)ar.read(9, t.randomdelay);
    bool out = !t.in;
    // The archive stores "out", so in is its negation. A failed read keeps t.in.
    if (!ar.read(1, out)) t.in = !out;
    // A property outside the six would index past the setters.
    if (t.property < CTextTween::Left || t.property > CTextTween::Rotate) t.property = CTextTween::Alpha;
}

std::vector<CTweenRecord> to_records(const CTextTweenList& list) {
    return std::vector<CTweenRecord>(list.begin(), list.end());
}

CTextTweenList from_records(const std::vector<CTweenRecord>& records) {
    CTextTweenList list;
    for (const CTweenRecord& r : records) list.push_back(r.tween);
    return list;
}

} // namespace corvane
