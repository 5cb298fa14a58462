#include "engine/core_subsystems.h"

#include "engine/corvane.h"
#include "save/archive.h"
#include "vars/corvane_variables.h"

namespace corvane {

void CVariableSubsystem::register_tags(CCorvane& engine) { register_var_tags(engine); }

void CVariableSubsystem::reset() {
    m_variables->erase("");
    while (m_variables->local_scope_count() > 0) m_variables->pop_local_scope();
}

void CVariableSubsystem::CRecord::serialize(CArchive& ar) const { ar.write(30, *m_owner.m_variables); }

void CVariableSubsystem::CRecord::deserialize(CArchive& ar) {
    if (!ar.has(30)) return;
    // A new store of the same encoding: nothing of the running game is left in it. The
    // record replaces the whole store; one that cannot be opened leaves it empty.
    CCorvaneVariables& vars = *m_owner.m_variables;
    while (vars.local_scope_count() > 0) vars.pop_local_scope();
    if (ar.read(30, vars)) vars.erase("");
}

std::string CVariableSubsystem::debug_line() const {
    return "variables: " + std::to_string(m_variables->game_variables().size()) + " game variables, " +
           std::to_string(m_variables->local_scope_count()) + " local scopes";
}

void CInputSubsystem::register_tags(CCorvane& engine) { register_input_tags(engine); }

} // namespace corvane
