#include "fs/pack_index.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/byte_reader.h"

#ifndef CORVANE_PF3_KEY_HEX
#error "CORVANE_PF3_KEY_HEX (40 hex digits) must be defined by the build"
#endif

namespace corvane {

namespace {

struct CPackState {
    CPackIndex index;
    std::unordered_set<std::string> failed;
    std::string pack_path;
    CPf3Key key{};
    // The build accepts only a key of 40 hex digits, which always decodes.
    CPackState() { (void)decode_pf3_key(CORVANE_PF3_KEY_HEX, key); }
};

CPackState& state() {
    static CPackState s;
    return s;
}

constexpr size_t kPf0EntrySize = 268;
constexpr size_t kPf0NameSize = 260;

// Reads exactly `size` bytes at `position`; true on failure.
[[nodiscard]] bool read_at(CFile& f, int64_t position, void* out, size_t size) {
    if (position < 0 || f.seek(position, 0)) return true;
    return f.read(out, size) != size;
}

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// An entry whose bytes are not all inside the disk file is a malformed index; so is one
// past what the formats' signed 32-bit offsets and sizes can name.
bool valid_range(int64_t offset, int64_t size, int64_t file_size) {
    return offset >= 0 && size >= 0 && offset <= INT32_MAX && size <= INT32_MAX &&
           offset + size <= file_size;
}

// Where the pack starts inside the file: 0, or the position recorded by an executable
// that carries the pack at its end (MZ: at 0x1C, or the last 4 bytes when that is 0;
// ELF: the last 4 bytes). -1 when the recorded position cannot be read.
int64_t base_offset(CFile& f, const uint8_t* head, size_t head_size, int64_t file_size) {
    uint8_t b[4];
    if (head_size >= 2 && head[0] == 'M' && head[1] == 'Z') {
        if (file_size < 0x20 || read_at(f, 0x1C, b, 4)) return -1;
        if (uint32_t v = le32(b)) return v;
    } else if (!(head_size >= 4 && std::memcmp(head, "\x7F" "ELF", 4) == 0)) {
        return 0;
    }
    if (file_size < 4 || read_at(f, file_size - 4, b, 4)) return -1;
    return le32(b);
}

[[nodiscard]]
bool read_pf0(CFile& f, const std::string& pack, int64_t base, int64_t pos, int64_t file_size,
              CPackEntries& entries) {
    uint8_t b[4];
    if (read_at(f, pos, b, 4)) return true;
    uint64_t count = le32(b);
    pos += 4;
    // Read the entries that are present, a batch at a time; the count is not trusted.
    const uint64_t present = static_cast<uint64_t>(file_size - pos) / kPf0EntrySize;
    const uint64_t whole = count < present ? count : present;
    constexpr uint64_t kBatch = 256;
    std::vector<uint8_t> buf(static_cast<size_t>((whole < kBatch ? whole : kBatch) * kPf0EntrySize));
    for (uint64_t done = 0; done < whole;) {
        uint64_t n = whole - done < kBatch ? whole - done : kBatch;
        size_t bytes = static_cast<size_t>(n * kPf0EntrySize);
        if (read_at(f, pos, buf.data(), bytes)) return true;
        for (uint64_t i = 0; i < n; ++i) {
            const uint8_t* e = buf.data() + i * kPf0EntrySize;
            const void* zero = std::memchr(e, 0, kPf0NameSize);
            if (!zero) return true;
            std::string name(reinterpret_cast<const char*>(e), static_cast<const uint8_t*>(zero) - e);
            int64_t offset = base + le32(e + kPf0NameSize);
            int64_t size = le32(e + kPf0NameSize + 4);
            if (!valid_range(offset, size, file_size)) return true;
            entries.insert_or_assign(std::move(name), CPackFile::CHeader(pack, offset, size));
        }
        done += n;
        pos += static_cast<int64_t>(bytes);
    }
    return whole < count; // cut short
}

// Skips a field table: uint32 count, then that many pairs of int32.
[[nodiscard]] bool skip_field_table(CByteReader& r) {
    uint32_t n;
    return !r.u32(n) || n > r.remaining() / 8 || !r.skip(size_t(n) * 8);
}

[[nodiscard]]
bool parse_tagged_index(const uint8_t* data, size_t size, int version, const std::string& pack,
                        int64_t file_size, CPackEntries& entries) {
    CByteReader r(data, size);
    if (skip_field_table(r)) return true;
    uint32_t count;
    if (!r.u32(count)) return true;
    std::string name, ignored;
    for (uint32_t i = 0; i < count; ++i) {
        if (!r.sized_string(name)) return true;
        int32_t offset, length;
        if (version == 1) {
            if (!r.i32(offset) || !r.i32(length)) return true;
        } else {
            // A nested header record: its own field table, the disk file name (the pack's
            // own name is used instead), offset, size. Fields added after those are skipped.
            uint32_t record_size;
            if (!r.u32(record_size) || record_size > r.remaining()) return true;
            CByteReader h(r.current(), record_size);
            if (!r.skip(record_size) || skip_field_table(h) || !h.sized_string(ignored) || !h.i32(offset) ||
                !h.i32(length))
                return true;
        }
        if (!valid_range(offset, length, file_size)) return true;
        entries.insert_or_assign(name, CPackFile::CHeader(pack, offset, length));
    }
    return false;
}

[[nodiscard]]
bool read_tagged(CFile& f, const std::string& pack, int version, int64_t pos, int64_t file_size,
                 CPackEntries& entries) {
    uint8_t b[4];
    if (read_at(f, pos, b, 4)) return true;
    const uint32_t length = le32(b);
    pos += 4;
    if (length > static_cast<uint64_t>(file_size - pos)) return true; // checked before allocating
    std::unique_ptr<uint8_t[]> block = std::make_unique_for_overwrite<uint8_t[]>(length ? length : 1);
    if (length && read_at(f, pos, block.get(), length)) return true;
    if (version == 3) scramble_pf3(block.get(), length, pf3_key());
    return parse_tagged_index(block.get(), length, version, pack, file_size, entries);
}

[[nodiscard]] bool read_pack(CFile& f, const std::string& pack, CPackEntries& entries) {
    const int64_t file_size = f.disk_size();
    if (file_size < 3) return true;
    uint8_t head[4];
    const size_t head_size = file_size >= 4 ? 4 : 3;
    if (read_at(f, 0, head, head_size)) return true;
    const int64_t base = base_offset(f, head, head_size, file_size);
    if (base < 0 || base > file_size - 3) return true;
    char magic[3];
    if (read_at(f, base, magic, 3)) return true;
    if (magic[0] != 'p' || magic[1] != 'f' || magic[2] < '0' || magic[2] > '3') return true;
    const int version = magic[2] - '0';
    if (version == 0) return read_pf0(f, pack, base, base + 3, file_size, entries);
    return read_tagged(f, pack, version, base + 3, file_size, entries);
}

} // namespace

CPackIndex& pack_index() { return state().index; }
std::unordered_set<std::string>& failed_names() { return state().failed; }

void clear_pack_cache() {
    state().index.clear();
    state().failed.clear();
}

const std::string& pack_path() { return state().pack_path; }
void set_pack_path(std::string path) { state().pack_path = std::move(path); }

std::string pack_disk_name(const std::string& pack) {
    const std::string& main = state().pack_path;
    if (!main.empty() && pack.compare(0, main.size(), main) == 0) {
        const size_t n = main.size();
        if (pack.size() == n) return pack;
        if (pack.size() == n + 4 && pack[n] == '.' && std::isdigit(static_cast<unsigned char>(pack[n + 1])) &&
            std::isdigit(static_cast<unsigned char>(pack[n + 2])) && std::isdigit(static_cast<unsigned char>(pack[n + 3])))
            return pack;
    }
    return to_disk_name(pack);
}

bool load_pack_index(const std::string& pack, bool volume) {
    CPackIndex& index = state().index;
    if (index.count(pack)) return false;
    CFile f;
    if (f.open_disk(pack_disk_name(pack))) return true;
    // References into an unordered_map survive rehashing, so this stays valid while
    // the volumes are added below.
    CPackEntries& entries = index[pack];
    if (read_pack(f, pack, entries)) return true;
    f.close();
    if (!volume) {
        char suffix[8];
        for (int n = 0; n < 1000; ++n) {
            std::snprintf(suffix, sizeof suffix, ".%03d", n);
            const std::string name = pack + suffix;
            // A damaged volume gives what was read of it, as a damaged pack does: the
            // entries it keeps in the index are the ones look-ups find.
            (void)load_pack_index(name, true);  // what it kept is looked at below
            const auto volume = index.find(name);
            if (volume == index.end()) continue;
            for (const auto& [entry, header] : volume->second) entries.insert_or_assign(entry, header);
        }
    }
    return false;
}

bool decode_pf3_key(std::string_view hex, CPf3Key& out) {
    if (hex.size() != out.size() * 2) return true;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    CPf3Key key;
    for (size_t i = 0; i < key.size(); ++i) {
        int hi = digit(hex[2 * i]), lo = digit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return true;
        key[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    out = key;
    return false;
}

const CPf3Key& pf3_key() { return state().key; }
void set_pf3_key(const CPf3Key& key) { state().key = key; }

void scramble_pf3(uint8_t* data, size_t size, const CPf3Key& key, size_t start) {
    size_t k = start % key.size();
    for (size_t i = 0; i < size; ++i) {
        data[i] ^= key[k];
        if (++k == key.size()) k = 0;
    }
}

} // namespace corvane
