// The macro file list. Invoking a macro is part of executing a block.
#include <algorithm>

#include "engine/corvane.h"

namespace corvane {

namespace {

void tag_macroadd(CCorvane& e, CScriptBlock& b, bool) {
    auto& files = e.macro_files();
    const std::string& file = b.get("file");
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
}

void tag_macrodel(CCorvane& e, CScriptBlock& b, bool) {
    auto& files = e.macro_files();
    auto it = std::find(files.begin(), files.end(), b.get("file"));
    if (it != files.end()) files.erase(it);
}

} // namespace

void register_macro_tags(CCorvane& e) {
    e.register_tag("macroadd", tag_macroadd);
    e.register_tag("macrodel", tag_macrodel);
}

} // namespace corvane
