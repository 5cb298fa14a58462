/*
 * Opens game-data files on disk read-only behind a stdio handle with 64-bit positions.
 * to_disk_name turns a game name into a disk path; open converts the name and hands it to
 * open_disk, which accepts only regular files and stores the name only on success. The disk_*
 * helpers give raw positions in the disk file, apart from the public seek, tell and size that
 * subclasses override. As elsewhere in the engine, opening returns true on failure.
 */
#include "fs/file.h"

#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/charset.h"

namespace corvane {

// fseeko and ftello take off_t, so a 32-bit off_t would truncate the int64_t positions cast to it.
static_assert(sizeof(off_t) == 8, "positions past 2 GiB need a 64-bit off_t");

std::string to_disk_name(std::string_view game_name) {
    std::string out(game_name);
    bool ascii = true;
    for (unsigned char c : out)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    // A name with no byte of 0x80 or above cannot contain a double-byte character, so a plain byte
    // swap is enough and no conversion is needed.
    if (ascii) {
        for (char& c : out)
            if (c == '\\') c = '/';
        return out;
    }
    const CodePage cp = game_code_page();
    char* p = out.data();
    char* end = p + out.size();
    while (p < end) {
        // Stepping by whole characters means a 0x5C trail byte is part of an n == 2 step and is
        // never taken for a separator.
        size_t n = char_length(cp, p, end);
        if (n == 1 && *p == '\\') *p = '/';
        p += n;
    }
    return to_utf8(cp, out);
}

CFile::~CFile() {
    if (m_handle) std::fclose(m_handle);
}

std::shared_ptr<CFile> CFile::clone() const { return std::make_shared<CFile>(); }

bool CFile::open(const char* name) {
    // A null name only closes the file and still reports failure.
    if (!name) {
        close();
        return true;
    }
    return open_disk(to_disk_name(name), name);
}

bool CFile::open_disk(const std::string& path, std::string stored_name) {
    close();
    if (path.empty()) return true;
    // Non-blocking so that a FIFO cannot stall us; anything but a regular file (a
    // directory above all, which fopen would accept) is refused.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return true;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return true;
    }
    // Once the file is known to be regular, non-blocking is cleared so reads behave normally; if
    // F_GETFL fails the flag stays.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    m_handle = fdopen(fd, "rb");
    // fdopen did not take the descriptor, so it is closed here.
    if (!m_handle) {
        ::close(fd);
        return true;
    }
    m_name = std::move(stored_name);
    return false;
}

uint64_t CFile::read(void* buffer, uint64_t count) {
    if (!m_handle || count == 0) return 0;
    // Clamps the count where size_t is narrower than 64 bits; fread then reads at most that much.
    const size_t n = count > SIZE_MAX ? SIZE_MAX : size_t(count);
    return std::fread(buffer, 1, n, m_handle);
}

int CFile::seek(int64_t offset, int origin) {
    if (!m_handle) return -1;
    int whence;
    switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: return -1;
    }
    return fseeko(m_handle, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

// Going through the disk helpers gives -1 when nothing is open.
int64_t CFile::tell() { return disk_tell(); }

int64_t CFile::size() { return disk_size(); }

int CFile::close() {
    // The name is cleared even when nothing was open.
    m_name.clear();
    if (!m_handle) return -1;
    std::fclose(m_handle);
    m_handle = nullptr;
    return 0;
}

std::string CFile::name() const { return m_name; }

bool CFile::disk_seek(int64_t position) {
    // True on failure: not open, a negative position, or fseeko refusing.
    return !m_handle || position < 0 || fseeko(m_handle, static_cast<off_t>(position), SEEK_SET) != 0;
}

int64_t CFile::disk_tell() const {
    return m_handle ? static_cast<int64_t>(ftello(m_handle)) : -1;
}

int64_t CFile::disk_size() const {
    if (!m_handle) return -1;
    struct stat st;
    // fstat gives the length without moving the read position, unlike seeking to the end.
    if (fstat(fileno(m_handle), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

} // namespace corvane
