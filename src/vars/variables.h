#pragma once
// The plain variable store: an ordered map from name to value. Names are byte strings
// compared byte-wise; the order keeps every "name." family contiguous, which makes
// erasing a whole array or record one range. A hash index over the same entries serves
// the lookups, which every expression makes for each name it reads.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "vars/variant.h"

namespace corvane {

class CVariables {
public:
    using Map = std::map<std::string, CVariant, std::less<>>;

    CVariables() = default;
    CVariables(const CVariables&) = delete;
    CVariables& operator=(const CVariables&) = delete;
    virtual ~CVariables();

    // The stored value, or nullptr. Never creates an entry.
    virtual const CVariant* find(std::string_view name) const;
    // Creates the entry when missing, then assigns.
    virtual void set_int(std::string_view name, int32_t n);
    virtual void set_string(std::string_view name, std::string_view s);
    // An empty name empties the store. Otherwise the entry of exactly that name goes;
    // when there is none, every entry beginning with name + "." goes instead.
    virtual void erase(std::string_view name);

    // to_int / to_string of find(name); 0 and "" when missing.
    int32_t get_int(std::string_view name) const {
        const CVariant* v = find(name);
        return v ? v->to_int() : 0;
    }
    std::string get_string(std::string_view name) const {
        const CVariant* v = find(name);
        return v ? v->to_string() : std::string();
    }

    // The entries of this store itself (not of any local scope), in name order.
    const Map& variables() const { return m_vars; }

protected:
    // The entry of that name, or nullptr.
    CVariant* lookup(std::string_view name) const {
        auto it = m_index.find(name);
        return it == m_index.end() ? nullptr : it->second;
    }
    // The entry of that name, created as the number 0 when missing; created tells
    // which happened.
    CVariant& slot(std::string_view name, bool& created);
    // Replaces the whole store with string entries (a loaded save): the store is empty
    // from construction on, add() appends one entry (a later one of a name wins), and
    // what is left of the old entries goes with the refill. A load replaces thousands of
    // variables at once, so the old entries' nodes and buffers carry the new ones, and
    // names in ascending order go in at the end without a search.
    class CRefill {
    public:
        explicit CRefill(CVariables& store);
        ~CRefill();
        CRefill(const CRefill&) = delete;
        CRefill& operator=(const CRefill&) = delete;
        void add(std::string_view name, std::string_view text);

    private:
        CVariables& m_store;
        Map m_old;
    };

    Map m_vars;

private:
    // Keys are views of the map's own keys, which stay put while their entry lives.
    std::unordered_map<std::string_view, CVariant*> m_index;
};

} // namespace corvane
