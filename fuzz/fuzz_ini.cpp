// system.ini and tag.ini: the configuration reader in each encoding, the settings taken
// from its WINDOWS section, the command-line parser on the same bytes, and the reader's
// sections used as line-tag definitions by the script parser.
#include "fuzz_common.h"

#include "base/dynamic_variables.h"
#include "base/ini.h"
#include "base/settings.h"
#include "script/script_parser.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const CodePage cp = static_cast<CodePage>(data[0] % 3);
    // Read whole and terminated, as the engine reads both files.
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    CIni ini;
    ini.parse(text.c_str(), cp);
    CIniSettings settings;
    apply_ini_settings(ini, settings);
    parse_command_line(text);

    // A line tag for every section, with as many values as it defines keys.
    std::string script;
    for (const auto& [name, keys] : ini.sections()) {
        if (name.empty() || name.find_first_of("\n\r ,") != std::string::npos) continue;
        script += name;
        for (size_t i = 0; i <= keys.size() && i < 8; ++i) script += i ? ",v" : " v";
        script += '\n';
        if (script.size() > 4096) break;
    }
    CScriptParser parser(cp, ini);
    CParsedScript parsed;
    parser.parse(script, parsed);
    return 0;
}
