/*
 * Writes a save as a header (three magic bytes, the type character, a little-endian version) and
 * the body through a per-process temporary file that is synced and then renamed over the target.
 * Reads a save whole into one block and checks its header. The fault hook, when set, makes the
 * open, write, sync or rename step fail on request.
 */
#include "save/save_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

void make_parent_folders(const std::string& path) {
    // Creates each prefix ending before a slash, from index 1 so a leading slash yields no empty
    // name; errors are ignored and surface when the open fails.
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0755);  // an existing one is fine
}

bool write_all(int fd, const uint8_t* data, size_t size) {
    // write may take only part of the buffer, so the loop continues where it stopped and retries
    // interrupted calls.
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return true;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return false;
}

bool fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return true;
}

} // namespace

bool write_save_file(const std::string& path, char type, const CConstMemoryPtr& body, std::string* error,
                     const SaveFaultHook& fault) {
    auto faulty = [&](std::string_view step) { return fault && fault(step); };
    if (path.empty()) return fail(error, "no file name");
    make_parent_folders(path);
    // A name of its own per process, so that two engines never share a temporary file.
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    int fd = faulty("open") ? -1 : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(error, temp + ": " + std::strerror(errno ? errno : EIO));

    uint8_t header[kSaveHeaderSize] = {'B', 'O', 'W', static_cast<uint8_t>(type)};
    const uint32_t v = static_cast<uint32_t>(kSaveFileVersion);
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<uint8_t>(v >> (8 * i));
    bool bad = faulty("write") || write_all(fd, header, sizeof header) ||
               (body && body->size() && write_all(fd, body->data(), body->size()));
    std::string what = bad ? "write" : "";
    if (!bad && (faulty("sync") || ::fsync(fd) != 0)) {
        bad = true;
        what = "sync";
    }
    // close runs on every path; its error counts only when no earlier step failed.
    if (::close(fd) != 0 && !bad) {
        bad = true;
        what = "close";
    }
    // Renaming last means a failure at any step leaves the previous save in place.
    if (!bad && (faulty("rename") || std::rename(temp.c_str(), path.c_str()) != 0)) {
        bad = true;
        what = "rename";
    }
    if (bad) {
        ::unlink(temp.c_str());
        return fail(error, path + ": " + what + " failed");
    }
    return false;
}

bool parse_save_file(CConstMemoryPtr block, CSaveFileView& out) {
    if (!block || block->size() < kSaveHeaderSize) return true;
    const uint8_t* p = block->data();
    if (std::memcmp(p, "BOW", 3) != 0) return true;
    const int32_t version =
        static_cast<int32_t>(uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24);
    // Integer division accepts versions 1000 to 1099: 1003 / 100 is 10, while 1100 gives 11 and is
    // refused.
    if (version / 100 != 10) return true;
    // out is written only after every check passes.
    out.type = static_cast<char>(p[3]);
    out.version = version;
    out.block = std::move(block);
    out.body_offset = kSaveHeaderSize;
    return false;
}

bool read_save_file(const std::string& path, CSaveFileView& out) {
    if (path.empty()) return true;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return true;
    struct stat st{};
    // The size is checked before allocating, so a huge or non-regular file is refused unread.
    if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<uint64_t>(st.st_size) > kMaxSaveFileSize) {
        std::fclose(f);
        return true;
    }
    auto block = std::make_shared<CMemory>(static_cast<size_t>(st.st_size));
    const size_t got = block->size() ? std::fread(block->data(), 1, block->size(), f) : 0;
    std::fclose(f);
    // An empty file passes here and is refused by the header check.
    if (got != block->size()) return true;
    return parse_save_file(std::move(block), out);
}

} // namespace corvane
