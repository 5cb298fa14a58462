/*
 * Defines the credits text and the table of system variables the engine knows, picks the script
 * encoding from a charset name, and writes two groups of boot values into a variable store.
 * write_boot_defaults holds values a loaded save may replace, and write_engine_identity holds
 * values that must hold after loading. The boot sequence therefore calls them before and after the
 * load, in that order.
 */
#include "vars/system_variables.h"

#include "vars/corvane_variables.h"

namespace corvane {

namespace sysvar {

const std::string_view kCopyrightText =
    "Corvane script engine\n"
    "Copyright (C) The Corvane developers\n"
    "\n"
    "This engine uses:\n"
    "Lua 5.1 - Copyright (C) 1994-2012 Lua.org, PUC-Rio\n"
    "libpng - Copyright (C) the PNG Reference Library authors\n"
    "zlib - Copyright (C) Jean-loup Gailly and Mark Adler\n"
    "libjpeg - Copyright (C) the Independent JPEG Group\n"
    "FreeType - Copyright (C) The FreeType Project\n"
    "libogg, libvorbis - Copyright (C) Xiph.Org Foundation\n";

namespace {

// Each entry pairs a name with whether it holds a number (true) or text (false); the kSeGainPrefix
// entry stands for a whole family of names.
constexpr SystemVariable kAll[] = {
    {kEngineVersion, true},
    {kMinimumSupportVersion, true},
    {kSaveDataVersion, true},
    {kDataPath, false},
    {kSavePath, false},
    {kCopyright, false},
    {kBuildDate, false},
    {kAutoMode, true},
    {kCommandSkip, true},
    {kControlSkip, true},
    {kAlreadyRead, true},
    {kWindowButton, true},
    {kScreenDirection, true},
    {kScreenDirectionPrevious, true},
    {kBgmVol, true},
    {kSeVol, true},
    {kSeGainPrefix, true},
    {kAutoModeWait, true},
    {kClickSkip, true},
    {kCurrentMessageLayer, false},
    {kOverflowed, true},
    {kBacklogAnnotation, false},
    {kHttpCancel, true},
    {kResult, false},
};

} // namespace

std::span<const SystemVariable> all() { return kAll; }

} // namespace sysvar

// Only an exact five-byte match counts: "UTF-8" and "Utf-8" give Utf8, while "utf8" or " utf-8"
// fail the length or byte test and give ShiftJis. Only ASCII capitals are folded to lower case.
CodePage script_code_page(std::string_view charset) {
    constexpr std::string_view utf8 = "utf-8";
    if (charset.size() != utf8.size()) return CodePage::ShiftJis;
    for (size_t i = 0; i < utf8.size(); ++i) {
        char c = charset[i];
        if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
        if (c != utf8[i]) return CodePage::ShiftJis;
    }
    return CodePage::Utf8;
}

void write_boot_defaults(CCorvaneVariables& vars) {
    vars.set_int(sysvar::kBgmVol, sysvar::kDefaultVolume);
    vars.set_int(sysvar::kSeVol, sysvar::kDefaultVolume);
    vars.set_int(sysvar::kAutoModeWait, sysvar::kDefaultAutoModeWait);
}

void write_engine_identity(CCorvaneVariables& vars, std::string_view data_path,
                           std::string_view save_path) {
    vars.set_int(sysvar::kEngineVersion, sysvar::kEngineVersionValue);
    vars.set_int(sysvar::kMinimumSupportVersion, sysvar::kMinimumSupportVersionValue);
    vars.set_int(sysvar::kSaveDataVersion, sysvar::kSaveDataVersionValue);
    vars.set_string(sysvar::kDataPath, data_path);
    vars.set_string(sysvar::kSavePath, save_path);
    vars.set_string(sysvar::kCopyright, sysvar::kCopyrightText);
    vars.set_string(sysvar::kBuildDate, sysvar::kBuildDateValue);
    // The four reading-mode flags are cleared on every boot, overwriting whatever the loaded data
    // held.
    vars.set_int(sysvar::kAutoMode, 0);
    vars.set_int(sysvar::kCommandSkip, 0);
    vars.set_int(sysvar::kControlSkip, 0);
    vars.set_int(sysvar::kAlreadyRead, 0);
}

} // namespace corvane
