#include "fs/pack_file.h"

#include <algorithm>
#include <climits>

#include "base/charset.h"
#include "fs/pack_index.h"

namespace corvane {

namespace {

const CPackFile::CHeader* find_entry(const std::string& pack, const std::string& entry) {
    const CPackIndex& index = pack_index();
    auto p = index.find(pack);
    if (p == index.end()) return nullptr;
    auto e = p->second.find(entry);
    return e == p->second.end() ? nullptr : &e->second;
}

// Positions of the separators of a normalised name; a 0x5C that is the second byte of
// a double-byte character is not one.
void find_separators(const std::string& name, std::vector<size_t>& out) {
    const CodePage cp = game_code_page();
    const char* begin = name.data();
    const char* end = begin + name.size();
    for (const char* p = begin; p < end;) {
        size_t n = char_length(cp, p, end);
        if (n == 1 && *p == '\\') out.push_back(static_cast<size_t>(p - begin));
        p += n;
    }
}

// An offset or size as the 32-bit field of an index record (see CHeader).
int32_t record_field(int64_t v) { return v >= 0 && v <= INT32_MAX ? int32_t(v) : -1; }

// a + b, or -1 (a position outside every entry, which no seek accepts) on overflow.
int64_t offset_by(int64_t a, int64_t b) {
    int64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? -1 : sum;
}

} // namespace

void CPackFile::CHeader::serialize(CArchive& ar) const {
    ar.write(1, file);
    ar.write(2, record_field(offset));
    ar.write(3, record_field(size));
}

void CPackFile::CHeader::deserialize(CArchive& ar) {
    // A field missing from the record keeps its value.
    (void)ar.read(1, file);
    int32_t v;
    if (!ar.read(2, v)) offset = v;
    if (!ar.read(3, v)) size = v;
}

CPackFile::~CPackFile() = default;

std::shared_ptr<CFile> CPackFile::clone() const { return std::make_shared<CPackFile>(); }

std::shared_ptr<CFile> CCorvanePackFile::clone() const { return std::make_shared<CCorvanePackFile>(); }

bool CPackFile::open_entry(const CHeader& header, const std::string& name) {
    if (open_disk(pack_disk_name(header.file), name)) return true;
    m_entry = header;
    if (disk_seek(header.offset)) {
        close();
        return true;
    }
    return false;
}

bool CPackFile::open(const char* name_c) {
    close();
    if (!name_c) return true;
    std::string name(name_c);
    std::replace(name.begin(), name.end(), '/', '\\');

    // 1. A loose file in the current folder (the game folder).
    if (!CFile::open(name.c_str())) {
        const int64_t n = disk_size();
        if (n >= 0) {
            m_entry = CHeader(std::string(), 0, n);
            return false;
        }
        close();
    }

    // 2. The main pack and its volumes. A damaged index fails its load, but what was
    // read of it stays registered and is what every later look-up sees; so this one
    // looks there too, whatever the load said.
    const std::string& main_pack = pack_path();
    load_pack(main_pack);
    if (const CHeader* h = find_entry(main_pack, name))
        if (!open_entry(*h, name)) return false;

    // 3. Packs named after a leading part of the path, already loaded ones first.
    std::vector<size_t> seps;
    find_separators(name, seps);
    if (seps.empty() || failed_names().count(name)) return true;

    const CPackIndex& index = pack_index();
    std::string prefix, pfs, rest;
    for (size_t s : seps) {
        prefix.assign(name, 0, s);
        pfs = prefix + ".pfs";
        const std::string* pack = index.count(prefix) ? &prefix : index.count(pfs) ? &pfs : nullptr;
        if (!pack) continue;
        rest.assign(name, s + 1);
        if (const CHeader* h = find_entry(*pack, rest))
            if (!open_entry(*h, name)) return false;
    }
    // The candidate is chosen as the pass above chooses it once the packs are loaded
    // (a registered pack, damaged or not, before its ".pfs" name), so that a look-up
    // finds the same entry the first time and every time after.
    for (size_t s : seps) {
        prefix.assign(name, 0, s);
        pfs = prefix + ".pfs";
        if (load_pack(prefix) && !index.count(prefix)) load_pack(pfs);
        const std::string* pack = index.count(prefix) ? &prefix : index.count(pfs) ? &pfs : nullptr;
        if (!pack) continue;
        rest.assign(name, s + 1);
        if (const CHeader* h = find_entry(*pack, rest))
            if (!open_entry(*h, name)) return false;
    }
    failed_names().insert(name);
    return true;
}

int64_t CPackFile::position_in_entry() const {
    int64_t pos = disk_tell();
    if (pos < 0) return -1;
    pos -= m_entry.offset;
    return pos < 0 || pos > m_entry.size ? -1 : pos;
}

uint64_t CPackFile::read(void* buffer, uint64_t count) {
    if (!m_handle) return 0;
    // Outside the entry (after an absolute seek past either end) nothing is read, so the
    // neighbouring data of the pack never leaks into a read.
    const int64_t pos = position_in_entry();
    if (pos < 0) return 0;
    const uint64_t left = uint64_t(m_entry.size - pos);
    return CFile::read(buffer, count < left ? count : left);
}

int CPackFile::seek(int64_t offset, int origin) {
    if (!m_handle) return -1;
    const int64_t first = m_entry.offset;
    const int64_t last = first + m_entry.size;
    int64_t target;
    switch (origin) {
    case 0: target = offset_by(first, offset); break;
    case 2: target = offset_by(last, offset); break;
    case 1: {
        int64_t cur = disk_tell();
        if (cur < 0) return -1;
        target = offset_by(cur, offset);
        if (target < first || target > last) return 0; // refused: nothing moves
        break;
    }
    default: return -1;
    }
    return disk_seek(target) ? -1 : 0;
}

int64_t CPackFile::tell() {
    if (!m_handle) return -1;
    return position_in_entry();
}

int64_t CPackFile::size() { return m_entry.size; }

int CPackFile::close() {
    m_entry = CHeader();
    return CFile::close();
}

std::string CPackFile::name() const { return m_name; }

std::string CPackFile::entry_file() const { return m_entry.file; }

bool CPackFile::list_entries(const std::string& pack, CEntryList& out) {
    out.clear();
    bool failed = load_pack(pack);
    const CPackIndex& index = pack_index();
    auto p = index.find(pack);
    if (p == index.end()) return true;
    out.assign(p->second.begin(), p->second.end());
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return failed;
}

bool CPackFile::load_index(const std::string& pack, bool volume) { return load_pack_index(pack, volume); }

} // namespace corvane
