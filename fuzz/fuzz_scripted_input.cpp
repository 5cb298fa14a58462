// The scripted-input file of the front end: every line form, and the frames asked for.
#include "fuzz_common.h"

#include <climits>

#include "platform/scripted_input.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CScriptedInput input;
    std::vector<std::string> errors;
    input.parse(std::string(reinterpret_cast<const char*>(data), size), errors);
    for (long frame : {0L, 1L, 2L, 100L, LONG_MAX - 1, LONG_MAX})
        for (const ScriptedEvent& e : input.events(frame)) fuzz::check(e.text.size() <= size, "an event longer than its file");
    return 0;
}
