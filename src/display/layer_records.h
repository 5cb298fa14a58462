#pragma once
// The tags that rebuilt each layer, by layer id, in the order they must run again when a
// save is loaded. The layer tags keep them current; a tag run as a replay never changes
// them.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "script/script_block.h"

namespace corvane {

class CLayerRecords {
public:
    using Params = CScriptBlock::Params;
    using List = std::vector<CScriptBlock>;

    // The list of `id` becomes exactly [tag].
    void replace(const std::string& id, const CScriptBlock& tag);
    void append(const std::string& id, const CScriptBlock& tag);
    // The first record with the tag's name whose parameters hold every key with the same
    // value as the tag (a record lacking a key does not match) takes all of the tag's
    // parameters; with no such record the tag is appended.
    void merge(const std::string& id, const CScriptBlock& tag, const std::vector<std::string>& keys);
    // Removes the first (or every) record named `name` whose parameters hold all `pairs`.
    void erase(const std::string& id, const std::string& name, const std::vector<std::pair<std::string, std::string>>& pairs,
               bool all);
    // Forgets the whole list of `id`.
    void remove(const std::string& id) { m_lists.erase(id); }
    void clear() { m_lists.clear(); }

    // Null when `id` has no list.
    const List* find(const std::string& id) const;
    const std::map<std::string, List>& lists() const { return m_lists; }
    void set_lists(std::map<std::string, List> lists) { m_lists = std::move(lists); }
    std::map<std::string, List> take_lists() { return std::exchange(m_lists, {}); }

private:
    std::map<std::string, List> m_lists;
};

} // namespace corvane
