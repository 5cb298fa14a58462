/*
 * Converts a CParsedScript to and from the precompiled byte form. The reader checks the five-byte
 * header, reads a record count and then that many records through CByteReader. Each label gets the
 * number of blocks read before it. At the end, every if, elseif, loop and hidden goto block must
 * carry a decimal target no greater than the block count. The writer sorts labels by index and
 * name and puts each one just before the block it indexes, so reading its output gives every label
 * back its index.
 */
#include "script/binary_script.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/byte_reader.h"

namespace corvane {

namespace {

constexpr size_t kHeaderSize = 5;
constexpr uint32_t kKindBlock = 0;
constexpr uint32_t kKindLabel = 1;
// kind + name length: the least a record can take, used to cap reservations.
constexpr size_t kMinRecordSize = 8;

} // namespace

bool is_binary_script(std::string_view data) {
    // Byte 3 is the version and is not checked; byte 4 must be zero.
    return data.size() >= kHeaderSize && data[0] == 'C' && data[1] == 'S' && data[2] == 'B' && data[4] == 0;
}

bool read_binary_script(std::string_view data, CParsedScript& out) {
    out.blocks.clear();
    out.labels.clear();
    if (!is_binary_script(data)) return true;
    CByteReader r(data.data() + kHeaderSize, data.size() - kHeaderSize);
    uint32_t count;
    if (!r.u32(count)) return true;
    // A corrupt count must not make us reserve gigabytes.
    out.blocks.reserve(std::min<size_t>(count, r.remaining() / kMinRecordSize));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t kind;
        std::string name;
        if (!r.u32(kind) || !r.sized_string(name)) return true;
        if (kind == kKindLabel) {
            // A repeated label name keeps the index of its last record.
            out.labels.insert_or_assign(std::move(name), static_cast<int32_t>(out.blocks.size()));
            continue;
        }
        // A record of any other kind consumes only its kind and name and adds nothing.
        if (kind != kKindBlock) continue;
        int32_t line;
        uint32_t params;
        if (!r.i32(line) || !r.u32(params)) return true;
        CScriptBlock& b = out.blocks.emplace_back(std::move(name), line);
        for (uint32_t k = 0; k < params; ++k) {
            std::string key, value;
            if (!r.sized_string(key) || !r.sized_string(value)) return true;
            b.params.insert_or_assign(std::move(key), std::move(value));
        }
    }
    // Every jump the parser makes has a decimal target inside the file; one without
    // would run the file again from its start, forever. Such a file is corrupt.
    for (const CScriptBlock& b : out.blocks) {
        if (b.name != "if" && b.name != "elseif" && b.name != "loop" && b.name != kHiddenGoto) continue;
        const std::string* index = b.find(kHiddenIndex);
        // Allowing at most ten digits keeps stoull from overflowing. A target equal to the block
        // count is allowed and means the end of the file.
        if (!index || index->empty() || index->size() > 10 ||
            index->find_first_not_of("0123456789") != std::string::npos ||
            std::stoull(*index) > out.blocks.size())
            return true;
    }
    return false;
}

std::string write_binary_script(const CParsedScript& script) {
    std::vector<std::pair<int32_t, const std::string*>> labels;
    labels.reserve(script.labels.size());
    for (const auto& [name, index] : script.labels) labels.emplace_back(index, &name);
    std::sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) {
        // Equal indexes fall back to name order, so the output does not depend on the hash map's
        // iteration order.
        return a.first != b.first ? a.first < b.first : *a.second < *b.second;
    });

    std::string out("CSB", 3);
    out += static_cast<char>(kBinaryScriptVersion);
    out += '\0';
    put_u32(out, static_cast<uint32_t>(script.blocks.size() + labels.size()));
    size_t next_label = 0;
    // Takes int64_t so that the final call with INT64_MAX flushes every remaining label; labels
    // with a negative index come out before block 0.
    auto put_labels_upto = [&](int64_t index) {
        for (; next_label < labels.size() && labels[next_label].first <= index; ++next_label) {
            put_u32(out, kKindLabel);
            put_sized_string(out, *labels[next_label].second);
        }
    };
    for (size_t i = 0; i < script.blocks.size(); ++i) {
        put_labels_upto(static_cast<int64_t>(i));
        const CScriptBlock& b = script.blocks[i];
        put_u32(out, kKindBlock);
        put_sized_string(out, b.name);
        put_u32(out, static_cast<uint32_t>(b.line));
        put_u32(out, static_cast<uint32_t>(b.params.size()));
        for (const auto& [key, value] : b.params) {
            put_sized_string(out, key);
            put_sized_string(out, value);
        }
    }
    put_labels_upto(INT64_MAX);
    return out;
}

} // namespace corvane
