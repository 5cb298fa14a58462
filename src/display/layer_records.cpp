/*
 * Keeps, for each layer id, an ordered list of tag records that a loaded save runs again. replace,
 * append and merge create a list on demand through the map's operator[], while erase and find
 * leave unknown ids alone. Records match by tag name and by exact string values of named
 * parameters.
 */
#include "display/layer_records.h"

#include <algorithm>

namespace corvane {

namespace {

// A record lacking the key never matches.
bool holds(const CScriptBlock& record, const std::string& key, const std::string& value) {
    const std::string* v = record.find(key);
    return v && *v == value;
}

} // namespace

void CLayerRecords::replace(const std::string& id, const CScriptBlock& tag) { m_lists[id].assign(1, tag); }

void CLayerRecords::append(const std::string& id, const CScriptBlock& tag) { m_lists[id].push_back(tag); }

void CLayerRecords::merge(const std::string& id, const CScriptBlock& tag, const std::vector<std::string>& keys) {
    List& list = m_lists[id];
    for (CScriptBlock& record : list) {
        if (record.name != tag.name) continue;
        // A key the tag itself lacks fails every record, so such a tag is always appended rather
        // than merged.
        bool match = std::all_of(keys.begin(), keys.end(), [&](const std::string& key) {
            const std::string* v = tag.find(key);
            return v && holds(record, key, *v);
        });
        if (!match) continue;
        // The record keeps its place in the list and any parameters the tag does not carry.
        for (const auto& [key, value] : tag.params) record.params[key] = value;
        return;
    }
    list.push_back(tag);
}

void CLayerRecords::erase(const std::string& id, const std::string& name,
                          const std::vector<std::pair<std::string, std::string>>& pairs, bool all) {
    auto it = m_lists.find(id);
    if (it == m_lists.end()) return;
    List& list = it->second;
    for (auto r = list.begin(); r != list.end();) {
        bool match = r->name == name && std::all_of(pairs.begin(), pairs.end(), [&](const auto& p) {
                         return holds(*r, p.first, p.second);
                     });
        if (!match) {
            ++r;
            continue;
        }
        // erase hands back the next record, so the loop goes on without skipping one.
        r = list.erase(r);
        if (!all) break;
    }
}

const CLayerRecords::List* CLayerRecords::find(const std::string& id) const {
    auto it = m_lists.find(id);
    return it == m_lists.end() ? nullptr : &it->second;
}

} // namespace corvane
