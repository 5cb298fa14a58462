#pragma once
// A read-only file on disk, opened by a game-data name.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace corvane {

// The disk name of a game-data name: `\` becomes `/` (a byte 0x5C that is the second
// byte of a double-byte character stays), then the game encoding becomes UTF-8.
std::string to_disk_name(std::string_view game_name);

class CFile {
public:
    CFile() = default;
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // A new, unopened object of the same class.
    virtual std::shared_ptr<CFile> clone() const;
    // Closes any open file and opens the game-data name (converted by to_disk_name) for
    // reading. Only regular files open. True on failure; on success stores the name.
    virtual bool open(const char* name);
    // Reads up to `count` bytes; the number read, 0 when not open.
    virtual int read(void* buffer, unsigned count);
    // Origin 0 start, 1 current, 2 end. 0 on success, non-zero on error, -1 when not open.
    virtual int seek(int offset, int origin);
    // The position, -1 when not open.
    virtual int tell();
    // The file's length (the position is unchanged), -1 on error.
    virtual int size();
    // 0 after closing; -1 when nothing was open.
    virtual int close();
    virtual std::string name() const;

    bool is_open() const { return m_handle != nullptr; }
    // Opens a disk path as it is, without any name conversion (paths the system gave
    // us, such as the pack path). True on failure.
    bool open_disk(const std::string& path) { return open_disk(path, path); }
    // The length of the open disk file in 64 bits; -1 when not open.
    int64_t disk_size() const;

protected:
    bool open_disk(const std::string& path, std::string stored_name);
    // 64-bit disk positions, for the pack layer's entry arithmetic.
    bool disk_seek(int64_t position);
    int64_t disk_tell() const;

    std::FILE* m_handle = nullptr;
    std::string m_name;
};

} // namespace corvane
