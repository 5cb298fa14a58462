#pragma once
// The system.ini keys, their setting names and defaults, and the command-line parser.
#include <map>
#include <string>

#include "base/dynamic_variables.h"
#include "base/ini.h"

namespace corvane {

// Overwrites `out` with the values of section WINDOWS. Boolean and integer keys with an
// empty value keep their value; strings take the value as it is.
void apply_ini_settings(const CIni& ini, CIniSettings& out);

// Splits command-line text (without the program name) into options and positional
// values; a later duplicate replaces an earlier one.
std::map<std::string, std::string> parse_command_line(const std::string& text);

// Integer parsing as the configuration does it: a leading decimal integer, 0 when there
// is none; saturates instead of overflowing.
int parse_leading_int(const std::string& text);

} // namespace corvane
