#include "fs/file.h"

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/charset.h"

namespace corvane {

std::string to_disk_name(std::string_view game_name) {
    std::string out(game_name);
    bool ascii = true;
    for (unsigned char c : out)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        for (char& c : out)
            if (c == '\\') c = '/';
        return out;
    }
    const CodePage cp = game_code_page();
    char* p = out.data();
    char* end = p + out.size();
    while (p < end) {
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
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    m_handle = fdopen(fd, "rb");
    if (!m_handle) {
        ::close(fd);
        return true;
    }
    m_name = std::move(stored_name);
    return false;
}

int CFile::read(void* buffer, unsigned count) {
    if (!m_handle || count == 0) return 0;
    size_t n = count > unsigned(INT_MAX) ? size_t(INT_MAX) : count;
    return static_cast<int>(std::fread(buffer, 1, n, m_handle));
}

int CFile::seek(int offset, int origin) {
    if (!m_handle) return -1;
    int whence;
    switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: return -1;
    }
    return fseeko(m_handle, offset, whence) == 0 ? 0 : -1;
}

int CFile::tell() {
    if (!m_handle) return -1;
    int64_t pos = disk_tell();
    return pos < 0 || pos > INT_MAX ? -1 : static_cast<int>(pos);
}

int CFile::size() {
    int64_t n = disk_size();
    return n < 0 || n > INT_MAX ? -1 : static_cast<int>(n);
}

int CFile::close() {
    m_name.clear();
    if (!m_handle) return -1;
    std::fclose(m_handle);
    m_handle = nullptr;
    return 0;
}

std::string CFile::name() const { return m_name; }

bool CFile::disk_seek(int64_t position) {
    return !m_handle || position < 0 || fseeko(m_handle, static_cast<off_t>(position), SEEK_SET) != 0;
}

int64_t CFile::disk_tell() const {
    return m_handle ? static_cast<int64_t>(ftello(m_handle)) : -1;
}

int64_t CFile::disk_size() const {
    if (!m_handle) return -1;
    struct stat st;
    if (fstat(fileno(m_handle), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

} // namespace corvane
