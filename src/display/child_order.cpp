/*
 * Implements the order of child names in a layer group and the splitting of dotted layer paths.
 * CChildOrder compares numeric names by value through compare_numeric, which works on digit
 * strings so names of any length compare without overflow. split_path and count_path_parts walk
 * the path by whole characters of the game code page.
 */
#include "display/child_order.h"

#include "base/charset.h"

namespace corvane {

bool is_numeric_name(std::string_view name) {
    // The empty name and a lone "-" both pass as numeric.
    size_t i = !name.empty() && name[0] == '-' ? 1 : 0;
    for (; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

namespace {

// Compares the values of two numeric names without converting them (any length).
int compare_numeric(std::string_view a, std::string_view b) {
    auto digits = [](std::string_view s, bool& negative) {
        negative = !s.empty() && s[0] == '-';
        if (negative) s.remove_prefix(1);
        while (!s.empty() && s[0] == '0') s.remove_prefix(1);
        if (s.empty()) negative = false;  // -0 is 0
        return s;
    };
    bool na, nb;
    const std::string_view da = digits(a, na), db = digits(b, nb);
    if (na != nb) return na ? -1 : 1;
    int mag = 0;
    // With leading zeros gone, the longer digit string has the larger magnitude: "0120" against
    // "99" compares "120" with "99" and gives 1.
    if (da.size() != db.size()) mag = da.size() < db.size() ? -1 : 1;
    else if (const int c = da.compare(db); c != 0) mag = c < 0 ? -1 : 1;
    // For two negative values, the larger magnitude is the smaller value.
    return na ? -mag : mag;
}

} // namespace

bool CChildOrder::operator()(std::string_view a, std::string_view b) const {
    const bool na = is_numeric_name(a), nb = is_numeric_name(b);
    // When exactly one name is numeric, that one sorts first.
    if (na != nb) return na;
    if (na) {
        const int c = compare_numeric(a, b);
        if (c != 0) return c < 0;
    }
    return a < b;
}

void split_path(std::string_view path, std::string_view& head, std::string_view& rest, bool& has_rest) {
    const CodePage cp = game_code_page();
    const char* begin = path.data();
    const char* end = begin + path.size();
    for (const char* p = begin; p < end;) {
        const size_t n = char_length(cp, p, end);
        if (n == 1 && *p == '.') {
            head = path.substr(0, size_t(p - begin));
            rest = path.substr(size_t(p - begin) + 1);
            has_rest = true;
            return;
        }
        p += n;
    }
    head = path;
    rest = {};
    has_rest = false;
}

size_t count_path_parts(std::string_view path) {
    size_t parts = 1;
    std::string_view head, rest;
    bool has_rest = true;
    // The loop stops once parts passes kMaxPathParts, so a longer path returns kMaxPathParts + 1.
    while (parts <= kMaxPathParts) {
        split_path(path, head, rest, has_rest);
        if (!has_rest) break;
        ++parts;
        path = rest;
    }
    return parts;
}

} // namespace corvane
