// Save files: whole files (header and body) or, when the header is refused, the bytes as
// the body of the type the first byte chooses, read into one engine with its layers and
// message layers. Whatever the bytes, the restore ends with the call stack inside its
// limit and the position inside its file or at its end.
#include "fuzz_common.h"

#include <fstream>
#include <memory>
#include <unistd.h>

#include "base/dynamic_variables.h"
#include "engine/corvane.h"
#include "engine/save_data.h"
#include "save/save_file.h"
#include "script/script_cache.h"
#include "stage/picture_subsystems.h"

using namespace corvane;

namespace {

CCorvane& engine() {
    static std::unique_ptr<CCorvane> e = [] {
        static char folder[] = "/tmp/corvane-fuzz-save-XXXXXX";
        if (!mkdtemp(folder) || chdir(folder) != 0) fuzz::broken("no temporary folder");
        std::ofstream("main.iet") << "*top\n[s]\ntext@\n[s]\n";
        std::atexit([] {
            unlink("main.iet");
            if (chdir("/") == 0) rmdir(folder);
        });
        CDynamicVariables settings;
        settings.ini.boot = "main.iet";
        settings.game_data_path = folder;
        // Nothing is written: the save folder does not exist.
        settings.save_data_path = std::string(folder) + "/none";
        auto made = std::make_unique<CCorvane>(settings);
        add_picture_subsystems(*made);
        if (made->boot()) fuzz::broken("boot failed");
        return made;
    }();
    return *e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    CCorvane& e = engine();
    auto block = std::make_shared<const CMemory>(data, size);
    CSaveFileView view;
    if (parse_save_file(block, view)) {
        static const char kTypes[] = {'S', 'G', 'X'};
        e.save_data().read_body(kTypes[data[0] % 3], block, 1, size - 1);
    } else {
        e.save_data().read_body(view.type, view.block, view.body_offset, view.body_size());
    }
    fuzz::check(e.call_stack().size() <= CCorvane::kMaxCallDepth, "call stack past its limit");
    const auto* blocks = e.caret().file.empty() ? nullptr : e.scripts().blocks(e.caret().file);
    if (blocks) fuzz::check(e.caret().index >= 0 && size_t(e.caret().index) <= blocks->size(), "position outside its file");
    return 0;
}
