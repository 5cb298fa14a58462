/*
 * Builds pack archives in memory and writes them in the pf0 to pf3 layouts, either as a file of
 * their own or appended to a copy of an executable. Entries sit in a name-ordered map, and that
 * order fixes both the index and the data layout. header_size, header_bytes and write_to each walk
 * the map the same way, so an entry's offset in the index matches where its bytes land. Output
 * goes through CAtomicOutput, so a failed write removes its `.part` file and leaves any existing
 * target untouched.
 */
#include "fs/pack_writer.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "base/byte_reader.h"
#include "save/archive.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// The fixed width of a pf0 name field, which includes a zero terminator; check therefore refuses
// names of 260 bytes or more. Each pf0 index entry is this field plus two u32 values, 268 bytes in
// all.
constexpr size_t kPf0NameSize = 260;

std::string errno_text() { return std::strerror(errno); }

// True on failure. A size of 0 reports success without calling fwrite.
[[nodiscard]] bool write_all(std::FILE* out, const void* data, size_t size) {
    return size && std::fwrite(data, 1, size, out) != size;
}

// Copies exactly `size` bytes of the file at `path` to `out`. True on failure.
[[nodiscard]] bool copy_file_bytes(const std::string& path, int64_t size, std::FILE* out, std::string& error) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        error = "cannot read " + path + ": " + errno_text();
        return true;
    }
    // Copies in 64 KiB chunks. Only `size` bytes are copied even if the file has grown, because
    // the index already records that size.
    std::vector<char> buf(1 << 16);
    int64_t left = size;
    while (left > 0) {
        size_t want = left < int64_t(buf.size()) ? size_t(left) : buf.size();
        size_t got = std::fread(buf.data(), 1, want, in);
        // End of file or a read error stops the copy early, which is then reported as a changed
        // file.
        if (got == 0) break;
        if (write_all(out, buf.data(), got)) {
            std::fclose(in);
            error = "write error: " + errno_text();
            return true;
        }
        left -= int64_t(got);
    }
    std::fclose(in);
    if (left > 0) {
        error = path + " changed while it was being packed";
        return true;
    }
    return false;
}

// Used as the disk-file name recorded in pf2 and pf3 headers. "out/game.pfs" gives "game.pfs"; a
// path with no '/' is returned whole.
std::string base_name(const std::string& path) {
    size_t p = path.rfind('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

// Writes through `path`.part, renamed over `path` when everything went well.
class CAtomicOutput {
public:
    explicit CAtomicOutput(std::string path) : m_path(std::move(path)), m_part(m_path + ".part") {}
    // Any exit before a successful commit deletes the partial file, so callers can simply return
    // on error.
    ~CAtomicOutput() {
        if (m_file) std::fclose(m_file);
        if (!m_done) std::remove(m_part.c_str());
    }
    // Must succeed before file() is used; file() is null until then. True on failure.
    [[nodiscard]] bool open(std::string& error) {
        m_file = std::fopen(m_part.c_str(), "wb");
        if (!m_file) error = "cannot write " + m_part + ": " + errno_text();
        return !m_file;
    }
    std::FILE* file() { return m_file; }
    [[nodiscard]] bool commit(std::string& error, mode_t mode = 0) {
        // Flush and close errors are combined so a failure in either one is reported. m_file is
        // cleared so the destructor does not close it a second time.
        bool bad = std::fflush(m_file) != 0 || std::ferror(m_file);
        bad = std::fclose(m_file) != 0 || bad;
        m_file = nullptr;
        if (bad) {
            error = "write error on " + m_part + ": " + errno_text();
            return true;
        }
        // Applied to the part file before the rename, so the final path never appears without its
        // mode. A chmod failure is not reported.
        if (mode) chmod(m_part.c_str(), mode);
        if (std::rename(m_part.c_str(), m_path.c_str()) != 0) {
            error = "cannot rename " + m_part + " to " + m_path + ": " + errno_text();
            return true;
        }
        m_done = true;
        return false;
    }

private:
    std::string m_path, m_part;
    std::FILE* m_file = nullptr;
    bool m_done = false;
};

} // namespace

// Versions outside 0..3 fall back to pf2. The key is copied at construction, so a later
// set_pf3_key does not change this writer; only set_key does.
CPackWriter::CPackWriter(int version) : m_version(version < 0 || version > 3 ? 2 : version), m_key(pf3_key()) {}

void CPackWriter::add_data(const std::string& name, std::string data) {
    CEntry e;
    e.size = static_cast<int64_t>(data.size());
    e.data = std::move(data);
    // The map keeps one entry per name, so a repeated name replaces the earlier data.
    m_entries.insert_or_assign(name, std::move(e));
}

// Only the size is taken now. The bytes are read at write time, and copy_file_bytes fails if the
// file has shrunk by then.
bool CPackWriter::add_file(const std::string& name, const std::string& disk_path, std::string& error) {
    struct stat st;
    if (stat(disk_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a readable file: " + disk_path;
        return true;
    }
    CEntry e;
    e.disk_path = disk_path;
    e.size = static_cast<int64_t>(st.st_size);
    m_entries.insert_or_assign(name, std::move(e));
    return false;
}

bool CPackWriter::add_folder(const std::string& folder, std::optional<CodePage> encoding, std::string& error,
                             const std::vector<std::string>& skip) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        error = "not a folder: " + folder;
        return true;
    }
    std::vector<fs::path> skipped;
    // Canonical forms let a skip path match however it is spelled, for example an output pack
    // written inside the folder being packed.
    for (const auto& s : skip) skipped.push_back(fs::weakly_canonical(s, ec));

    std::vector<std::pair<std::string, std::string>> found; // entry name, disk path
    fs::recursive_directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        if (!it->is_regular_file(ec2)) continue;
        const fs::path canonical = fs::weakly_canonical(it->path(), ec2);
        bool skip_it = false;
        for (const auto& s : skipped) skip_it = skip_it || canonical == s;
        if (skip_it) continue;

        std::string name;
        // Example: folder "data" and file "data/img/a.png" give the components "img" and "a.png",
        // so the entry name is "img\a.png".
        for (const auto& part : it->path().lexically_relative(folder)) {
            std::string component = part.string();
            if (component.find('\\') != std::string::npos) {
                error = "file name holds a backslash, which is the separator of pack names: " +
                        it->path().string();
                return true;
            }
            if (encoding && *encoding != CodePage::Utf8) {
                std::string converted;
                if (!convert_charset("UTF-8", iconv_name(*encoding), component, converted)) {
                    error = std::string("file name cannot be written in ") + iconv_name(*encoding) + ": " +
                            it->path().string();
                    return true;
                }
                component = std::move(converted);
            }
            if (!name.empty()) name += '\\';
            name += component;
        }
        // Entries are only added after the whole walk succeeds, so a bad name or a conversion
        // failure leaves the writer unchanged.
        found.emplace_back(std::move(name), it->path().string());
    }
    if (ec) {
        error = "cannot read folder " + folder + ": " + ec.message();
        return true;
    }
    // An add_file failure here can leave the files before it already added.
    for (const auto& [name, path] : found)
        if (add_file(name, path, error)) return true;
    return false;
}

// Runs before anything is written, so an invalid pack never produces output.
bool CPackWriter::check(uint32_t base, const std::string& disk_file, std::string& error) const {
    for (const auto& [name, e] : m_entries) {
        if (name.empty()) {
            error = "an entry has an empty name";
            return true;
        }
        if (name.find('\0') != std::string::npos) {
            error = "entry name holds a zero byte: " + name;
            return true;
        }
        if (m_version == 0 && name.size() >= kPf0NameSize) {
            error = "entry name longer than 259 bytes (pf0 limit): " + name;
            return true;
        }
        if (name.size() > 0x7FFFFFFF) {
            error = "entry name too long";
            return true;
        }
    }
    // Every entry must end within the first 2 GiB of the file: offsets and sizes are
    // signed 32-bit numbers.
    int64_t end = int64_t(base) + header_size(disk_file);
    // Example: an executable of 1.5 GiB as `base` plus 600 MiB of entries goes past INT32_MAX and
    // is refused.
    for (const auto& [name, e] : m_entries) end += e.size;
    if (end > INT32_MAX) {
        error = "pack too large: entries must end within 2 GiB of the file's start";
        return true;
    }
    return false;
}

std::string CPackWriter::tagged_block(int64_t data_start, const std::string& disk_file) const {
    // The index block is a record whose only field is the entry map, written with id 0
    // after an empty field table.
    CArchive ar;
    // Entries are laid out back to back in map order from data_start. With data_start 100 and
    // entries "a" (10 bytes) and "b" (5 bytes), "a" sits at 100 and "b" at 110.
    int64_t offset = data_start;
    if (m_version == 1) {
        std::map<std::string, std::pair<int32_t, int32_t>> map;
        for (const auto& [name, e] : m_entries) {
            // The int32 casts rely on check having limited every end to INT32_MAX.
            map.emplace(name, std::make_pair(int32_t(offset), int32_t(e.size)));
            offset += e.size;
        }
        ar.write(0, map);
    } else {
        std::map<std::string, CPackFile::CHeader> map;
        for (const auto& [name, e] : m_entries) {
            map.emplace(name, CPackFile::CHeader(disk_file, offset, e.size));
            offset += e.size;
        }
        ar.write(0, map);
    }
    std::string block = ar.finish_string();
    // Scrambling starts at key position 0 and covers the whole serialized block, but not the magic
    // or the length word.
    if (m_version == 3) scramble_pf3(reinterpret_cast<uint8_t*>(block.data()), block.size(), m_key);
    return block;
}

int64_t CPackWriter::header_size(const std::string& disk_file) const {
    // Magic (3 bytes), the u32 entry count, then 268 bytes per entry. Two entries give 7 + 536 =
    // 543 bytes.
    if (m_version == 0) return 3 + 4 + int64_t(m_entries.size()) * (kPf0NameSize + 8);
    // Offsets are fixed-size, so the block's length does not depend on their values.
    return 3 + 4 + int64_t(tagged_block(0, disk_file).size());
}

std::string CPackWriter::header_bytes(uint32_t base, const std::string& disk_file) const {
    std::string out = "pf";
    out += char('0' + m_version);
    // Data starts right after the header, at offset data_rel from `base`.
    const int64_t data_rel = header_size(disk_file);
    if (m_version == 0) {
        put_u32(out, static_cast<uint32_t>(m_entries.size()));
        // pf0 offsets do not include `base`. They count from the start of the pack.
        int64_t offset = data_rel;
        for (const auto& [name, e] : m_entries) {
            char field[kPf0NameSize] = {};
            // At most 259 bytes are copied, so the field always keeps a zero terminator after the
            // name.
            std::memcpy(field, name.data(), name.size() < kPf0NameSize ? name.size() : kPf0NameSize - 1);
            out.append(field, kPf0NameSize);
            put_u32(out, static_cast<uint32_t>(offset));
            put_u32(out, static_cast<uint32_t>(e.size));
            offset += e.size;
        }
    } else {
        // pf1 to pf3 record absolute disk offsets, so `base` is added here. The block is preceded
        // by its u32 length.
        std::string block = tagged_block(int64_t(base) + data_rel, disk_file);
        put_u32(out, static_cast<uint32_t>(block.size()));
        out += block;
    }
    return out;
}

bool CPackWriter::write_to(std::FILE* out, uint32_t base, const std::string& disk_file, std::string& error) const {
    if (check(base, disk_file, error)) return true;
    // The header and the data loop below both iterate m_entries in map order, which keeps the
    // recorded offsets consistent with the data.
    const std::string header = header_bytes(base, disk_file);
    if (write_all(out, header.data(), header.size())) {
        error = "write error: " + errno_text();
        return true;
    }
    for (const auto& [name, e] : m_entries) {
        if (e.disk_path.empty()) {
            if (write_all(out, e.data.data(), e.data.size())) {
                error = "write error: " + errno_text();
                return true;
            }
        } else if (copy_file_bytes(e.disk_path, e.size, out, error)) {
            return true;
        }
    }
    return false;
}

bool CPackWriter::write(const std::string& path, std::string& error) const {
    CAtomicOutput out(path);
    // A standalone pack starts at disk offset 0.
    if (out.open(error) || write_to(out.file(), 0, base_name(path), error)) return true;
    return out.commit(error);
}

bool CPackWriter::write_appended(const std::string& executable, const std::string& path, bool mz_trailer,
                                 std::string& error) const {
    struct stat st;
    if (stat(executable.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a readable file: " + executable;
        return true;
    }
    const int64_t exe_size = st.st_size;
    std::FILE* in = std::fopen(executable.c_str(), "rb");
    if (!in) {
        error = "cannot read " + executable + ": " + errno_text();
        return true;
    }
    uint8_t head[4] = {};
    size_t got = std::fread(head, 1, 4, in);
    std::fclose(in);
    // Only the first bytes are inspected: "MZ" needs two of them and the ELF magic needs four.
    const bool mz = got >= 2 && head[0] == 'M' && head[1] == 'Z';
    const bool elf = got == 4 && std::memcmp(head, "\x7F" "ELF", 4) == 0;
    if (!mz && !elf) {
        error = executable + " is not an executable (it starts with neither \"MZ\" nor the ELF magic)";
        return true;
    }
    // An MZ executable must be at least 0x20 bytes so that the u32 at 0x1C lies within the copied
    // bytes.
    if (mz && exe_size < 0x20) {
        error = executable + " is too short for an MZ executable";
        return true;
    }
    if (exe_size > INT32_MAX) {
        error = executable + " is too large to carry a pack";
        return true;
    }
    // The pack starts where the copied executable ends. The size check above lets this value fit
    // the signed 32-bit offsets.
    const uint32_t base = static_cast<uint32_t>(exe_size);
    // Checked before the output file is created, so a pack that is too large leaves no partial
    // output behind.
    if (check(base, base_name(path), error)) return true;

    CAtomicOutput out(path);
    if (out.open(error) || copy_file_bytes(executable, exe_size, out.file(), error)) return true;
    if (write_to(out.file(), base, base_name(path), error)) return true;
    // ELF executables always get the trailer. MZ executables get it only on request.
    const bool trailer = elf || mz_trailer;
    std::string word;
    if (mz) {
        // The header field at 0x1C wins over the trailer unless it holds 0.
        put_u32(word, trailer ? 0 : base);
        // Patches the copied MZ header in place, then returns to the end so that the trailer is
        // appended after the pack data.
        if (std::fseek(out.file(), 0x1C, SEEK_SET) != 0 || write_all(out.file(), word.data(), 4) ||
            std::fseek(out.file(), 0, SEEK_END) != 0) {
            error = "write error: " + errno_text();
            return true;
        }
    }
    if (trailer) {
        word.clear();
        // Example: a 300000-byte MZ executable with mz_trailer gets 0 at 0x1C and 300000 in the
        // last 4 bytes. Without mz_trailer, 300000 goes at 0x1C and no trailer is written.
        put_u32(word, base);
        if (write_all(out.file(), word.data(), 4)) {
            error = "write error: " + errno_text();
            return true;
        }
    }
    // Keeps the executable's permission bits, including the execute bits, on the new file.
    return out.commit(error, st.st_mode & 07777);
}

} // namespace corvane
