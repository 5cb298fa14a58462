/*
 * Reports whether /dev/dri holds a card* or renderD* node, or /dev holds an nvidia* node, reading
 * the directories without exceptions.
 */
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/gl_context.h"

namespace corvane {

bool has_gpu_device() {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const char* dir : {"/dev/dri", "/dev"}) {
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const bool node = std::string(dir) == "/dev/dri" ? (name.rfind("card", 0) == 0 || name.rfind("renderD", 0) == 0)
                                                             : name.rfind("nvidia", 0) == 0;
            if (node) return true;
        }
        // A missing or unreadable directory only ends its own scan; the error is cleared before
        // the next directory.
        ec.clear();
    }
    return false;
}

} // namespace corvane
