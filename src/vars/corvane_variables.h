#pragma once
// The engine's one variable store: the plain store plus the evaluator, a stack of local
// scopes (one per call into a label, macro or event handler) and the flag that tells the
// global save that a "g." variable changed.
//
// Reads look into the innermost local scope first, then the main store; outer scopes are
// never consulted. Writes always go to the main store, so a write to a name the innermost
// scope also holds stays hidden until that scope is popped.
//
// Name groups, by prefix: "s." system (system.dat), "g." global (saveg.dat), "t."
// temporary (never saved), anything else a game variable (the slot save).
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "save/archive.h"
#include "vars/compute.h"

namespace corvane {

class CCorvaneVariables final : public CCompute, public ISerializable {
public:
    using Scopes = std::vector<std::unique_ptr<CCorvaneVariables>>;
    using Group = std::map<std::string, std::string>;

    CCorvaneVariables();
    ~CCorvaneVariables() override;

    const CVariant* find(std::string_view name) const override;
    // Assigning a value the main store already holds (equals_int for numbers, equal text
    // for strings) does nothing, and keeps the stored kind. Any real change of a "g."
    // name sets the global changed flag.
    void set_int(std::string_view name, int32_t n) override;
    void set_string(std::string_view name, std::string_view s) override;
    using CVariables::erase;  // never touches the global changed flag

    // Local scopes. A new scope is empty and takes this store's text encoding.
    void push_local_scope();
    // Destroys the innermost scope; does nothing when none is open.
    void pop_local_scope();
    CCorvaneVariables* top_local_scope() { return m_scopes.empty() ? nullptr : m_scopes.back().get(); }
    size_t local_scope_count() const { return m_scopes.size(); }
    // Outermost first.
    const Scopes& local_scopes() const { return m_scopes; }
    // Replaces the whole stack (a loaded save); the scopes take this store's encoding.
    void replace_local_scopes(Scopes scopes);

    bool global_changed() const { return m_global_changed; }
    void set_global_changed(bool changed) { m_global_changed = changed; }

    // What the save records hold: every variable of the main store whose name begins
    // with prefix, as text; the game variables (no "g.", "s." or "t." prefix), as text;
    // and storing such a map back, each entry with set_string.
    Group group(std::string_view prefix) const;
    Group game_variables() const;
    void store_group(const Group& entries);

    // The record: 1 the quote set, 2 the game variables as text, 3 the local scopes
    // (outermost first, each a nested record). Reading replaces the quote set and the
    // scopes when their fields are present, always empties the whole main store (the
    // save system reloads the global and system groups afterwards) and stores field 2
    // with set_string, so every restored value is a string.
    void serialize(CArchive& ar) const override;
    void deserialize(CArchive& ar) override;
    // The prefix group as a text map under one field, and reading such a field back.
    void write_group(CArchive& ar, std::string_view prefix, int id) const;
    void read_group(CArchive& ar, int id);

private:
    // Fields 1 and 2 only: a scope's own scopes are never read, so forged data cannot
    // nest records until the stack runs out.
    void read_record(CArchive& ar, bool with_scopes);

    Scopes m_scopes;
    bool m_global_changed = false;

    friend class CScopeRecord;
};

// True for a name that belongs to the slot save (no "g.", "s." or "t." prefix).
bool is_game_variable(std::string_view name);

} // namespace corvane
