#pragma once
// The `var` tag: `[var name=N data=TEXT]` stores a text; `[var name=N system=F ...]` runs
// the function F of the function table and writes its result under N (lists in the
// array form N.0, N.1, ..., N.size).
//
// Each engine has its own table. The functions that only read the store, text, time and
// files are built in; those that read the screen, the message layers, the backlog, the
// layer tree or the sound channels belong to those subsystems, which add them when they
// register their tags. Until then `var` reports such a function as not available
// instead of writing a made-up value.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane {

class CCorvane;
class CCorvaneVariables;
class CScriptBlock;

// Reads the block's parameters (already expanded) and writes the result under `name`;
// failures go to the debug log, as for any tag.
// It may carry state of its own.
using VarFunction = std::function<void(CCorvane& engine, const CScriptBlock& block, const std::string& name)>;

class CVarFunctions {
public:
    // Adds, or replaces, the function run by `[var system=SYSTEM]`; an empty one removes it.
    void add(const std::string& system, VarFunction fn);
    // Adds unless a function of that name is there already.
    void add_if_absent(const std::string& system, VarFunction fn);
    // The function of that name, or null.
    const VarFunction* find(std::string_view system) const;

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, VarFunction, Hash, std::equal_to<>> m_table;
};

// Helpers for functions that write lists.
// name.size = the count, name.0 ... = the items; entries past the count stay.
void write_var_array(CCorvaneVariables& vars, const std::string& name, const std::vector<std::string>& items);
// The text form of a tag that `explode` with its defaults splits again: the name, then
// for each parameter in byte order of its name "," name "," value, with "\" put
// before every "," of the value.
std::string tag_text_form(const CScriptBlock& block);
// A flag parameter: present and not "0".
bool var_flag(const CScriptBlock& block, const std::string& key);

// The built-in functions that need the operating system (encodings, time, files, fonts);
// a function a subsystem registered under the same name stays.
void add_os_var_functions(CVarFunctions& table);

} // namespace corvane
