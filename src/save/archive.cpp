/*
 * Implements the archive's out-of-line parts: the process-wide extension list, finishing a record
 * by putting its field index in front, and opening bodies for reading. Each archive owns one child
 * archive, made on first use and one level deeper, that writes or reads every nested record at its
 * level. A nested body is written into the child, finished, and copied after a length; it is read
 * back as a view into the parent's block while the parent skips past it.
 */
#include "save/archive.h"

#include <algorithm>

namespace corvane {

namespace {
// A function-local static, so the list exists on first use whatever order static initialisers run
// in.
std::vector<std::shared_ptr<ISerializerExtension>>& extension_list() {
    static std::vector<std::shared_ptr<ISerializerExtension>> list;
    return list;
}
} // namespace

void add_serializer_extension(std::shared_ptr<ISerializerExtension> extension) {
    if (extension) extension_list().push_back(std::move(extension));
}

// Removes every entry holding this pointer, since adding does not check for duplicates.
void remove_serializer_extension(const ISerializerExtension* extension) {
    auto& list = extension_list();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const auto& e) { return e.get() == extension; }),
               list.end());
}

const std::vector<std::shared_ptr<ISerializerExtension>>& serializer_extensions() {
    return extension_list();
}

CArchive::~CArchive() = default;

// The one child is reused for every nested record at this level, so each caller clears or reopens
// it first.
CArchive& CArchive::nested() {
    if (!m_nested) {
        m_nested = std::make_unique<CArchive>(true);
        m_nested->m_depth = m_depth + 1;
    }
    return *m_nested;
}

CMemoryPtr CArchive::finish() {
    if (m_indexed) {
        // The index takes 4 bytes for its count and 8 per field, so every stored offset moves by
        // that much: with two fields the shift is 20, and a value written at 0 is stored as 20.
        const int shift = static_cast<int>(m_index.size()) * 8 + 4;
        CArchive index(false);
        index.put_u32(static_cast<uint32_t>(m_index.size()));
        for (const auto& [id, offset] : m_index) {
            index.put_u32(static_cast<uint32_t>(id));
            index.put_u32(static_cast<uint32_t>(offset + shift));
        }
        m_stream.prepend(index.m_stream);
    }
    CMemoryPtr body = m_stream.flatten();
    clear();
    return body;
}

std::string CArchive::finish_string() {
    CMemoryPtr body = finish();
    return body ? std::string(reinterpret_cast<const char*>(body->data()), body->size()) : std::string();
}

void CArchive::clear() {
    m_stream.clear();
    m_index.clear();
}

void CArchive::open(CConstMemoryPtr block) {
    size_t n = block ? block->size() : 0;
    open(std::move(block), 0, n);
}

void CArchive::open(CConstMemoryPtr block, size_t offset, size_t size) {
    m_index.clear();
    m_stream.set_buffer(std::move(block), offset, size);
    if (!m_indexed) return;
    // The index is a map of int to int; a cut-off index keeps the pairs read whole.
    size_t n;
    // A count larger than the bytes left leaves the index empty, so every indexed read reports its
    // field absent.
    if (get_count(n)) return;
    for (size_t i = 0; i < n; ++i) {
        uint32_t id, offset_value;
        if (get_u32(id) || get_u32(offset_value)) break;
        m_index[static_cast<int>(id)] = static_cast<int>(offset_value);
    }
}

void CArchive::open(const void* data, size_t size) {
    open(std::make_shared<const CMemory>(data, size));
}

bool CArchive::locate(int id) {
    // Id 0 and unindexed archives read at the current position; an absent id leaves the position
    // untouched.
    if (!m_indexed || id == 0) return false;
    auto it = m_index.find(id);
    if (it == m_index.end()) return true;
    m_stream.seek(it->second);
    return false;
}

void CArchive::put_record(const ISerializable& obj) {
    CArchive& n = nested();
    n.clear();
    obj.serialize(n);
    // An indexed child always finishes with at least its 4-byte count, so body is never null here.
    CMemoryPtr body = n.finish();
    // Copied rather than linked as a chunk: a whole-block chunk would force a fresh
    // chunk for every small value written after it.
    put_u32(static_cast<uint32_t>(body->size()));
    m_stream.append(body->data(), body->size());
}

bool CArchive::open_nested() {
    // The outermost archive has depth 0, so one at depth 63 refuses to open a child.
    if (m_depth + 1 >= kMaxNesting) return true;
    size_t n;
    if (get_count(n)) return true;
    // The nested body is a view into the same block: no copy per record.
    const size_t offset = static_cast<size_t>(m_stream.read_pointer() - m_stream.buffer()->data());
    // The offset is measured from the whole block's start, so it includes this archive's own
    // offset in the block; get_count has already bounded n by the bytes left.
    nested().open(m_stream.buffer(), offset, n);
    // The parent skips the whole body, so it continues after the record however much the child
    // read.
    m_stream.seek(m_stream.position() + static_cast<int64_t>(n));
    return false;
}

bool CArchive::get_record(ISerializable& obj) {
    if (open_nested()) return true;
    // The result reports only whether the body could be opened; what deserialize finds inside does
    // not change it.
    obj.deserialize(nested());
    return false;
}

void CArchive::put_extension(const CValueRef& value) {
    CArchive& n = nested();
    n.clear();
    // Copy the list: an extension may register or remove others while it writes.
    const auto extensions = serializer_extensions();
    for (const auto& e : extensions)
        if (e->write(n, value)) break;
    // When no extension handles the value, the child finishes as an empty record.
    CMemoryPtr body = n.finish();
    put_u32(static_cast<uint32_t>(body->size()));
    m_stream.append(body->data(), body->size());
}

bool CArchive::get_extension(const CValueRef& value) {
    if (open_nested()) return true;
    const auto extensions = serializer_extensions();
    for (const auto& e : extensions)
        if (e->read(nested(), value)) break;
    return false;
}

} // namespace corvane
