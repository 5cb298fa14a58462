#pragma once
// A read-only file on disk, opened by a game-data name.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace corvane {

// The disk name of a game-data name: `\` becomes `/` (a byte 0x5C that is the second
// byte of a double-byte character stays), then the game encoding becomes UTF-8.
std::string to_disk_name(std::string_view game_name);

// The largest file read whole into memory (scripts, settings, pictures): a larger one
// fails to load rather than ask for that much memory at once.
constexpr int64_t kMaxWholeFileSize = INT32_MAX;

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
    [[nodiscard]] virtual bool open(const char* name);
    // Sizes and positions are 64-bit: game files may pass 2 GiB.
    // Reads up to `count` bytes; the number read, 0 when not open.
    virtual uint64_t read(void* buffer, uint64_t count);
    // Origin 0 start, 1 current, 2 end. 0 on success, non-zero on error, -1 when not open.
    [[nodiscard]] virtual int seek(int64_t offset, int origin);
    // The position, -1 when not open.
    virtual int64_t tell();
    // The file's length (the position is unchanged), -1 on error.
    virtual int64_t size();
    // 0 after closing; -1 when nothing was open.
    virtual int close();
    virtual std::string name() const;

    bool is_open() const { return m_handle != nullptr; }
    // Opens a disk path as it is, without any name conversion (paths the system gave
    // us, such as the pack path). True on failure.
    [[nodiscard]] bool open_disk(const std::string& path) { return open_disk(path, path); }
    // The length of the open disk file; -1 when not open.
    int64_t disk_size() const;

protected:
    [[nodiscard]] bool open_disk(const std::string& path, std::string stored_name);
    // Positions in the disk file, for the pack layer's entry arithmetic.
    [[nodiscard]] bool disk_seek(int64_t position);
    int64_t disk_tell() const;

    std::FILE* m_handle = nullptr;
    std::string m_name;
};

} // namespace corvane
