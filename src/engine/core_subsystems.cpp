#include "engine/core_subsystems.h"

#include "engine/corvane.h"
#include "vars/corvane_variables.h"

namespace corvane {

void CVariableSubsystem::register_tags(CCorvane& engine) { register_var_tags(engine); }

void CVariableSubsystem::reset() {
    m_variables->erase("");
    while (m_variables->local_scope_count() > 0) m_variables->pop_local_scope();
}

ISerializable* CVariableSubsystem::game_state() { return m_variables.get(); }

std::string CVariableSubsystem::debug_line() const {
    return "variables: " + std::to_string(m_variables->game_variables().size()) + " game variables, " +
           std::to_string(m_variables->local_scope_count()) + " local scopes";
}

void CInputSubsystem::register_tags(CCorvane& engine) { register_input_tags(engine); }

} // namespace corvane
