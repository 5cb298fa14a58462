// Script text: the parser in each encoding, with line-tag definitions and automatic
// insertions reachable from the input. Every jump the parser makes must land inside the
// file, every label too, and the binary form must carry the result over unchanged.
#include "fuzz_common.h"

#include "base/ini.h"
#include "script/binary_script.h"
#include "script/script_parser.h"

using namespace corvane;

namespace {

const CIni& tag_definitions() {
    static const CIni ini = [] {
        CIni i;
        i.parse("[bg]\n0=file\n1=time\n[say]\n0=data\n[wait]\n0=time\n");
        return i;
    }();
    return ini;
}

bool same(const CParsedScript& a, const CParsedScript& b) {
    if (a.labels != b.labels || a.blocks.size() != b.blocks.size()) return false;
    for (size_t i = 0; i < a.blocks.size(); ++i) {
        const CScriptBlock &x = a.blocks[i], &y = b.blocks[i];
        if (x.name != y.name || x.line != y.line || x.params != y.params) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const CodePage cp = static_cast<CodePage>(data[0] % 3);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);  // exactly sized

    CScriptParser parser(cp, (data[0] & 4) ? std::optional<CIni>(tag_definitions()) : std::nullopt);
    CParsedScript script;
    parser.parse(text, script);

    const int32_t count = static_cast<int32_t>(script.blocks.size());
    for (const CScriptBlock& b : script.blocks) {
        const std::string* index = b.find(kHiddenIndex);
        if (b.name == "if" || b.name == "elseif" || b.name == "loop" || b.name == kHiddenGoto)
            fuzz::check(index != nullptr, "a jump without a target");
        if (index) {
            const int32_t target = script_atoi(*index);
            fuzz::check(target >= 0 && target <= count, "a jump outside the file");
        }
    }
    for (const auto& [name, at] : script.labels) fuzz::check(at >= 0 && at <= count, "a label outside the file");

    CParsedScript back;
    fuzz::check(!read_binary_script(write_binary_script(script), back), "the binary form does not read back");
    fuzz::check(same(script, back), "the binary form changed the script");
    return 0;
}
