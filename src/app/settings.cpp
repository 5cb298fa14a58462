/*
 * Holds the table of start-up settings and fills the dynamic-variable registry from it.
 * store_default_settings writes every entry's default, then apply_ini_settings overwrites those
 * whose key appears in the WINDOWS section of an INI file, so defaults must be stored first for
 * absent keys to have a value. load_system_ini runs both in that order. parse_leading_int reads
 * the numbers for Bool and Int entries, and parse_command_line splits a command line into named
 * switches and numbered positional values.
 */
#include "app/settings.h"

#include <climits>

#include "app/dynamic_variables.h"

namespace corvane {

namespace {

enum class Kind { Bool, Int, String };

// One setting: key is looked up in the INI section, name is where the value goes in the registry;
// Bool and Int entries use int_default, String entries use string_default.
struct SettingDef {
    const char* key;
    const char* name;
    Kind kind;
    int int_default;
    const char* string_default;
};

const SettingDef kSettings[] = {
    {"WIDTH", "ini.Width", Kind::Int, 800, nullptr},
    {"HEIGHT", "ini.Height", Kind::Int, 600, nullptr},
    {"SIDECUT", "ini.SideCut", Kind::Bool, 0, nullptr},
    {"SIDE_PICTURE", "ini.SidePicture", Kind::String, 0, ""},
    {"SURFACE_CACHE_SIZE", "ini.SurfaceCacheSize", Kind::Int, 0, nullptr},
    {"FONT_CACHE_SIZE", "ini.FontCacheSize", Kind::Int, 0, nullptr},
    {"BOOT", "ini.Boot", Kind::String, 0, "main.iet"},
    {"CHARSET", "ini.Charset", Kind::String, 0, "Shift_JIS"},
    {"DEBUG_MODE", "ini.DebugMode", Kind::Int, 0, nullptr},
    {"DEBUG_LEVEL", "ini.DebugLevel", Kind::Int, 0, nullptr},
    {"DEBUG_SERVER", "ini.DebugServer", Kind::Int, 0, nullptr},
    {"SCREEN_SAVER", "ini.ScreenSaver", Kind::Bool, 0, nullptr},
    {"SCREEN_SAVER_TITLE", "ini.ScreenSaverTitle", Kind::String, 0, ""},
    {"SAVEPATH", "ini.SavePath", Kind::String, 0, ""},
    {"SAVEPATH_CSIDL", "ini.SavePathCSIDL", Kind::Int, -1, nullptr},
    {"FRAMELESS", "ini.Frameless", Kind::Bool, 0, nullptr},
    {"RESIZABLE", "ini.Resizable", Kind::Bool, 0, nullptr},
    {"FIXED_ASPECT_RATIO", "ini.FixedAspectRatio", Kind::Bool, 0, nullptr},
    {"FORCE_SOFTWARE_RENDER", "ini.ForceSoftwareRender", Kind::Bool, 0, nullptr},
};

} // namespace

// Skips leading whitespace, reads an optional sign and the digits, and stops at the first other
// character, so "12abc" gives 12 and an empty text gives 0. The magnitude is held at INT_MAX + 1
// while reading, so "-99999999999" gives INT_MIN and "99999999999" gives INT_MAX.
int parse_leading_int(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    return static_cast<int>(v);
}

void store_default_settings() {
    auto& reg = CDynamicVariables::instance();
    for (const auto& s : kSettings) {
        switch (s.kind) {
        case Kind::Bool: reg.set_bool(s.name, s.int_default != 0); break;
        case Kind::Int: reg.set_int(s.name, s.int_default); break;
        case Kind::String: reg.set_string(s.name, s.string_default); break;
        }
    }
}

void apply_ini_settings(const CIni& ini) {
    const CIni::Section* section = ini.section("WINDOWS");
    if (!section) return;
    auto& reg = CDynamicVariables::instance();
    for (const auto& s : kSettings) {
        auto it = section->find(s.key);
        if (it == section->end()) continue;
        const std::string& value = it->second;
        switch (s.kind) {
        case Kind::Bool:
            // An empty value keeps the default stored earlier, whereas a String entry below takes
            // even an empty value.
            if (!value.empty()) reg.set_bool(s.name, parse_leading_int(value) != 0);
            break;
        case Kind::Int:
            if (!value.empty()) reg.set_int(s.name, parse_leading_int(value));
            break;
        case Kind::String: reg.set_string(s.name, value); break;
        }
    }
}

void load_system_ini() {
    store_default_settings();
    CIni ini;
    // When load returns true the defaults stay as they are.
    if (!ini.load("system.ini")) apply_ini_settings(ini);
}

// A token starting with / or - names a switch whose value is the next token, or empty when the
// next token is another switch or the line ends; other tokens go under "0", "1" and so on. A value
// may be quoted with " or ', and an unclosed quote runs to the end. For "/s 5 -p 'a b' x", s is
// "5", p is "a b" and 0 is "x"; a repeated name keeps its last value.
std::map<std::string, std::string> parse_command_line(const std::string& text) {
    std::map<std::string, std::string> args;
    size_t i = 0;
    const size_t n = text.size();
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
                // A value cannot begin with / or -: such a token is read as the next switch.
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
