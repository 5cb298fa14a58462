#pragma once
// One row of an effect list as a saved record: 5 property, 8 entire (byte), 4 easing,
// 3 diff (16.16 fixed point for the scales), 7 time, 6 delay, 9 random delay (byte),
// 2 yoyo count (always 0), 1 direction (byte, 1 = "out").
#include <vector>

#include "save/archive.h"
#include "text/text_layer.h"

namespace corvane {

class CTweenRecord : public ISerializable {
public:
    CTweenRecord() = default;
    explicit CTweenRecord(const CTextTween& t) : tween(t) {}
    void serialize(CArchive& ar) const override;
    void deserialize(CArchive& ar) override;

    CTextTween tween;
};

std::vector<CTweenRecord> to_records(const CTextTweenList& list);
CTextTweenList from_records(const std::vector<CTweenRecord>& records);

} // namespace corvane
