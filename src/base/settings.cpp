/*
 * Turns system.ini values and command-line text into settings. apply_ini_settings walks the
 * kSettings table, looks each key up in section WINDOWS and writes the field through its member
 * pointer. It picks string, bool or integer handling from the field's type, and parse_leading_int
 * does the integer reading. parse_command_line splits a command line into named and numbered
 * arguments.
 */
#include "base/settings.h"

#include <climits>
#include <type_traits>
#include <variant>

#include "base/dynamic_variables.h"

namespace corvane {

namespace {

// The keys of [WINDOWS] and the fields they set.
struct SettingDef {
    const char* key;
    // A pointer to the member that the key sets; the alternative it holds tells apply_ini_settings
    // how to read the value.
    std::variant<bool CIniSettings::*, int32_t CIniSettings::*, std::string CIniSettings::*> field;
};

const SettingDef kSettings[] = {
    {"WIDTH", &CIniSettings::width},
    {"HEIGHT", &CIniSettings::height},
    {"SIDECUT", &CIniSettings::side_cut},
    {"SIDE_PICTURE", &CIniSettings::side_picture},
    {"SURFACE_CACHE_SIZE", &CIniSettings::surface_cache_size},
    {"FONT_CACHE_SIZE", &CIniSettings::font_cache_size},
    {"BOOT", &CIniSettings::boot},
    {"CHARSET", &CIniSettings::charset},
    {"DEBUG_MODE", &CIniSettings::debug_mode},
    {"DEBUG_LEVEL", &CIniSettings::debug_level},
    {"DEBUG_SERVER", &CIniSettings::debug_server},
    {"SCREEN_SAVER", &CIniSettings::screen_saver},
    {"SCREEN_SAVER_TITLE", &CIniSettings::screen_saver_title},
    {"SAVEPATH", &CIniSettings::save_path},
    {"SAVEPATH_CSIDL", &CIniSettings::save_path_csidl},
    {"FRAMELESS", &CIniSettings::frameless},
    {"RESIZABLE", &CIniSettings::resizable},
    {"FIXED_ASPECT_RATIO", &CIniSettings::fixed_aspect_ratio},
    {"FORCE_SOFTWARE_RENDER", &CIniSettings::force_software_render},
};

} // namespace

int parse_leading_int(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // Capping at INT_MAX + 1 keeps the long long from overflowing and lets "-2147483648" still
        // reach INT_MIN, while "2147483648" becomes INT_MAX below.
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    return static_cast<int>(v);
}

void apply_ini_settings(const CIni& ini, CIniSettings& out) {
    const CIni::Section* section = ini.section("WINDOWS");
    if (!section) return;
    for (const auto& s : kSettings) {
        // Keys are matched exactly as written, so a lower-case key in the file is not found.
        auto it = section->find(s.key);
        if (it == section->end()) continue;
        const std::string& value = it->second;
        std::visit(
            [&](auto field) {
                using T = std::remove_reference_t<decltype(out.*field)>;
                // Strings are stored as written, even when empty. A bool is true for any nonzero
                // leading integer, so "-3" is true and "yes" is false.
                if constexpr (std::is_same_v<T, std::string>) {
                    out.*field = value;
                } else if (!value.empty()) {
                    // Boolean and integer keys with an empty value keep their default.
                    if constexpr (std::is_same_v<T, bool>) out.*field = parse_leading_int(value) != 0;
                    else out.*field = parse_leading_int(value);
                }
            },
            s.field);
    }
}

std::map<std::string, std::string> parse_command_line(const std::string& text) {
    std::map<std::string, std::string> args;
    size_t i = 0;
    const size_t n = text.size();
    // Values without a preceding option name are keyed "0", "1" and so on, in order of appearance.
    int positional = 0;
    while (i < n) {
        while (i < n && text[i] == ' ') ++i;
        if (i >= n) break;
        std::string name;
        if (text[i] == '/' || text[i] == '-') {
            ++i;
            size_t start = i;
            while (i < n && text[i] != ' ') ++i;
            name.assign(text, start, i - start);
            if (i < n) {
                while (i < n && text[i] == ' ') ++i;
                // An option followed by another option or by the end gets the empty value.
                if (i >= n || text[i] == '/' || text[i] == '-') {
                    args[name] = "";
                    continue;
                }
            } else {
                args[name] = "";
                continue;
            }
        } else {
            name = std::to_string(positional++);
        }
        char close = ' ';
        // A value may be quoted with " or ' to hold spaces, while an unquoted value ends at the
        // next space. For example, /title 'A B' x gives title = "A B" and 0 = "x".
        if (text[i] == '"' || text[i] == '\'') close = text[i++];
        size_t start = i;
        while (i < n && text[i] != close) ++i;
        std::string value(text, start, i - start);
        if (i < n) {
            ++i;
            while (i < n && text[i] == ' ') ++i;
        }
        args[name] = std::move(value);
    }
    return args;
}

} // namespace corvane
