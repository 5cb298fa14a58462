#pragma once
// The "s." variables through which the engine publishes its state, and the values the
// boot procedure writes. Every name the engine reads or writes is here; scripts may add
// more "s." names, which are saved with these in system.dat.
#include <cstdint>
#include <span>
#include <string_view>

#include "base/charset.h"

namespace corvane {

class CCorvaneVariables;

namespace sysvar {

inline constexpr std::string_view kEngineVersion = "s.engineversion";
inline constexpr std::string_view kMinimumSupportVersion = "s.minimumsupportversion";
inline constexpr std::string_view kSaveDataVersion = "s.savedataversion";
inline constexpr std::string_view kDataPath = "s.datapath";
inline constexpr std::string_view kSavePath = "s.savepath";
inline constexpr std::string_view kCopyright = "s.copyright";
inline constexpr std::string_view kBuildDate = "s.builddate";
inline constexpr std::string_view kAutoMode = "s.status.automode";
inline constexpr std::string_view kCommandSkip = "s.status.commandskip";
inline constexpr std::string_view kControlSkip = "s.status.controlskip";
inline constexpr std::string_view kAlreadyRead = "s.status.alreadyread";
inline constexpr std::string_view kWindowButton = "s.status.windowbutton";
inline constexpr std::string_view kScreenDirection = "s.status.screendirection";
inline constexpr std::string_view kScreenDirectionPrevious = "s.status.screendirectionprevious";
inline constexpr std::string_view kBgmVol = "s.bgmvol";
inline constexpr std::string_view kSeVol = "s.sevol";
// Followed by an effect channel id.
inline constexpr std::string_view kSeGainPrefix = "s.segain.";
inline constexpr std::string_view kAutoModeWait = "s.automodewait";
inline constexpr std::string_view kClickSkip = "s.clickskip";
inline constexpr std::string_view kCurrentMessageLayer = "s.current_message_layer";
inline constexpr std::string_view kOverflowed = "s.overflowed";
inline constexpr std::string_view kBacklogAnnotation = "s.backlog.annotation";
inline constexpr std::string_view kHttpCancel = "s.http.cancel";
inline constexpr std::string_view kResult = "s.result";

inline constexpr int32_t kEngineVersionValue = 1898;
inline constexpr int32_t kMinimumSupportVersionValue = 1103;
// Also the version field of every save file header.
inline constexpr int32_t kSaveDataVersionValue = 1000;
inline constexpr std::string_view kBuildDateValue = "Tue Feb  3 14:59:56 2015";
// Default of the two master volumes and of the auto-mode wait (ms).
inline constexpr int32_t kDefaultVolume = 1000;
inline constexpr int32_t kDefaultAutoModeWait = 1000;

// The engine's credits, published in s.copyright.
extern const std::string_view kCopyrightText;

struct SystemVariable {
    std::string_view name;  // for s.segain. the prefix of a family
    bool is_int;
};
// All of the above, in the order listed.
std::span<const SystemVariable> all();

} // namespace sysvar

// The script encoding from the configured charset: "utf-8" in any letter case means
// UTF-8, anything else Shift_JIS.
CodePage script_code_page(std::string_view charset);

// Boot, before the saved global and system data are loaded: the defaults a saved value
// may replace (s.bgmvol, s.sevol, s.automodewait).
void write_boot_defaults(CCorvaneVariables& vars);

// Boot, after those data are loaded, so these always win: versions, paths, credits, build
// date, and the four reading-mode status flags cleared.
void write_engine_identity(CCorvaneVariables& vars, std::string_view data_path,
                           std::string_view save_path);

} // namespace corvane
