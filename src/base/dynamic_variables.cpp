/*
 * Holds the single settings object and resets it to defaults by assignment.
 */
#include "base/dynamic_variables.h"

namespace corvane {

CDynamicVariables& CDynamicVariables::instance() {
    static CDynamicVariables settings;
    return settings;
}

void CDynamicVariables::destroy() { instance() = CDynamicVariables(); }

} // namespace corvane
