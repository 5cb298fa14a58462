/*
 * Supplies the atoi-like conversion used for block parameters, and the archive record of a
 * CScriptBlock.
 */
#include "script/script_block.h"

namespace corvane {

int32_t script_atoi(std::string_view text) {
    size_t i = 0, n = text.size();
    while (i < n && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool neg = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
    uint32_t v = 0;
    // Accumulated unsigned so that overflow wraps; "-5" gives v = 5, and 0u - 5 casts back to -5.
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10 + uint32_t(text[i] - '0');
    return static_cast<int32_t>(neg ? 0u - v : v);
}

void CScriptBlock::serialize(CArchive& ar) const {
    ar.write(2, line);
    ar.write(3, name);
    ar.write(4, params);
}

void CScriptBlock::deserialize(CArchive& ar) {
    // A field missing from the record keeps its default.
    (void)ar.read(2, line);
    (void)ar.read(3, name);
    (void)ar.read(4, params);
    // Defaulting to 1 means a record without field 1 is taken as a normal block; only a present
    // field equal to 0 turns it into print.
    int32_t kind = 1;
    if (!ar.read(1, kind) && kind == 0) {
        params.insert_or_assign("data", std::move(name));
        name = "print";
    }
}

} // namespace corvane
