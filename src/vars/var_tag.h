#pragma once
// The `var` tag: `[var name=N data=TEXT]` stores a text; `[var name=N system=F ...]` runs
// the function F of the function table and writes its result under N (lists in the
// array form N.0, N.1, ..., N.size).
//
// The table is process-wide. The functions that only read the store, text, time and
// files are built in; those that read the screen, the message layers, the backlog, the
// layer tree or the sound channels belong to those subsystems, which add them with
// register_var_function when they register their tags. Until then `var` reports such a
// function as not available instead of writing a made-up value.
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class CCorvane;
class CCorvaneVariables;
class CScriptBlock;

// Reads the block's parameters (already expanded) and writes the result under `name`;
// failures go to the debug log, as for any tag.
using VarFunction = void (*)(CCorvane& engine, const CScriptBlock& block, const std::string& name);

// Adds, or replaces, the function run by `[var system=SYSTEM]`; nullptr removes it.
void register_var_function(const std::string& system, VarFunction fn);
// The function of that name, or nullptr.
VarFunction find_var_function(const std::string& system);

// Helpers for functions that write lists.
// name.size = the count, name.0 ... = the items; entries past the count stay.
void write_var_array(CCorvaneVariables& vars, const std::string& name, const std::vector<std::string>& items);
// The text form of a tag that `explode` with its defaults splits again: the name, then
// for each parameter in byte order of its name "," name "," value, with "\" put
// before every "," of the value.
std::string tag_text_form(const CScriptBlock& block);
// A flag parameter: present and not "0".
bool var_flag(const CScriptBlock& block, const std::string& key);

// The built-in functions that need the operating system (encodings, time, files, fonts),
// handed to `add`, which keeps any function a subsystem registered under the same name.
void add_os_var_functions(void (*add)(const char* system, VarFunction fn));

} // namespace corvane
