#pragma once
// The mask of a rule wipe. A greyscale rule picture says when each pixel changes: as the
// threshold `level` rises, pixels whose rule value it passes show the new picture. With a
// soft edge of `vague` on each side of the threshold, values inside the edge fade in
// proportion to their distance from its upper end:
//   v <= level - vague  -> 255
//   v >= level + vague  -> 0
//   otherwise           -> floor((level + vague - v) * 256 / (2 * vague))
// (the first test wins, so a zero or negative `vague` gives a hard edge).
#include <cstddef>
#include <cstdint>

namespace corvane {

class ISurface;

// One mask value, computed directly from the rule above (the definition).
int rule_mask_value(int v, int level, int vague);

// The mask value of every rule value 0...255 for this threshold and edge.
void make_rule_mask_table(int level, int vague, uint8_t table[256]);

// Maps n rule bytes through the table into every `step`-th byte of out (step 1 for an
// 8-bit mask, 4 with out at byte 3 of the first pixel for the alpha of a 4-byte one).
void map_rule_mask(const uint8_t* rule, size_t n, const uint8_t table[256], uint8_t* out, size_t step);

// Writes the mask of `rule` (format 0) into `mask` (format 0, or format 2 where the alpha
// byte receives it) over the rows and columns both have; calls the mask's update.
void compute_rule_mask(ISurface& rule, ISurface& mask, int level, int vague);

} // namespace corvane
