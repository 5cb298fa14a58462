#include "gfx/rule_mask.h"

#include <algorithm>

#include "gfx/surface.h"

namespace corvane {

int rule_mask_value(int v, int level, int vague) {
    // 64-bit: scripts may give any 32-bit vague, and the threshold runs past both ends.
    const int64_t low = int64_t(level) - vague, high = int64_t(level) + vague;
    if (v <= low) return 255;
    if (v >= high) return 0;
    // Here low < v < high, so vague > 0 and 0 < high - v < 2 * vague: the quotient is
    // below 256. Exact integer division instead of a floating-point step of 256/(2*vague),
    // which can land just below a whole number.
    return int((high - v) * 128 / vague);
}

void make_rule_mask_table(int level, int vague, uint8_t table[256]) {
    for (int v = 0; v < 256; ++v) table[v] = uint8_t(rule_mask_value(v, level, vague));
}

void map_rule_mask(const uint8_t* rule, size_t n, const uint8_t table[256], uint8_t* out, size_t step) {
    size_t i = 0;
    if (step == 1) {
        // Independent lookups, four at a time, so that loads overlap.
        for (; i + 4 <= n; i += 4) {
            const uint8_t a = table[rule[i]], b = table[rule[i + 1]];
            const uint8_t c = table[rule[i + 2]], d = table[rule[i + 3]];
            out[i] = a;
            out[i + 1] = b;
            out[i + 2] = c;
            out[i + 3] = d;
        }
    }
    for (; i < n; ++i) out[i * step] = table[rule[i]];
}

void compute_rule_mask(ISurface& rule, ISurface& mask, int level, int vague) {
    if (rule.get_format() != PixelFormat::Grey) return;
    const PixelFormat mf = mask.get_format();
    if (mf != PixelFormat::Grey && mf != PixelFormat::Alpha) return;
    uint8_t table[256];
    make_rule_mask_table(level, vague, table);
    const int w = std::min(rule.get_width(), mask.get_width());
    const int h = std::min(rule.get_height(), mask.get_height());
    CSurfaceLock rule_lock(rule);
    CSurfaceLock mask_lock(mask);
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = rule.get_row(y);
        uint8_t* dst = mask.get_row(y);
        if (!src || !dst) break;
        if (mf == PixelFormat::Grey) map_rule_mask(src, size_t(w), table, dst, 1);
        else map_rule_mask(src, size_t(w), table, dst + 3, 4);
    }
    mask.update();
}

} // namespace corvane
