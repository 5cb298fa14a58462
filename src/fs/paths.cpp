/*
 * Decides where the engine's files live on a POSIX system: the running executable, the main pack,
 * and the save folder. Desktop, documents and pictures ids map to the XDG user folders, and other
 * ids map to XDG_DATA_HOME or its default. The save folder comes from the ini settings and is
 * created on demand. save_file_path confines a script-given name to that folder by resolving "."
 * and ".." textually.
 */
#include "fs/paths.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "base/dynamic_variables.h"
#include "fs/file.h"
#include "fs/file_name.h"

namespace corvane {

namespace {

// True when open_disk reports no failure, that is, when the file can actually be opened.
bool opens(const std::string& path) {
    CFile f;
    return !f.open_disk(path);
}

std::string home_folder() {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to "/".
    return home && *home ? home : "/";
}

// Reads XDG_<NAME>_DIR from user-dirs.dirs ("$HOME/..." or an absolute path).
std::string xdg_user_dir(const char* name, const char* fallback) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string file = (config && *config ? std::string(config) : home_folder() + "/.config") + "/user-dirs.dirs";
    std::ifstream in(file);
    std::string key = std::string("XDG_") + name + "_DIR=";
    std::string line;
    // The first matching line with an absolute value wins. A missing file ends the loop at once
    // and the fallback is used. Example: XDG_DESKTOP_DIR="$HOME/Desktop" becomes <home>/Desktop.
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (v.compare(0, 5, "$HOME") == 0) v = home_folder() + v.substr(5);
        if (!v.empty() && v[0] == '/') return v;
    }
    return home_folder() + "/" + fallback;
}

} // namespace

std::string executable_path() {
    char buf[PATH_MAX];
    // readlink writes no terminator, so n is used as the length. The path is cut at PATH_MAX - 1
    // bytes, and a failure gives "".
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    return std::string(buf, static_cast<size_t>(n));
}

std::string folder_of(const std::string& path) {
    size_t p = path.rfind('/');
    if (p == std::string::npos) return "";
    // "/a" gives "/", "a/b" gives "a", and "a" gives "".
    return p == 0 ? "/" : path.substr(0, p);
}

std::string decide_pack_path(const std::string& executable, const std::string& game_data_path) {
    CFileName exe(executable, '/');
    // Example: executable "/opt/game/run" with game data "/data" tries "/data/run.pfs" first, then
    // "/data/root.pfs".
    std::string named = game_data_path + "/" + exe.stem() + ".pfs";
    if (opens(named)) return named;
    std::string root = game_data_path + "/root.pfs";
    if (opens(root)) return root;
    return executable;
}

std::string special_folder(int csidl) {
    switch (csidl) {
    case 0x00: // desktop
    case 0x10: // desktop folder
    case 0x19: // common desktop folder
        return xdg_user_dir("DESKTOP", "Desktop");
    case 0x05: // my documents
    case 0x2E: // common documents
        return xdg_user_dir("DOCUMENTS", "Documents");
    case 0x27: // my pictures
    case 0x36: // common pictures
        return xdg_user_dir("PICTURES", "Pictures");
    case 0x28: // profile
        return home_folder();
    default: {
        const char* data = std::getenv("XDG_DATA_HOME");
        // Only an absolute XDG_DATA_HOME is used; a relative one falls back to ~/.local/share.
        if (data && *data && data[0] == '/') return data;
        return home_folder() + "/.local/share";
    }
    }
}

bool make_folders(const std::string& path) {
    if (path.empty()) return true;
    bool failed = false;
    // Each prefix ending before a '/' is created, and then the whole path. "a/b/c" makes "a",
    // "a/b" and "a/b/c". Starting at 1 skips the empty prefix of an absolute path.
    for (size_t p = 1; p <= path.size(); ++p) {
        if (p != path.size() && path[p] != '/') continue;
        std::string part = path.substr(0, p);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) failed = true;
    }
    struct stat st{};
    // Errors other than EEXIST count only when the final path is not a directory afterwards. An
    // empty path is a failure.
    return failed && !(stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

bool folder_is_writable(const std::string& folder) {
    std::string pattern = folder + "/.corvane-write-test-XXXXXX";
    // mkstemp picks a unique name and creates the file, so an existing file is never touched. The
    // test file is removed right away.
    int fd = mkstemp(pattern.data());
    if (fd < 0) return false;
    close(fd);
    unlink(pattern.c_str());
    return true;
}

std::string decide_save_path(const std::string& game_data_path) {
    auto& reg = CDynamicVariables::instance();
    const std::string& save = reg.ini.save_path;
    // With no SavePath setting, saves go straight into the game data folder.
    if (save.empty()) return game_data_path;
    int csidl = reg.ini.save_path_csidl;
    // A negative id makes SavePath relative to the game data folder instead of a special folder.
    std::string base = csidl < 0 ? game_data_path : special_folder(csidl);
    std::string folder = base + "/" + to_disk_name(save);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Creation errors are not fatal; saving reports its own failures later.
    (void)make_folders(folder);
    folder_is_writable(folder);
    return folder;
}

std::optional<std::string> save_file_path(const std::string& folder, std::string_view file) {
    const std::string disk = to_disk_name(file);
    if (disk.empty() || disk[0] == '/' || disk.find('\0') != std::string::npos) return std::nullopt;
    // The name's own folders, resolved by their text alone: the result never holds a
    // "..", so the system cannot climb anywhere either.
    std::vector<std::string_view> parts;
    // Looping to start == size also handles the empty part after a trailing '/'. Empty parts from
    // "a//b" are dropped. Example: "a/./b/../c.txt" leaves the parts "a" and "c.txt", giving
    // <folder>/a/c.txt.
    for (size_t start = 0; start <= disk.size();) {
        size_t slash = disk.find('/', start);
        if (slash == std::string::npos) slash = disk.size();
        const std::string_view part(disk.data() + start, slash - start);
        if (part == "..") {
            // A ".." with nothing left to remove would climb above the folder, so the name is
            // refused; "../x" gives nullopt.
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    // A name ending in a separator, ".", or ".." names a folder, not a file.
    const std::string_view last = std::string_view(disk).substr(disk.rfind('/') + 1);
    if (parts.empty() || last.empty() || last == "." || last == "..") return std::nullopt;
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) path += '/';
        path += parts[i];
    }
    return path;
}

std::string save_folder_path(const std::string& folder, const std::string& file) {
    return save_file_path(folder, file).value_or(std::string());
}

} // namespace corvane
