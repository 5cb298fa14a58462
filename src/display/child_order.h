#pragma once
// Names of children in a layer group and dotted paths of them.
#include <string>
#include <string_view>

namespace corvane {

// The drawing order of child names, a strict weak order (in fact total):
//  1. numeric names ("-" optionally, then only decimal digits; the empty name counts as
//     numeric, value 0) come first, by value; names of equal value ("1", "01", "-0")
//     by their bytes, so they stay distinct children;
//  2. then every other name, by its bytes (unsigned).
// Comparing mixed pairs by value only when both are numeric, as a plain rule would, is
// not an order at all ("2" < "10" < "1a" < "2"), and a map built on it loses children.
struct CChildOrder {
    bool operator()(std::string_view a, std::string_view b) const;
    using is_transparent = void;
};

bool is_numeric_name(std::string_view name);

// Splits path at its first dot into head and rest (rest is empty and has_rest false when
// there is no dot). A Shift_JIS lead byte and its trail byte are one character, so a
// trail byte equal to "." does not split.
void split_path(std::string_view path, std::string_view& head, std::string_view& rest, bool& has_rest);

// The most names a layer path may have. Every walk of the tree follows its depth, so a
// path that could build a deeper tree is refused rather than risking the stack.
inline constexpr size_t kMaxPathParts = 64;
// The number of names in path (dots outside double-byte characters, plus one); an
// empty path is one (empty) name. Counting stops a little past kMaxPathParts.
size_t count_path_parts(std::string_view path);

} // namespace corvane
