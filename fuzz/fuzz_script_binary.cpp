// The precompiled script form: any bytes after the signature. What reads must write back
// and read again to the same script.
#include "fuzz_common.h"

#include "script/binary_script.h"

using namespace corvane;

// The fixed header puts every run past the signature check, so every mutation exercises the record
// reader. A true result from read_binary_script means the bytes were refused, which simply ends
// the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The signature is given, so every run reaches the records.
    std::string bytes("CSB\x01", 4);
    bytes += '\0';
    bytes.append(reinterpret_cast<const char*>(data), size);
    fuzz::check(is_binary_script(bytes), "the signature is not recognised");
    CParsedScript script;
    if (read_binary_script(bytes, script)) return 0;
    const int32_t count = static_cast<int32_t>(script.blocks.size());
    // A label or jump target may equal the block count. In a three-block script, index 3 is one
    // past the last block and stands for the end of the file.
    for (const auto& [name, at] : script.labels) fuzz::check(at >= 0 && at <= count, "a label outside the file");
    for (const CScriptBlock& b : script.blocks) {
        // Only the jumping kinds (if, elseif, loop and the hidden goto) must carry a hidden index
        // here; other blocks are not checked.
        if (b.name != "if" && b.name != "elseif" && b.name != "loop" && b.name != kHiddenGoto) continue;
        const std::string* index = b.find(kHiddenIndex);
        fuzz::check(index && script_atoi(*index) >= 0 && script_atoi(*index) <= count, "a jump outside the file");
    }
    // The round trip compares labels and each block's name, line and params. Writing the re-read
    // script must then give the same bytes as the first write.
    const std::string again = write_binary_script(script);
    CParsedScript back;
    fuzz::check(!read_binary_script(again, back), "the written form does not read back");
    fuzz::check(back.labels == script.labels && back.blocks.size() == script.blocks.size(), "the round trip differs");
    for (size_t i = 0; i < back.blocks.size(); ++i)
        fuzz::check(back.blocks[i].name == script.blocks[i].name && back.blocks[i].line == script.blocks[i].line &&
                        back.blocks[i].params == script.blocks[i].params,
                    "a block changed in the round trip");
    fuzz::check(write_binary_script(back) == again, "writing is not stable");
    return 0;
}
