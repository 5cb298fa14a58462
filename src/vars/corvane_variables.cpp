/*
 * Implements the variable store with local scopes and its save record. Reads go to the innermost
 * scope and then the main store; writes go to the main store and raise the global flag on a real
 * change of a "g." name. serialize writes the quote set, the game variables and one CScopeRecord
 * per live scope. Reading fills the main store through CRefill and rebuilds the scope stack from
 * records that each own a fresh store, read without scopes of its own.
 */
#include "vars/corvane_variables.h"

#include <set>

namespace corvane {

namespace {

inline bool is_global_name(std::string_view name) { return name.starts_with("g."); }

// Field ids of the record, shared by serialize and read_record.
constexpr int kFieldQuotes = 1;
constexpr int kFieldGameVariables = 2;
constexpr int kFieldScopes = 3;

} // namespace

// One element of the scope sequence: refers to a live scope when writing, owns the
// restored one when reading.
class CScopeRecord final : public ISerializable {
public:
    CScopeRecord() = default;
    explicit CScopeRecord(const CCorvaneVariables* scope) : m_ref(scope) {}

    // Writes the referenced scope's whole record in place; a record made by the default
    // constructor writes nothing.
    void serialize(CArchive& ar) const override {
        if (m_ref) m_ref->serialize(ar);
    }
    void deserialize(CArchive& ar) override {
        m_owned = std::make_unique<CCorvaneVariables>();
        // with_scopes is false, so a restored scope never reads nested scope records.
        m_owned->read_record(ar, false);
    }
    // Empty when deserialize never ran; replace_local_scopes drops such null entries.
    std::unique_ptr<CCorvaneVariables> take() { return std::move(m_owned); }

private:
    const CCorvaneVariables* m_ref = nullptr;
    std::unique_ptr<CCorvaneVariables> m_owned;
};

bool is_game_variable(std::string_view name) {
    return !(name.starts_with("g.") || name.starts_with("s.") || name.starts_with("t."));
}

CCorvaneVariables::CCorvaneVariables() = default;
CCorvaneVariables::~CCorvaneVariables() = default;

const CVariant* CCorvaneVariables::find(std::string_view name) const {
    if (!m_scopes.empty()) {
        if (const CVariant* v = m_scopes.back()->lookup(name)) return v;
    }
    return lookup(name);
}

void CCorvaneVariables::set_int(std::string_view name, int32_t n) {
    bool created;
    CVariant& v = slot(name, created);
    // A newly created name always counts as a change, so an expression that reads an unknown "g."
    // name, which creates it as 0, also sets the flag.
    if (!created && v.equals_int(n)) return;
    if (is_global_name(name)) m_global_changed = true;
    v.set_int(n);
}

void CCorvaneVariables::set_string(std::string_view name, std::string_view s) {
    bool created;
    CVariant& v = slot(name, created);
    if (!created && v.to_string() == s) return;
    if (is_global_name(name)) m_global_changed = true;
    v.set_string(s);
}

void CCorvaneVariables::push_local_scope() {
    auto scope = std::make_unique<CCorvaneVariables>();
    scope->set_code_page(code_page());
    m_scopes.push_back(std::move(scope));
}

void CCorvaneVariables::pop_local_scope() {
    if (!m_scopes.empty()) m_scopes.pop_back();
}

void CCorvaneVariables::replace_local_scopes(Scopes scopes) {
    m_scopes = std::move(scopes);
    for (auto& s : m_scopes)
        if (s) s->set_code_page(code_page());
    // A hole in a restored stack would be read through; drop it.
    std::erase(m_scopes, nullptr);
}

CCorvaneVariables::Group CCorvaneVariables::group(std::string_view prefix) const {
    Group out;
    // The names with the prefix form one run starting at lower_bound, and the output is filled in
    // that same order, hence the end hint.
    for (auto it = m_vars.lower_bound(prefix); it != m_vars.end() && it->first.starts_with(prefix); ++it)
        out.emplace_hint(out.end(), it->first, it->second.to_string());
    return out;
}

CCorvaneVariables::Group CCorvaneVariables::game_variables() const {
    Group out;
    for (const auto& [name, value] : m_vars)
        if (is_game_variable(name)) out.emplace_hint(out.end(), name, value.to_string());
    return out;
}

void CCorvaneVariables::store_group(const Group& entries) {
    // Each entry goes through set_string, so a changed "g." entry sets the global flag.
    for (const auto& [name, value] : entries) set_string(name, value);
}

} // namespace corvane

namespace corvane {

void CCorvaneVariables::serialize(CArchive& ar) const {
    const std::string quotes = quote_characters();
    ar.write(kFieldQuotes, std::set<char>(quotes.begin(), quotes.end()));
    ar.write(kFieldGameVariables, game_variables());
    std::vector<CScopeRecord> scopes;
    scopes.reserve(m_scopes.size());
    // The records only point at the live scopes; nothing is copied before writing.
    for (const auto& scope : m_scopes) scopes.emplace_back(scope.get());
    ar.write(kFieldScopes, scopes);
}

void CCorvaneVariables::deserialize(CArchive& ar) { read_record(ar, true); }

void CCorvaneVariables::read_record(CArchive& ar, bool with_scopes) {
    std::set<char> quotes;
    if (!ar.read(kFieldQuotes, quotes) || !quotes.empty())
        set_quote_characters(std::string(quotes.begin(), quotes.end()));
    // Read straight into the store, which a large save fills with thousands of entries.
    // A record cut short keeps the entries read whole. Loading is no change of the
    // global variables: the flag stays as it is.
    {
        CRefill refill(*this);
        size_t n = 0;
        // The archive calls return false on success. The loop stops at the first name or text that
        // cannot be read, so a pair is added only when both parts were read.
        if (!ar.seek(kFieldGameVariables) && !ar.get_count(n)) {
            std::string name, text;
            for (size_t i = 0; i < n && !ar.get(name) && !ar.get(text); ++i) refill.add(name, text);
        }
    }
    // Without the field, or when a scope is being read, the current stack stays as it is.
    if (!with_scopes || !ar.has(kFieldScopes)) return;
    std::vector<CScopeRecord> records;
    (void)ar.read(kFieldScopes, records);  // likewise
    Scopes scopes;
    scopes.reserve(records.size());
    for (auto& r : records) scopes.push_back(r.take());
    replace_local_scopes(std::move(scopes));
}

void CCorvaneVariables::write_group(CArchive& ar, std::string_view prefix, int id) const {
    ar.write(id, group(prefix));
}

void CCorvaneVariables::read_group(CArchive& ar, int id) {
    Group entries;
    (void)ar.read(id, entries);  // a group cut short keeps the entries read whole
    // Entries go in through store_group, so unlike read_record this can set the global changed
    // flag.
    store_group(entries);
}

} // namespace corvane
