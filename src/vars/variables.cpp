/*
 * Implements the store's writes and removals while keeping m_vars and m_index in step. Every entry
 * added to the map gets an index entry pointing at its value, and every removal drops the index
 * entry before the map node goes. CRefill swaps the old map out when it is constructed and
 * recycles the old nodes one by one as add() is called.
 */
#include "vars/variables.h"

namespace corvane {

CVariables::~CVariables() = default;

const CVariant* CVariables::find(std::string_view name) const { return lookup(name); }

CVariant& CVariables::slot(std::string_view name, bool& created) {
    CVariant* v = lookup(name);
    created = v == nullptr;
    if (created) {
        // Map nodes never move, so the key view and value pointer put in the index stay valid
        // until the entry is erased.
        auto it = m_vars.emplace(std::string(name), CVariant()).first;
        v = &it->second;
        m_index.emplace(it->first, v);
    }
    return *v;
}

void CVariables::set_int(std::string_view name, int32_t n) {
    bool created;
    slot(name, created).set_int(n);
}

void CVariables::set_string(std::string_view name, std::string_view s) {
    bool created;
    slot(name, created).set_string(s);
}

CVariables::CRefill::CRefill(CVariables& store) : m_store(store) {
    m_old.swap(store.m_vars);
    store.m_index.clear();
}

CVariables::CRefill::~CRefill() = default;

void CVariables::CRefill::add(std::string_view name, std::string_view text) {
    Map& vars = m_store.m_vars;
    if (CVariant* v = m_store.lookup(name)) {
        v->set_string(text);
        return;
    }
    Map::iterator it;
    // Reuses an old node by reassigning its key and value, so their existing buffers can be kept
    // instead of allocating a fresh node.
    if (!m_old.empty()) {
        auto node = m_old.extract(m_old.begin());
        node.key().assign(name);
        node.mapped().set_string(text);
        // The end hint makes each insert constant time when names arrive in ascending order;
        // otherwise the map still places the node correctly.
        it = vars.insert(vars.end(), std::move(node));
    } else {
        it = vars.emplace_hint(vars.end(), std::string(name), CVariant(text));
    }
    m_store.m_index.emplace(it->first, &it->second);
}

void CVariables::erase(std::string_view name) {
    if (name.empty()) {
        m_index.clear();
        m_vars.clear();
        return;
    }
    auto it = m_vars.find(name);
    if (it != m_vars.end()) {
        // The index entry goes first, because its key is a view of the map key that erasing the
        // node frees.
        m_index.erase(it->first);
        m_vars.erase(it);
        return;
    }
    std::string prefix;
    prefix.reserve(name.size() + 1);
    prefix.append(name).push_back('.');
    // The trailing dot keeps "a" from removing "ab"; every name with the prefix lies in one
    // contiguous range starting at lower_bound.
    auto first = m_vars.lower_bound(prefix);
    auto last = first;
    while (last != m_vars.end() && last->first.starts_with(prefix)) {
        m_index.erase(last->first);
        ++last;
    }
    m_vars.erase(first, last);
}

} // namespace corvane
